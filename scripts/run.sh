#!/usr/bin/env bash
# Sets everything up, builds, and runs Halvane on loopback: the local Room server, the
# download-host stand-in, the web app, and the desktop window where a display exists.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

room_port=${HALVANE_ROOM_PORT:-8787}
data_port=${HALVANE_DATA_PORT:-8788}
web_port=${HALVANE_WEB_PORT:-5173}
build="$root/build/run"

# Deployment settings are fixed when the web app is built.
export VITE_ROOM_SERVER_URL="http://127.0.0.1:$room_port"
export VITE_HALVANE_DATA_REVISION_URL="http://127.0.0.1:$data_port/data/v2/production-data-index-revision.json"
export VITE_HALVANE_DATA_INDEX_URL="http://127.0.0.1:$data_port/data/v2/production-data-index.json"
# The standalone installer is offered from the download-host stand-in, a loopback address.
export VITE_HALVANE_UPDATE_ORIGIN="http://127.0.0.1:$data_port" VITE_HALVANE_LOOPBACK_STAND_INS=true
version=$(node -p "require('$root/client/package.json').version")
export VITE_HALVANE_STANDALONE_INSTALLER_URL="http://127.0.0.1:$data_port/releases/$version/Halvane-$version-x64-setup.exe"

echo "run: building the web app"
(cd "$root/client" && npx vite build --logLevel warn)
# The desktop program embeds the web build, so the native build comes second.
echo "run: building the native programs"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVANE_BUILD_BENCHMARKS=OFF >/dev/null
targets=(halvane-room-server brannock)
with_window=false
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then with_window=true; targets+=(halvane-desktop); fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT INT TERM

"$build/stand-ins/room-server/halvane-room-server" --port "$room_port" >/dev/null &
pids+=($!)
node "$root/stand-ins/download-host/server.mjs" --port "$data_port" >/dev/null &
pids+=($!)
(cd "$root/client" && exec npx vite preview --host 127.0.0.1 --port "$web_port" --strictPort >/dev/null) &
pids+=($!)

echo "Room server:    http://127.0.0.1:$room_port/"
echo "Download host:  http://127.0.0.1:$data_port/"
echo "Halvane web app: http://127.0.0.1:$web_port/"
if $with_window; then
  echo "Desktop window: starting halvane-desktop"
  "$build/desktop/halvane-desktop" &
  pids+=($!)
else
  echo "Desktop window: no display, not started"
fi
wait -n "${pids[@]}"
