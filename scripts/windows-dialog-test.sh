#!/usr/bin/env bash
# Run under Xvfb by windows-tests.sh: opens pick-folder's dialog in the Windows
# program, answers it with a key and prints the reply.
# Usage: windows-dialog-test.sh WINE_RUNNER BRANNOCK_EXE KEY
set -u
out=$(mktemp)
printf '%s\n' '{"command":"pick-folder","kind":"logs","initialFolder":"C:\\windows"}' | "$1" "$2" > "$out" 2>/dev/null &
pid=$!
window=""
for _ in $(seq 1 150); do
  window=$(xdotool search --name "Browse for Folder" 2>/dev/null | head -1)
  [[ -n $window ]] && break
  sleep 0.2
done
if [[ -z $window ]]; then
  kill "$pid" 2>/dev/null
  echo "no dialog window appeared"
  exit 1
fi
# The initial selection is set once the dialog has initialised; give it that moment.
sleep 1
xdotool key --window "$window" "$3" 2>/dev/null
wait "$pid"
cat "$out"
rm -f "$out"
