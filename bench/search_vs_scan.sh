#!/usr/bin/env bash
# bench/search_vs_scan.sh [BUILD] [FILE]: the whole-file search for a text found nowhere
# (bench/search_bench, which walks the tree) beside a raw scan of the same file's bytes by
# `rg -c -F` and `grep -c -F`, exactly and with ASCII case ignored ("No Such Text" and "no
# such text"). FILE is bench/bigfile's file a by default ($VORP_BIGFILE_DIR, else
# /work/bigfiles); BUILD the build folder holding bench/search_bench (build; a Release one
# gives the real figures), or several joined by ':' to hold builds side by side (before and
# after a change). The file is read once first (warm), then ROUNDS rounds (default
# 5) run every tool once each, side by side, so that all see the same load; prints the
# medians and the search's time over each tool's (below 1: the search is faster). A tool
# that is not installed is skipped, and said so. A plain program, never run by the test
# suite.
set -euo pipefail
IFS=: read -r -a builds <<<"${1:-build}"
file=${2:-${VORP_BIGFILE_DIR:-/work/bigfiles}/bigfile_a.vorp}
rounds=${ROUNDS:-5}
exact="No Such Text" folded="no such text"
for build in "${builds[@]}"; do
  [ -x "$build/bench/search_bench" ] ||
    { echo "build $build/bench/search_bench first (cmake --build $build --target search_bench)" >&2; exit 2; }
done
[ -f "$file" ] || { echo "$file is missing (build/bench/bigfile -write a writes it)" >&2; exit 2; }

tools=()
for tool in rg grep; do
  if command -v "$tool" >/dev/null; then
    tools+=("$tool")
  else
    case $tool in
      rg) echo "rg: not installed, skipped (Debian package ripgrep)" ;;
      *) echo "$tool: not installed, skipped" ;;
    esac
  fi
done

seconds() {  # runs the scan; prints its wall time in seconds (it must find nothing)
  local t0=$EPOCHREALTIME status=0
  "$@" >/dev/null || status=$?
  [ "$status" -eq 1 ] || { echo "$* found the text or failed (status $status)" >&2; exit 1; }
  awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", b - a }'
}
median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

cat "$file" >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for _ in $(seq "$rounds"); do
  for i in "${!builds[@]}"; do
    # Mean time of one search in milliseconds, per case: /0 ignores case, /1 is exact.
    VORP_SEARCH_FILE=$file "${builds[$i]}/bench/search_bench" --benchmark_filter='BM_SearchNoMatch/[01]/' 2>/dev/null |
      awk -v to="$out/search$i" '/^BM_SearchNoMatch\/0\// { print $2 / 1000 >> (to ".folded") }
                                 /^BM_SearchNoMatch\/1\// { print $2 / 1000 >> (to ".exact") }'
  done
  for tool in "${tools[@]}"; do
    seconds "$tool" -c -F "$exact" "$file" >>"$out/$tool.exact"
    seconds "$tool" -c -i -F "$folded" "$file" >>"$out/$tool.folded"
  done
done

printf '%s: %d bytes; %d rounds side by side, medians, warm\n' "$file" "$(stat -c %s "$file")" "$rounds"
printf '%-40s %10s %10s\n' "" "exact" "case -i"
for i in "${!builds[@]}"; do
  printf '%-40s %9.3fs %9.3fs\n' "search, ${builds[$i]}" "$(median <"$out/search$i.exact")" \
    "$(median <"$out/search$i.folded")"
done
for tool in "${tools[@]}"; do
  e=$(median <"$out/$tool.exact") f=$(median <"$out/$tool.folded")
  printf '%-40s %9.3fs %9.3fs\n' "$tool -c -F" "$e" "$f"
  for i in "${!builds[@]}"; do
    awk -v se="$(median <"$out/search$i.exact")" -v sf="$(median <"$out/search$i.folded")" -v e="$e" -v f="$f" \
      -v what="search / $tool, ${builds[$i]}" 'BEGIN { printf "%-40s %9.2fx %9.2fx\n", what, se / e, sf / f }'
  done
done
