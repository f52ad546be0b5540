#!/usr/bin/env bash
# Soak of the real window under a sanitizer: halvane-desktop and brannock
# built with AddressSanitizer and UndefinedBehaviorSanitizer ("address", the
# default) or ThreadSanitizer ("thread"), then halvane_soak for MINUTES.
#   scripts/soak.sh [address|thread] [MINUTES] [halvane_soak options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-address}
minutes=${2:-20}
shift $(($# < 2 ? $# : 2))
case $kind in
  address) preset=sanitize flags="-fsanitize=address,undefined" ;;
  thread) preset=tsan flags="-fsanitize=thread" ;;
  *) echo "soak: the sanitizer is address or thread" >&2; exit 2 ;;
esac
if cmake --list-presets -S "$root" 2>/dev/null | grep -q "\"$preset\""; then
  build="$root/build/$preset"
  cmake --preset "$preset" -S "$root" >/dev/null
else
  build="$root/build/soak-$kind"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_CXX_FLAGS="$flags -fno-omit-frame-pointer" -DCMAKE_C_FLAGS="$flags -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DHALVANE_SANITIZE="${flags#-fsanitize=}" \
    -DHALVANE_BUILD_BENCHMARKS=OFF -DHALVANE_BUILD_STANDINS=OFF >/dev/null
fi
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target halvane_soak
suppressions="$root/desktop/tests/soak"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$suppressions/lsan.supp:print_suppressions=0}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$suppressions/tsan.supp:history_size=4}"
# JavaScriptCore stops the window's main thread for its collector with a
# signal. ThreadSanitizer holds an asynchronous signal back until the thread
# next enters an instrumented call, and a thread waiting inside the engine
# never does: the collector waits for ever. A signal it treats as synchronous
# (SIGSYS, otherwise unused here) is delivered at once.
if [ "$kind" = thread ]; then export JSC_SIGNAL_FOR_GC="${JSC_SIGNAL_FOR_GC:-31}"; fi
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
"$build/desktop/tests/soak/halvane_soak" --minutes "$minutes" --output "${HALVANE_TEST_OUTPUT:-$build}/soak-$kind" "$@"
