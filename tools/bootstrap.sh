#!/usr/bin/env bash
# Makes sure the Debian packages a build needs are present: `bootstrap.sh` what building the
# program and the demo generator needs (make run), `bootstrap.sh test` also what the tests,
# the sanitized and fuzzed builds and the benchmarks need (make test).
# As root it installs what is missing; otherwise it prints the exact install line and fails.
set -euo pipefail

packages=(cmake g++ make libncurses-dev)
case "${1:-}" in
  "") ;;
  test) packages+=(ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev tmux clang
                   libclang-rt-14-dev liblmdb-dev libsqlite3-dev man-db) ;;
  *) echo "usage: tools/bootstrap.sh [test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "bootstrap: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "bootstrap: missing packages; install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
