#!/usr/bin/env bash
# Run under Xvfb by windows-tests.sh: opens pick-folder's dialog in the Windows
# program, answers it with a key and prints the reply. With "owned", a Wine
# Notepad window is put in front first and the dialog must be owned by it
# (its X window is transient for Notepad's); a line saying so comes first.
# Usage: windows-dialog-test.sh WINE_RUNNER BRANNOCK_EXE KEY [owned]
set -u
find_window() {
  local found=""
  for _ in $(seq 1 450); do
    found=$(xdotool search --name "$1" 2>/dev/null | head -1)
    [[ -n $found ]] && break
    sleep 0.2
  done
  echo "$found"
}
owner="" notepad=""
if [[ ${4:-} == owned ]]; then
  "$1" notepad >/dev/null 2>&1 </dev/null &
  notepad=$!
  owner=$(find_window "Notepad")
  if [[ -z $owner ]]; then
    echo "no Notepad window appeared"
    exit 1
  fi
  xdotool windowfocus --sync "$owner" 2>/dev/null
fi
out=$(mktemp)
printf '%s\n' '{"command":"pick-folder","kind":"logs","initialFolder":"C:\\windows"}' | "$1" "$2" > "$out" 2>/dev/null &
pid=$!
window=$(find_window "Browse for Folder")
if [[ -z $window ]]; then
  kill "$pid" ${notepad:+"$notepad"} 2>/dev/null
  echo "no dialog window appeared"
  exit 1
fi
if [[ -n $owner ]]; then
  transient=$(xprop -id "$window" WM_TRANSIENT_FOR 2>/dev/null | grep -o '0x[0-9a-f]*')
  if [[ -n $transient ]] && ((transient == owner)); then
    echo "owned by the window in front"
  else
    echo "not owned by the window in front (transient for ${transient:-nothing}, front window $owner)"
  fi
fi
# The initial selection is set once the dialog has initialised; give it that moment.
sleep 1
xdotool key --window "$window" "$3" 2>/dev/null
wait "$pid"
[[ -n $notepad ]] && kill "$notepad" 2>/dev/null
cat "$out"
rm -f "$out"
