#!/usr/bin/env bash
# bench/vorp_tool.sh [BUILD] [DIR]: the vorp tool on the 1,000,000-pair file of bench/peers
# (its W1 file: 16-byte keys, 100-byte values, one bucket; made in DIR when missing).
# Prints the rate of `vorp dump` in MB (10^6 bytes) of JSON a second, and the time of
# `vorp compact` beside a plain copy of the same file (dd, flushed as compact's output
# is); medians of ROUNDS runs (default 5). A plain program, never run by the test suite.
set -euo pipefail
build=${1:-build}
dir=${2:-$(mktemp -d)}
rounds=${ROUNDS:-5}
vorp=$build/vorptool/vorp
src=$dir/vorp-seq.db
[ -x "$vorp" ] && [ -x "$build/bench/peers" ] || { echo "build $build first (make build)" >&2; exit 2; }
[ -f "$src" ] || "$build/bench/peers" --engines vorp --workloads W1 --rounds 1 --keep --dir "$dir" >/dev/null 2>&1

seconds() {  # runs the command, its output discarded; prints its wall time in seconds
  local t0=$EPOCHREALTIME
  "$@" >/dev/null
  awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", b - a }'
}
median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
times() {  # the median of ROUNDS runs of a command, each after removing the file DST
  local dst=$1
  shift
  for _ in $(seq "$rounds"); do
    [ -z "$dst" ] || rm -f "$dst"
    seconds "$@"
  done | median
}

json=$("$vorp" dump "$src" | wc -c)
dump=$(times "" "$vorp" dump "$src")
compact=$(times "$dir/compact.db" "$vorp" compact "$src" "$dir/compact.db")
copy=$(times "$dir/copy.db" dd if="$src" of="$dir/copy.db" bs=1M conv=fdatasync status=none)

awk -v size="$(stat -c %s "$src")" -v src="$src" -v json="$json" -v dump="$dump" \
    -v compact="$compact" -v small="$(stat -c %s "$dir/compact.db")" -v copy="$copy" 'BEGIN {
  printf "file            %d bytes (%s)\n", size, src
  printf "vorp dump       %.3f s, %d bytes of JSON, %.0f MB/s\n", dump, json, json / dump / 1e6
  printf "vorp compact    %.3f s, %d bytes\n", compact, small
  printf "plain copy      %.3f s\n", copy
  printf "compact / copy  %.2f\n", compact / copy
}'
rm -f "$dir/compact.db" "$dir/copy.db"
