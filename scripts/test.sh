#!/usr/bin/env bash
# Sets everything up and runs every test suite; prints one summary line per suite.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" || { echo "SUMMARY setup: FAILED"; exit 1; }

jobs=$(nproc)
build="$root/build/ci"
# What is kept between runs, outside the checkout: compiler results (ccache),
# so a fresh checkout compiles again only what differs from a build already
# made on this machine (paths under the checkout are hashed as relative ones).
cache_home=${XDG_CACHE_HOME:-${HOME:-$root/build}/.cache}
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_DIR=${CCACHE_DIR:-$cache_home/ccache} CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
fi
export HALVANE_BUILD_DIR="$build"
export HALVANE_TEST_OUTPUT="$build/test-output"
mkdir -p "$HALVANE_TEST_OUTPUT"

results=()
status=0
suite() {
  local name=$1; shift
  local start=$SECONDS
  echo "=== $name"
  if "$@"; then
    results+=("SUMMARY $name: passed ($((SECONDS - start)) s)")
  else
    results+=("SUMMARY $name: FAILED ($((SECONDS - start)) s)")
    status=1
  fi
}

# A suite that mostly waits on the clock (the soak) runs beside the suites
# after it, its output kept in a file and printed when it is joined.
beside_names=()
beside() {
  local name=$1; shift
  local file="$HALVANE_TEST_OUTPUT/suite-${name// /-}"
  echo "=== $name (beside the next suites; output in $file.log)"
  (
    start=$SECONDS
    if "$@" >"$file.log" 2>&1; then echo "passed ($((SECONDS - start)) s)"; else echo "FAILED ($((SECONDS - start)) s)"; fi >"$file.result"
  ) &
  beside_names+=("$name:$!")
}
join_beside() {
  local entry name pid file
  for entry in "${beside_names[@]}"; do
    name=${entry%:*} pid=${entry##*:} file="$HALVANE_TEST_OUTPUT/suite-${name// /-}"
    wait "$pid"
    echo "=== $name (joined)"
    cat "$file.log"
    results+=("SUMMARY $name: $(cat "$file.result")")
    [[ $(cat "$file.result") == passed* ]] || status=1
  done
  beside_names=()
}

native_build() {
  cmake --preset ci -S "$root" >/dev/null && cmake --build "$build" -j "$jobs"
}
# The native sources' layout, checked against .clang-format (no file is rewritten).
native_sources() {
  git -C "$root" ls-files -- 'native/*.cc' 'native/*.h' 'desktop/*.cc' 'desktop/*.h' \
    'stand-ins/room-server/*.cc' 'stand-ins/room-server/*.h'
}
native_lint() { (cd "$root" && native_sources | xargs -P "$jobs" -n 16 clang-format --dry-run --Werror); }
native_tests() {
  ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300
}
# The native tests again under AddressSanitizer and UndefinedBehaviorSanitizer
# with every fuzz target run a bounded number of times (one clang build holds
# both), and the threaded tests under ThreadSanitizer. The presets build only
# the test targets.
sanitize_build() { (cd "$root" && cmake --preset sanitize >/dev/null && cmake --build --preset sanitize -j "$jobs"); }
sanitize_tests() { (cd "$root" && ctest --preset sanitize -j "$jobs" --timeout 300); }
fuzz_runs() { (cd "$root" && ctest --preset fuzz -j "$jobs"); }
# clang-tidy (.clang-tidy) over every tracked native source, each with the command of the first
# build that compiles it: the Linux build, the sanitize build (the fuzz targets) and the Windows
# build configured file by file (in units of several files a source has no command of its own).
# A source that passed is checked again only when it, a header it reads, its command, the tool or
# the configuration changes; the passes are kept in the cache home beside the compiler's results.
native_tidy() {
  (cd "$root" && cmake --preset windows -B "$root/build/windows-tidy" -DHALVANE_WINDOWS_UNITY=OFF \
    -DHALVANE_WINDOWS_DEPS="${HALVANE_WINDOWS_DEPS:-$root/build/windows/deps}" \
    -DHALVANE_EMBED_ASSETS_TOOL="$build/desktop/halvane_embed_assets" >/dev/null) &&
    python3 "$root/scripts/native-tidy.py" --cache "$cache_home/halvane-tidy" --jobs "$jobs" \
      "$build" "$root/build/sanitize" "$root/build/windows-tidy"
}
# Niced: the soak runs beside it and keeps its pace.
tsan_build() { (cd "$root" && cmake --preset tsan >/dev/null && nice -n 10 cmake --build --preset tsan -j "$jobs"); }
tsan_tests() { (cd "$root" && ctest --preset tsan -j "$jobs" --timeout 300); }
# The scanner cross-built for Windows, its tests under Wine, and the same replies from both programs.
# RE2, libsodium and brotli built for Windows from Debian's sources live in the
# build folder, keyed by their versions and the cross compiler (HALVANE_WINDOWS_DEPS
# names another folder, e.g. one kept across checkouts).
windows_tests() { bash "$root/scripts/windows-tests.sh" "$build/native/brannock/brannock"; }
# Two minutes of the real window under AddressSanitizer while a player's game
# folders grow; the sanitize build holds its programs, so this is the run alone.
desktop_soak() { JOBS=$jobs bash "$root/scripts/soak.sh" address 2; }
web_typecheck() { (cd "$root/client" && npx tsc -p . --noEmit); }
web_unit() { (cd "$root/client" && npx vitest run); }
# ESLint with the type-checked rules and the rules of hooks, then Prettier's check of every client file.
web_lint() { (cd "$root/client" && npx eslint . --max-warnings 0 && npx prettier --check . --log-level warn); }
web_build() { (cd "$root/client" && npx vite build --logLevel warn); }
standins_node() { (cd "$root" && node --test stand-ins/*/*.test.mjs); }
web_browser() { (cd "$root/client" && npx vitest run --config vitest.e2e.config.ts --reporter=verbose); }

# The web build comes first: the desktop program embeds client/dist.
suite "web build" web_build
suite "native build" native_build
suite "native lint" native_lint
suite "native tests" native_tests
suite "windows" windows_tests
suite "sanitize build" sanitize_build
suite "sanitize tests" sanitize_tests
suite "fuzz" fuzz_runs
suite "native tidy" native_tidy
# The soak waits most of its two minutes; the compiler has the cores meanwhile.
# It ends before the timed tests that follow the build.
beside "desktop soak" desktop_soak
suite "tsan build" tsan_build
join_beside
suite "tsan tests" tsan_tests
suite "web typecheck" web_typecheck
suite "web lint" web_lint
suite "web unit" web_unit
suite "stand-ins" standins_node
suite "web browser" web_browser

echo
printf '%s\n' "${results[@]}"
echo "Screenshots and test output: $HALVANE_TEST_OUTPUT"
exit $status
