#!/usr/bin/env bash
# The ncursesw back end in a real terminal: a private tmux server runs an interactive
# shell, which runs the demo program. Checks the About screen, key decoding, resize,
# suspend and resume (by Ctrl+Z and by SIGTSTP), and that every way out (normal, fatal stop,
# SIGTERM) restores the terminal, bracketed paste and mouse reporting included; mouse
# reports in both encodings, and a run without the mouse.
set -euo pipefail

demo=$1
sock="dunskip-term-$$"
failures=0

tm() { tmux -L "$sock" -f /dev/null "$@"; }

screen() { tm capture-pane -p -t t; }

fail() {
  echo "FAIL: $*" >&2
  echo "--- pane ---" >&2
  screen >&2 || true
  failures=$((failures + 1))
}

# Waits up to 10 s for the pane to contain the fixed text $1.
wait_for() {
  for _ in $(seq 200); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
  done
  fail "timed out waiting for: $1"
  return 1
}

expect_key() {  # keys to send, expected echo
  local keys=$1 want=$2
  tm send-keys -t t "$keys"
  wait_for "$want" || true
}

alternate_on() { tm display-message -p -t t '#{alternate_on}'; }
cursor_shown() { tm display-message -p -t t '#{cursor_flag}'; }

# Everything the pane was sent, to see the modes the program switches.
log=$(mktemp)
trap 'tm kill-server 2>/dev/null || true; rm -f "$log"' EXIT

# The shell's own line editor is told to leave bracketed paste alone, so every switch in the
# log is the program's. paste_mode_off: it was switched on since the last check and the
# last switch turned it off; paste_mode_on: the last switch turned it on.
paste_mode() {  # h or l
  WANT=$1 perl -0777 -ne 'my @t = /\e\[\?2004([hl])/g; exit(@t && $t[-1] eq $ENV{WANT} && grep({ $_ eq "h" } @t) ? 0 : 1)' "$log"
}
# The same for mouse reporting, both of its modes: 1000 (clicks and the wheel) and 1006
# (their SGR encoding).
mouse_mode() {  # h or l
  WANT=$1 perl -0777 -ne 'for my $m (1000, 1006) { my @t = /\e\[\?$m([hl])/g; exit 1 unless @t && $t[-1] eq $ENV{WANT} && grep({ $_ eq "h" } @t) } exit 0' "$log"
}
paste_mode_off() {
  paste_mode l || fail "bracketed paste not switched on, or still on after leaving full screen"
  mouse_mode l || fail "mouse reporting not switched on, or still on after leaving full screen"
  : > "$log"
}
paste_mode_on() {
  paste_mode h || fail "bracketed paste not switched on again"
  mouse_mode h || fail "mouse reporting not switched on again"
}

check_restored() {  # after the program has ended
  paste_mode_off
  [ "$(alternate_on)" = 0 ] || fail "still on the alternate screen"
  [ "$(cursor_shown)" = 1 ] || fail "cursor still hidden"
  tm send-keys -t t "echo MODES=\$(stty -a | tr ' ;' '\n\n' | grep -cxE -- '-(icanon|echo|isig)')" Enter
  wait_for "MODES=0" || echo "(terminal modes not restored)" >&2
  tm send-keys -t t "clear" Enter
  sleep 0.2
}

tm new-session -d -s t -x 120 -y 40 "env -i PATH=$PATH HOME=$HOME TERM=tmux-256color LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile -i"
tm set-option -g escape-time 0
wait_for '$' || exit 1
tm send-keys -t t "bind 'set enable-bracketed-paste off'; clear" Enter
sleep 0.2
tm pipe-pane -t t -o "cat >> $log"

# Normal run.
tm send-keys -t t "$demo; echo EXIT=\$?" Enter
wait_for "term demo: é → ✓" || exit 1
wait_for "draws=1 size=120x40"
[ "$(alternate_on)" = 1 ] || fail "not on the alternate screen"
[ "$(cursor_shown)" = 0 ] || fail "cursor shown in full screen"
# Palette entries 0 and 2 (attributes 1 and 3): black on green.
tm capture-pane -e -p -t t | head -1 | grep -qF $'\e[30m\e[42mterm demo' ||
  fail "title not black on green"

expect_key Up "key=0xFFED ch=0 keys=1"
expect_key Down "key=0xFFEC ch=0 keys=2"
expect_key Left "key=0xFFEB ch=0 keys=3"
expect_key Right "key=0xFFEA ch=0 keys=4"
expect_key Escape "key=0x001B ch=0 keys=5"
expect_key C-c "key=0x0003 ch=0 keys=6"
expect_key C-s "key=0x0013 ch=0 keys=7"
expect_key C-f "key=0x0006 ch=0 keys=8"
expect_key C-b "key=0x0002 ch=0 keys=9"
expect_key C-r "key=0x0012 ch=0 keys=10"
expect_key C-u "key=0x0015 ch=0 keys=11"
expect_key Enter "key=0x000D ch=0 keys=12"
expect_key Space "key=0x0020 ch=0 keys=13"
expect_key BSpace "key=0x007F ch=0 keys=14"
expect_key Tab "key=0x0009 ch=0 keys=15"
expect_key a "key=0x0000 ch=97 keys=16"
expect_key é "key=0x0000 ch=233 keys=17"
expect_key Home "key=0xFFF1 ch=0 keys=18"
expect_key End "key=0xFFF0 ch=0 keys=19"
expect_key DC "key=0xFFF2 ch=0 keys=20"
expect_key NPage "key=0xFFEE ch=0 keys=21"
expect_key PPage "key=0xFFEF ch=0 keys=22"
expect_key F1 "key=0xFFFF ch=0 keys=23"
expect_key F12 "key=0xFFF4 ch=0 keys=24"
# Esc straight before another key stays two events.
tm send-keys -t t Escape
tm send-keys -t t b
wait_for "key=0x0000 ch=98 keys=26"
# The keys so far took one draw per batch of input; how they were batched depends on the
# machine's load, so the mouse's draws are counted from here.
draws=$(screen | grep -o 'draws=[0-9]*' | head -1 | cut -d= -f2)
# Mouse reports as a terminal sends them: SGR press and release, the wheel, the classic
# encoding; none of them is a key.
tm send-keys -t t -H 1b 5b 3c 30 3b 35 3b 34 4d  # ESC[<0;5;4M
wait_for "keys=26 draws=$((draws + 1)) size=120x40 mouse=1:0@4,3"
tm send-keys -t t -H 1b 5b 3c 30 3b 35 3b 34 6d  # ESC[<0;5;4m
wait_for "mouse=1:1@4,3"
tm send-keys -t t -H 1b 5b 3c 36 35 3b 31 32 30 3b 34 30 4d  # ESC[<65;120;40M
wait_for "mouse=5:0@119,39"
tm send-keys -t t -H 1b 5b 4d 22 2a 2b  # ESC[M"*+ : right button at 9,10
wait_for "keys=26 draws=$((draws + 4)) size=120x40 mouse=3:0@9,10"

# The About screen: wide banner at 120 columns, any key back.
tm send-keys -t t '?'
wait_for "Press any key to return to browser"
wait_for "create bucket/at parent"
screen | grep -qF '|  |___|  |' || fail "wide banner not shown"
tm send-keys -t t x
wait_for "keys=27"

# Resize.
tm resize-window -t t -x 90 -y 30
wait_for "size=90x30"

# Suspend: the shell's prompt on the normal screen, then back in full screen; a resize
# while stopped is noticed on the way back.
tm send-keys -t t C-z
wait_for "Stopped"
paste_mode_off
[ "$(alternate_on)" = 0 ] || fail "suspended on the alternate screen"
tm resize-window -t t -x 100 -y 35
tm send-keys -t t "fg; echo EXIT=\$?" Enter
wait_for "key=0x001A ch=0 keys=28"
wait_for "size=100x35"
[ "$(alternate_on)" = 1 ] || fail "not back on the alternate screen"
paste_mode_on
expect_key Up "key=0xFFED ch=0 keys=29"

tm send-keys -t t q
wait_for "EXIT=0"
wait_for "term demo: restored"
check_restored

# The fatal-stop routine restores the terminal before its message.
tm send-keys -t t "$demo; echo EXIT=\$?" Enter
wait_for "draws=1"
tm send-keys -t t '!'
wait_for "EXIT=70"
wait_for "term demo: fatal stop"
check_restored

# Signals from outside: the library's handlers stop and resume on SIGTSTP, and restore the
# terminal and end the program on SIGTERM; bracketed paste follows them.
tm send-keys -t t "$demo; echo EXIT=\$?" Enter
wait_for "draws=1"
demo_pid=$(pgrep -P "$(tm display-message -p -t t '#{pane_pid}')")
kill -TSTP "$demo_pid"
wait_for "Stopped"
paste_mode_off
[ "$(alternate_on)" = 0 ] || fail "stopped on the alternate screen"
tm send-keys -t t "clear; fg; echo EXIT=\$?" Enter
# The library drops what was typed while it resumed: a key is sent once paste mode is back,
# which is switched on after the library's handler has returned.
for _ in $(seq 200); do paste_mode h && break; sleep 0.05; done
paste_mode_on
[ "$(alternate_on)" = 1 ] || fail "not back on the alternate screen after SIGTSTP"
expect_key Up "key=0xFFED ch=0 keys=1"
kill -TERM "$demo_pid"
wait_for "EXIT=1"
check_restored

# Without the mouse: reporting is never switched on, bracketed paste still is.
tm send-keys -t t "$demo -nomouse; echo EXIT=\$?" Enter
wait_for "draws=1"
paste_mode h || fail "bracketed paste not switched on without the mouse"
if grep -qaF $'\e[?1000h' "$log"; then fail "mouse reporting switched on with -nomouse"; fi
tm send-keys -t t q
wait_for "EXIT=0"
paste_mode l || fail "bracketed paste still on after a run without the mouse"
if grep -qaF $'\e[?1000' "$log"; then fail "mouse modes touched with -nomouse"; fi
: > "$log"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "term tmux test passed"
