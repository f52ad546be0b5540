#!/usr/bin/env bash
# Builds RE2 and libsodium for the Windows cross-build from Debian's own
# source packages, at the versions the Linux build links (Debian ships no
# mingw builds of them). Each is built once into DEPS/<package>-<version> and
# again only when that version changes; DEPS/deps.cmake tells CMake where.
# Usage: windows-deps.sh DEPS
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=$(mkdir -p "$1" && cd "$1" && pwd)
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs=$(nproc)

# The source version of the Debian package the Linux build uses.
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }

# Unpacks Debian's source package (its patches applied) into a fresh folder.
unpack() {
  local package=$1 version=$2 into=$3
  local downloads="$deps/downloads"
  mkdir -p "$downloads"
  (cd "$downloads" && apt-get source -qq --download-only "$package=$version" >/dev/null 2>&1) || {
    echo "windows-deps: apt-get source $package=$version failed (is a deb-src line set up? run scripts/setup.sh)" >&2
    return 1
  }
  rm -rf "$into"; mkdir -p "$(dirname "$into")"
  dpkg-source -q -x --no-check "$downloads/${package}_${version#*:}.dsc" "$into" >/dev/null
}

build_re2() {
  local version=$1 prefix=$2 src="$deps/src/re2"
  unpack re2 "$version" "$src"
  # The +dfsg source leaves out the generated tables; Debian's build makes
  # them from its own Unicode data, and so does this one.
  perl "$src/re2/make_perl_groups.pl" > "$src/re2/perl_groups.cc"
  (cd "$src/re2" && /usr/bin/python3 make_unicode_casefold.py > unicode_casefold.cc &&
    /usr/bin/python3 make_unicode_groups.py > unicode_groups.cc)
  cmake -G Ninja -S "$src" -B "$deps/src/re2-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DRE2_BUILD_TESTING=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$deps/src/re2-build" -j "$jobs" --target install >/dev/null
}

build_sodium() {
  local version=$1 prefix=$2 src="$deps/src/libsodium"
  unpack libsodium "$version" "$src"
  (cd "$src" && autoreconf -fi >/dev/null 2>&1)
  mkdir -p "$deps/src/libsodium-build"
  # Minimal covers what the programs use: SHA-256, BLAKE2b, Ed25519 and the codecs.
  (cd "$deps/src/libsodium-build" &&
    "$src/configure" -q --host=x86_64-w64-mingw32 --prefix="$prefix" --enable-minimal --enable-static \
      --disable-shared --disable-dependency-tracking --disable-ssp CC=x86_64-w64-mingw32-gcc-posix \
      >/dev/null 2>"$deps/libsodium-configure.log" &&
    make -s -j "$jobs" >/dev/null 2>&1 && make -s install >/dev/null)
}

# One package: kept when its version is already built, else built anew.
ensure() {
  local package=$1 dev=$2 builder=$3
  local version
  version=$(source_version "$dev")
  local prefix="$deps/$package-${version//[:~]/_}"
  if [[ ! -f $prefix/.built ]]; then
    echo "windows-deps: building $package $version for Windows"
    rm -rf "$deps/$package"-* "$deps/src"
    "$builder" "$version" "$prefix"
    touch "$prefix/.built"
  fi
  eval "${package//[^a-z0-9]/_}_prefix=\$prefix"
}

ensure re2 libre2-dev build_re2
ensure libsodium libsodium-dev build_sodium
rm -rf "$deps/src"
cat > "$deps/deps.cmake.new" <<EOF
set(HALVANE_WINDOWS_RE2_PREFIX "$re2_prefix")
set(HALVANE_WINDOWS_SODIUM_PREFIX "$libsodium_prefix")
EOF
# Rewritten only when it changes, so CMake does not configure again for nothing.
if cmp -s "$deps/deps.cmake.new" "$deps/deps.cmake"; then rm "$deps/deps.cmake.new"; else mv "$deps/deps.cmake.new" "$deps/deps.cmake"; fi
