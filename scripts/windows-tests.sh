#!/usr/bin/env bash
# Cross-builds the scanner and halvane-desktop for Windows, runs their tests
# under Wine, checks that the Linux and the Windows scanner answer the same
# requests alike, and drives halvane-desktop.exe through its page port: the
# local-core bridge, the link commands and the update road.
# Usage: windows-tests.sh LINUX_BRANNOCK [LINUX_EMBED_ASSETS]
set -euo pipefail
trap 'echo "windows-tests: stopped at line $LINENO: $BASH_COMMAND" >&2' ERR
root=$(cd "$(dirname "$0")/.." && pwd)
linux_program=$1
embed_tool=${2:-$(cd "$(dirname "$linux_program")/../.." && pwd)/desktop/halvane_embed_assets}
build="$root/build/windows"
export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine="$root/scripts/wine-run.sh"

# Where the time goes, printed at the end (the CI budget is watched by it).
phases=() mark=$SECONDS
phase() { phases+=("$1 $((SECONDS - mark))"); mark=$SECONDS; }

# The libraries may live outside the build folder (HALVANE_WINDOWS_DEPS), kept across checkouts.
deps=${HALVANE_WINDOWS_DEPS:-$build/deps}
bash "$root/scripts/windows-deps.sh" "$deps"
phase "libraries"
# The release signer of the test build: its public key is the build's update
# key (a deployment setting); made once and kept, so the build stays as it is.
signer="$build/update-signer"
if [[ ! -f $signer/release.sec ]]; then
  mkdir -p "$signer"
  minisign -G -W -f -p "$signer/release.pub" -s "$signer/release.sec" >/dev/null
  minisign -G -W -f -p "$signer/other.pub" -s "$signer/other.sec" >/dev/null
fi
cmake --preset windows -S "$root" -DHALVANE_EMBED_ASSETS_TOOL="$embed_tool" -DHALVANE_WINDOWS_DEPS="$deps" \
  -DHALVANE_UPDATE_PUBLIC_KEY="$(base64 -w0 "$signer/release.pub")" >/dev/null
cmake --build "$build" -j "$(nproc)" --target brannock brannock_tests halvane_updater_windows_tests halvane-desktop \
  halvane_desktop_windows_e2e
phase "build"

wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
# The prefix costs ~20 s to make; it is kept in the build folder and made
# again only when Wine changes.
stamp="$WINEPREFIX/.halvane-wine-version"
version=$("$wine" --version 2>/dev/null || echo unknown)
"$wine" reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f >/dev/null 2>&1 || true
if [[ ! -f $stamp ]] || [[ $(cat "$stamp") != "$version" ]]; then
  rm -rf "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1 </dev/null
  "$wineserver" -w
  echo "$version" > "$stamp"
fi
# One server and one set of Wine's own services for the whole run, started
# with no output attached: a service holding the pipe of a test's output
# would keep that test from ever ending.
# Wine's desktop takes the display it first meets and keeps it for the
# server's life: one X server for the whole session, there before the
# first Wine program, serves every window and dialog of the run.
stop=() restore=()
trap 'for r in "${restore[@]}"; do eval "$r"; done; kill "${stop[@]}" 2>/dev/null || true
  "$wineserver" -k >/dev/null 2>&1 || true' EXIT
# Starts a server in the background, stopped at the end; its first line of
# output (its display or port) goes into REPLY; its errors into servers.log.
start_server() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  "$@" > "$fifo" 2>>"$build/servers.log" &
  stop+=($!)
  read -r REPLY < "$fifo"
  rm -f "$fifo"
}
start_server Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x1024x24
export DISPLAY=":$REPLY"
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w >/dev/null 2>&1 || true
"$wineserver" -p >/dev/null 2>&1 </dev/null || true
"$wine" wineboot >/dev/null 2>&1 </dev/null
phase "wine"

# The HTTPS host of the WinHTTP tests: a CA of its own, a certificate for
# localhost, and a CA that signed nothing here. The CA's name is this run's:
# one a killed run left trusted in the prefix cannot stand in its place.
host="$build/https-host"
rm -rf "$host"
mkdir -p "$host/files"
openssl_quiet() { openssl "$@" >/dev/null 2>&1; }
openssl_quiet req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=Halvane test CA $(date +%s%N)" \
  -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign -keyout "$host/ca.key" -out "$host/ca.pem"
openssl_quiet req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=Other CA" \
  -addext basicConstraints=critical,CA:true -keyout "$host/other.key" -out "$host/other.pem"
openssl_quiet req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=localhost" \
  -keyout "$host/host.key" -out "$host/host.csr"
printf 'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n' > "$host/host.ext"
openssl_quiet x509 -req -in "$host/host.csr" -CA "$host/ca.pem" -CAkey "$host/ca.key" -CAcreateserial -days 2 \
  -extfile "$host/host.ext" -out "$host/host.pem"
echo small > "$host/files/small.txt"
head -c 300000 /dev/urandom > "$host/files/large.bin"
start_server /usr/bin/python3 "$root/scripts/windows-https-host.py" "$host/host.pem" "$host/host.key" "$host/files"
port=$REPLY
export HALVANE_TEST_HTTPS_PORT=$port HALVANE_TEST_HTTPS_CA="Z:${host//\//\\}\\ca.pem" \
  HALVANE_TEST_HTTPS_OTHER_CA="Z:${host//\//\\}\\other.pem" HALVANE_TEST_HTTPS_FILES="Z:${host//\//\\}\\files"

# Wine's certificate and WinHTTP warnings go with each test's output (a few
# lines): a failed request then says which step refused it.
# Twice, on a cold prefix, the WinHTTP host tests failed with "network" after
# the host had answered, and passed again in the same prefix: a failed test
# is run once more, and fails the suite only if it fails again.
if ! WINEDEBUG=warn+crypt,warn+chain,warn+winhttp,warn+secur32 \
  ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --timeout 600; then
  echo "windows-tests: the host's last requests, then the failed tests once more:"
  tail -n 30 "$build/servers.log" || true
  WINEDEBUG=warn+crypt,warn+chain,warn+winhttp,warn+secur32 \
    ctest --test-dir "$build" --rerun-failed --output-on-failure --timeout 600
fi
phase "tests"

# The fixture, reached by Wine through Z: and by the Linux program through a drive root whose z is /.
fixture="$build/replies"
rm -rf "$fixture"
mkdir -p "$fixture/shots/2024-05-01[20-16] (0).png" "$fixture/doomed" "$fixture/drives" "$fixture/install/Logs"
ln -s / "$fixture/drives/z"
shot="$fixture/shots/2024-05-01[20-15]_0, 1.5, 0_0, 0, 0, 1_12.34 (0).png"
head -c 12345 /dev/zero > "$shot"
echo note > "$fixture/shots/notes.txt"
# 100-ns steps: the finest time Windows keeps.
touch -d @1700000000.1234567 "$shot"
cp -r "$root/native/brannock/testdata/logs/session_tree" "$fixture/logs"
find "$fixture/logs" -exec touch -d @1700000100.5 {} +
# A log line of 200 000 characters before its record: the regexes must take
# it whole on both systems.
mkdir -p "$fixture/longlogs/log_2024.06.01_10-00-00"
{ printf '2024-06-01 10:00:00.000 +00:00|0.14.1.2|Info|application|'; head -c 200000 /dev/zero | tr '\0' x
  printf ' Session mode: PVE\n2024-06-01 10:00:01.000 +00:00|0.14.1.2|Info|application|Session mode: pvp\n'
} > "$fixture/longlogs/log_2024.06.01_10-00-00/application_000.log"
find "$fixture/longlogs" -exec touch -d @1700000200 {} +
# Names outside ASCII beside a recognised one.
mkdir -p "$fixture/wide"
for name in "2024-05-01[20-15]_0, 1.5, 0_0, 0, 0, 1_12.34 (0).png" "2024-05-01[20-17]_1, 2, 3_0, 0, 0, 1_1 (\xe3\x83\xad).png" \
            "\xe3\x83\xad\xe3\x82\xb0 2024-05-01[20-18]_1, 2, 3_0, 0, 0, 1_1 (0).png" "caf\xc3\xa9.png"; do
  touch -d @1700000300 "$fixture/wide/$(printf "$name")"
done
windows_data="Z:${fixture//\//\\}"
json_data=${windows_data//\\/\\\\}
install_key='HKEY_CURRENT_USER\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\HalvaneTestEFT'
"$wine" reg add "$install_key" /v DisplayName /t REG_SZ /d "Escape From Tarkov" /f >/dev/null
"$wine" reg add "$install_key" /v InstallLocation /t REG_SZ /d "$windows_data\\install" /f >/dev/null
printf '{"%s":{"DisplayName":"Escape From Tarkov","InstallLocation":"%s\\\\install"}}\n' \
  "${install_key//\\/\\\\}" "$json_data" > "$fixture/registry.json"

# brannock always ends with status 0 and a reply; anything else is Wine's own
# start failing (seen once on a loaded 2-core machine). Say so and try once
# more: a second failure, or a wrong reply, still fails the suite.
run_windows() {
  env TZ=UTC EFT_LOGS_DIR="$windows_data\\logs" "$wine" "$build/native/brannock/brannock.exe" <<<"$1" 2>"$fixture/wine-stderr"
}
windows_reply() {
  local status=0 reply
  reply=$(run_windows "$2") || status=$?
  if (( status != 0 )) && [[ -z $reply ]]; then
    echo "windows run of '$1' ended with status $status and no reply; once more ($(tail -c 300 "$fixture/wine-stderr"))" >&2
    status=0
    reply=$(run_windows "$2") || status=$?
  fi
  printf '%s' "$reply"
  (( status == 0 )) || { echo "windows run of '$1' ended with status $status ($(tail -c 300 "$fixture/wine-stderr"))" >&2; return "$status"; }
}

failed=0
while IFS=$'\t' read -r label request expect; do
  [[ -z $label || $label == \#* ]] && continue
  request=${request//@DATA@/"$json_data"}
  # The delete case needs its file back before each program runs.
  for side in linux windows; do
    : > "$fixture/doomed/2024-05-01[20-15] (0).png"
    if [[ $side == linux ]]; then
      reply_linux=$(printf '%s\n' "$request" | env TZ=UTC EFT_LOGS_DIR="$windows_data\\logs" \
        BRANNOCK_DRIVE_ROOT="$fixture/drives" BRANNOCK_REGISTRY_FILE="$fixture/registry.json" "$linux_program")
    else
      reply_windows=$(windows_reply "$label" "$request")
    fi
  done
  if [[ $reply_windows != *"$expect"* ]]; then
    echo "UNEXPECTED reply: $label (wanted $expect)"
    echo "  windows: $reply_windows"
    failed=1
  elif [[ $reply_linux == "$reply_windows" ]]; then
    echo "same reply: $label: ${reply_windows:0:160}"
  else
    echo "DIFFERENT reply: $label"
    echo "  linux:   $reply_linux"
    echo "  windows: $reply_windows"
    failed=1
  fi
done < "$root/native/brannock/tests/windows_replies.txt"
# The Linux program's replies to one request per command, for the desktop's relay.
desktop_replies="$fixture/desktop-replies.txt"
: > "$desktop_replies"
while IFS=$'\t' read -r label request; do
  [[ -z $label || $label == \#* ]] && continue
  request=${request//@DATA@/"$json_data"}
  if [[ $label == pick-folder ]]; then
    # No folder dialog on Linux without a display: the relay must give the
    # Windows scanner's own answer to a dialog cancelled with Escape.
    reply='{"ok":true,"command":"pick-folder","canceled":true,"data":{"folder":""}}'
  else
    reply=$(printf '%s\n' "$request" | env TZ=UTC EFT_LOGS_DIR="$windows_data\\logs" \
      BRANNOCK_DRIVE_ROOT="$fixture/drives" BRANNOCK_REGISTRY_FILE="$fixture/registry.json" "$linux_program")
  fi
  printf '%s\t%s\t%s\n' "$label" "$request" "$reply" >> "$desktop_replies"
done < "$root/desktop/tests/windows/local_core_requests.txt"
phase "replies"

# The folder dialog: Escape cancels; Enter takes the initial folder, which the
# dialog selected when it opened; with another program's window in front, the
# dialog is owned by that window.
cancel='{"ok":true,"command":"pick-folder","canceled":true,"data":{"folder":""}}'
for case in "Escape||$cancel" \
            "Return||{\"ok\":true,\"command\":\"pick-folder\",\"data\":{\"folder\":\"C:\\\\windows\"}}" \
            "Escape|owned|owned by the window in front $cancel"; do
  IFS='|' read -r key mode want <<< "$case"
  got=$(bash "$root/scripts/windows-dialog-test.sh" "$wine" "$build/native/brannock/brannock.exe" "$key" $mode \
    2>/dev/null | tr '\n' ' ')
  got=${got% }
  if [[ $got == "$want" ]]; then
    echo "folder dialog, $key${mode:+ ($mode)}: $got"
  else
    echo "FOLDER DIALOG, $key${mode:+ ($mode)}: wanted $want, got $got"
    failed=1
  fi
done
phase "dialog"

# halvane-desktop.exe.
# The update host, reached through the system's proxy setting under the
# program's compiled-in origin, with a certificate from the test CA.
origin_host=$(sed -n 's/^set(HALVANE_UPDATE_ORIGIN "https:\/\/\([^"]*\)".*/\1/p' "$root/desktop/src/standard_update/policy_settings.cmake")
openssl_quiet req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$origin_host" \
  -keyout "$host/origin.key" -out "$host/origin.csr"
printf 'subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n' "$origin_host" > "$host/origin.ext"
openssl_quiet x509 -req -in "$host/origin.csr" -CA "$host/ca.pem" -CAkey "$host/ca.key" -CAcreateserial -days 2 \
  -extfile "$host/origin.ext" -out "$host/origin.pem"
releases="$host/update-files/releases"
publish() {  # version installer-file signer
  local version=$1 installer=$2 key=$3 dir="$releases/$1"
  mkdir -p "$dir"
  cp "$installer" "$dir/Halvane-$version-x64-setup.exe"
  printf '{"version":"%s","protocolMajor":3,"url":"https://%s/releases/%s/Halvane-%s-x64-setup.exe","bytes":%s,"sha256":"%s"}\n' \
    "$version" "$origin_host" "$version" "$version" "$(stat -c %s "$installer")" \
    "$(sha256sum "$installer" | cut -d' ' -f1)" > "$dir/standard-update.json"
  minisign -S -s "$key" -m "$dir/standard-update.json" -x "$dir/sig" -t "timestamp:1 file:standard-update.json" >/dev/null
  base64 -w0 "$dir/sig" > "$dir/standard-update.json.sig"
}
publish 0.2.0 "$build/command_recorder.exe" "$signer/release.sec"
publish 0.3.0 "$build/command_recorder.exe" "$signer/other.sec"
head -c 3000000 /dev/urandom > "$host/stalling.bin"
publish 0.4.0 "$host/stalling.bin" "$signer/release.sec"
touch "$releases/0.4.0/Halvane-0.4.0-x64-setup.exe.stall"
start_server /usr/bin/python3 "$root/scripts/windows-https-host.py" "$host/origin.pem" "$host/origin.key" \
  "$host/update-files" --proxy
proxy_port=$REPLY
# The system's web browser is the recorder: the handler of https and http
# (a refused http link must open nothing). Wine reads a protocol's handler
# from the machine's classes only, so they are set there and put back as
# they were when the suite ends.
recorder="Z:${build//\//\\}\\command_recorder.exe"
for scheme in https http; do
  key="HKLM\\Software\\Classes\\$scheme\\shell\\open\\command"
  was=$("$wine" reg query "$key" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_[A-Z_]* *//p')
  # A handler left behind by a suite that was killed is not put back.
  if [[ -n $was && $was != *command_recorder.exe* ]]; then
    restore+=("$(printf '"$wine" reg add %q /ve /d %q /f >/dev/null 2>&1 || true' "$key" "$was")")
  fi
  "$wine" reg add "$key" /ve /d "\"$recorder\" \"%1\"" /f >/dev/null
done
allowed_host=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["allowedHosts"][0])' \
  "$root/client/src/links/externalLinks.json")
env HALVANE_TEST_UPDATE_PROXY="http://127.0.0.1:$proxy_port" HALVANE_TEST_UPDATE_CA="Z:${host//\//\\}\\ca.pem" \
  HALVANE_TEST_URL_HANDLER_NAME=command_recorder.exe HALVANE_TEST_ALLOWED_HOST="$allowed_host" \
  HALVANE_TEST_DESKTOP_REPLIES="Z:${desktop_replies//\//\\}" HALVANE_TEST_EFT_LOGS_DIR="$windows_data\\logs" \
  timeout 900 bash -c '
    # The folder dialog the relayed pick-folder opens is cancelled as a user would.
    while sleep 0.5; do
      for w in $(xdotool search --name "Browse for Folder" 2>/dev/null); do xdotool key --window "$w" Escape; done
    done &
    "$0" "$1"; status=$?; kill $!; exit $status' "$wine" "$build/halvane_desktop_windows_e2e.exe" \
  > "$build/desktop-e2e.log" 2>&1 || true
grep -E '^\[ +(OK|FAILED|SKIPPED) +\]|^(same|DIFFERENT) reply|^update road|Failure|Which is|Actual|Expected' \
  "$build/desktop-e2e.log" || true
grep -q '^\[  PASSED  \]' "$build/desktop-e2e.log" && ! grep -q '^\[  FAILED  \]' "$build/desktop-e2e.log" || failed=1
"$wine" reg delete "$install_key" /f >/dev/null 2>&1 || true
phase "desktop"
(IFS=","; echo "windows time in seconds: ${phases[*]}")
exit $failed
