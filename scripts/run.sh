#!/usr/bin/env bash
# Sets everything up, builds, and runs Halvane on loopback: the web app (and, as they land,
# the local stand-in services and the desktop window where a display exists).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
port=${HALVANE_WEB_PORT:-5173}
cd "$root/client"
npx vite build --logLevel warn
echo "Halvane web app: http://127.0.0.1:$port/"
exec npx vite preview --host 127.0.0.1 --port "$port" --strictPort
