#!/bin/bash
# own_display.sh COMMAND [ARGS...]
# Runs COMMAND on an X server of its own (Xvfb, one 1280x720 screen) and
# answers its exit status. Display tests run this way side by side: no
# window, focus or key press of one reaches another. The game's window takes
# the desktop's size, and the software renderer pays for every pixel of
# every frame: 1280x720 is the smallest listed mode of the usual wide
# desktop's shape, so the views show what they would at 1920x1080 for less
# than half the pixels.
set -uo pipefail

out=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$out" 2>/dev/null &
server=$!
stop() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -f "$out"
}
trap stop EXIT
trap 'exit 143' TERM INT

# Xvfb writes its display number once it accepts connections.
number=""
for _ in $(seq 1 200); do
  number=$(tr -dc '0-9' <"$out")
  if [ -n "$number" ] && grep -q $'\n' "$out"; then break; fi
  if ! kill -0 "$server" 2>/dev/null; then break; fi
  number=""
  sleep 0.05
done
if [ -z "$number" ]; then
  echo "own_display.sh: Xvfb did not start" >&2
  exit 125
fi

DISPLAY=":$number" "$@"
