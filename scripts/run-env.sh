#!/usr/bin/env bash
# Prints the deployment settings that the run command builds the web app with, one NAME=value
# a line: the loopback addresses of the stand-ins on the ports in HALVANE_ROOM_PORT,
# HALVANE_DATA_PORT and HALVANE_MAP_ASSET_PORT. Browser tests read the same lines.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
room_port=${HALVANE_ROOM_PORT:-8787}
data_port=${HALVANE_DATA_PORT:-8788}
map_port=${HALVANE_MAP_ASSET_PORT:-8789}

echo "VITE_ROOM_SERVER_URL=http://127.0.0.1:$room_port"
echo "VITE_HALVANE_DATA_REVISION_URL=http://127.0.0.1:$data_port/data/v2/production-data-index-revision.json"
echo "VITE_HALVANE_DATA_INDEX_URL=http://127.0.0.1:$data_port/data/v2/production-data-index.json"
echo "VITE_HALVANE_MAP_ASSET_URL=http://127.0.0.1:$map_port/maps/"
# The standalone installer is offered from the download-host stand-in, a loopback address.
echo "VITE_HALVANE_UPDATE_ORIGIN=http://127.0.0.1:$data_port"
echo "VITE_HALVANE_LOOPBACK_STAND_INS=true"
version=$(node -p "require('$root/client/package.json').version")
echo "VITE_HALVANE_STANDALONE_INSTALLER_URL=http://127.0.0.1:$data_port/releases/$version/Halvane-$version-x64-setup.exe"
