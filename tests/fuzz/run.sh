#!/usr/bin/env bash
# run.sh BUILD_DIR SECONDS: fuzzes the engine for about SECONDS from the generated seed
# corpus; fails on any finding (crash, sanitizer report, timeout, memory limit).
set -euo pipefail
build=$1; seconds=$2
fuzzer=$build/tests/fuzz/vorp_fuzz
seeds=$build/tests/fuzz/seeds
if [ ! -x "$fuzzer" ] || [ ! -d "$seeds" ]; then
  echo "fuzz: build the targets vorp_fuzz and vorp_fuzz_seeds in $build first" >&2
  exit 1
fi
findings=$build/tests/fuzz/findings
mkdir -p "$findings"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
if ! "$fuzzer" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
     -max_len=131072 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds"; then
  echo "fuzz: FINDING; reproducer(s) in $findings:" >&2
  ls -l "$findings" >&2
  exit 1
fi
echo "fuzz: no finding in ${seconds}s"
