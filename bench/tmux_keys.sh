#!/usr/bin/env bash
# bench/tmux_keys.sh [BUILD] DB [PRESSES]: the real program in a 200x60 tmux window, read-only
# on DB, its first top-level bucket opened; prints the CPU time (user and system) it takes
# for PRESSES presses of j (default 800), sent one at a time, and the time a press. This
# measures the ncursesw back end, which the other benchmarks leave out. A plain program,
# never run by the test suite; needs tmux.
set -euo pipefail
build=${1:-build}
db=${2:?usage: bench/tmux_keys.sh [BUILD] DB [PRESSES]}
presses=${3:-800}
bin=$(realpath "$build/app/dunskip")
[ -x "$bin" ] || { echo "build $build first (make build)" >&2; exit 2; }
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 2; }

session=dunskip_keys_$$
tmux new-session -d -s "$session" -x 200 -y 60 "$bin -readonly $(printf %q "$db")"
trap 'tmux kill-session -t "$session" 2>/dev/null || true' EXIT
sleep 1.5
pid=$(tmux list-panes -t "$session" -F '#{pane_pid}')
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }  # user + system, in clock ticks
tmux send-keys -t "$session" Enter
sleep 3  # the bucket's details are read by then, and their slices take no time of the presses
before=$(ticks)
for ((i = 0; i < presses; i++)); do
  tmux send-keys -t "$session" j
  sleep 0.004
done
sleep 2
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v n="$presses" \
  'BEGIN { printf "%d presses of j: %.2f s of CPU, %.2f ms a press\n", n, t / hz, 1000 * t / hz / n }'
