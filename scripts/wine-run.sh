#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's own prefix (made once by
# scripts/windows-tests.sh), quietly.
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-${HALVANE_WINE_PREFIX:-$(cd "$(dirname "$0")/.." && pwd)/build/windows/wine-prefix}}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
exec "$wine" "$@"
