#!/usr/bin/env bash
# Sets everything up, builds every program, and runs Halvane on loopback: the stand-ins (Room
# server, download host, map-asset host), the web app built against them, and the desktop
# window where a display exists.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

export HALVANE_ROOM_PORT=${HALVANE_ROOM_PORT:-8787}
export HALVANE_DATA_PORT=${HALVANE_DATA_PORT:-8788}
export HALVANE_MAP_ASSET_PORT=${HALVANE_MAP_ASSET_PORT:-8789}
web_port=${HALVANE_WEB_PORT:-5173}
build="$root/build/run"

# Deployment settings are fixed when the web app is built.
while IFS='=' read -r name value; do export "$name=$value"; done < <("$root/scripts/run-env.sh")

echo "run: building the web app"
(cd "$root/client" && npx vite build --logLevel warn)
# The desktop program embeds the web build, so the native build comes second.
echo "run: building the native programs"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVANE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target halvane-room-server brannock halvane-desktop

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT INT TERM

# Waits until something answers HTTP on the port, at most 15 s.
wait_for_port() {
  local port=$1 name=$2
  for _ in $(seq 150); do
    curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$port/" && return 0
    sleep 0.1
  done
  echo "run: $name did not start on port $port" >&2
  return 1
}

"$build/stand-ins/room-server/halvane-room-server" --port "$HALVANE_ROOM_PORT" >/dev/null &
pids+=($!)
node "$root/stand-ins/download-host/server.mjs" --port "$HALVANE_DATA_PORT" >/dev/null &
pids+=($!)
node "$root/stand-ins/map-asset-host/server.mjs" --port "$HALVANE_MAP_ASSET_PORT" >/dev/null &
pids+=($!)
(cd "$root/client" && exec npx vite preview --host 127.0.0.1 --port "$web_port" --strictPort >/dev/null) &
pids+=($!)
wait_for_port "$HALVANE_ROOM_PORT" "the Room server"
wait_for_port "$HALVANE_DATA_PORT" "the download host"
wait_for_port "$HALVANE_MAP_ASSET_PORT" "the map-asset host"
wait_for_port "$web_port" "the web app"

echo "Room server:     http://127.0.0.1:$HALVANE_ROOM_PORT/"
echo "Download host:   http://127.0.0.1:$HALVANE_DATA_PORT/"
echo "Map-asset host:  http://127.0.0.1:$HALVANE_MAP_ASSET_PORT/"
echo "Halvane web app: http://127.0.0.1:$web_port/"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  echo "Desktop window:  starting halvane-desktop"
  "$build/desktop/halvane-desktop" &
  pids+=($!)
else
  echo "Desktop window:  no display, built at $build/desktop/halvane-desktop but not started"
fi
wait -n "${pids[@]}"
