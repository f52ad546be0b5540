#!/usr/bin/env bash
# Footprint benchmark: the desktop window beside a bare WebKitGTK window of
# ours showing the same web build with no bridge, each idle with the watch
# loops running and then in a Room whose other members send positions.
# Prints CPU time and peak resident memory of each window's processes.
#   scripts/footprint.sh [MINUTES] [halvane_footprint options...]   (default 10 minutes a run)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-10}
shift || true
port=${HALVANE_FOOTPRINT_PORT:-47613}
build="$root/build/footprint"
# Both windows embed a web build that names the local Room server.
(cd "$root/client" && VITE_ROOM_SERVER_URL="http://127.0.0.1:$port" \
  npx vite build --logLevel warn --outDir "$build/web" --emptyOutDir)
cmake --preset ci -S "$root" -B "$build" -DHALVANE_FRONTEND_DIST="$build/web" >/dev/null
cmake --build "$build" -j "${JOBS:-4}" --target halvane_footprint halvane-room-server
"$build/desktop/benchmarks/footprint/halvane_footprint" --room-port "$port" --minutes "$minutes" \
  --output "$build/footprint-output" "$@"
