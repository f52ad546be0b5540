#!/usr/bin/env bash
# Builds RE2, libsodium and brotli's decoder for the Windows cross-build from Debian's own
# source packages, at the versions the Linux build links (Debian ships no
# mingw builds of them). Each is built once into DEPS/<package>-<version> and
# again only when that version or the cross compiler changes; DEPS/deps.cmake
# tells CMake where. DEPS may be shared by several checkouts: one run at a time.
# Usage: windows-deps.sh DEPS
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=$(mkdir -p "$1" && cd "$1" && pwd)
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs=$(nproc)
exec 9>"$deps/.lock"
flock 9
# What a build was made with; another compiler or toolchain file builds anew.
made_with="$(x86_64-w64-mingw32-g++-posix -dumpfullversion) $(sha256sum "$toolchain" | cut -c1-16)"

# The source version of the Debian package the Linux build uses.
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }

# Unpacks Debian's source package (its patches applied) into a fresh folder.
# When that exact version's source is not on the mirror (a security update
# newer than its snapshot), the release's own source of the package serves.
unpack() {
  local package=$1 version=$2 into=$3
  local downloads="$deps/downloads/$package"
  mkdir -p "$downloads"
  if ! (cd "$downloads" && apt-get source -qq --download-only "$package=$version" >/dev/null 2>&1); then
    local release
    release=$(. /etc/os-release && echo "$VERSION_CODENAME")
    (cd "$downloads" && rm -f ./* && apt-get source -qq --download-only "$package/$release" >/dev/null 2>&1) || {
      echo "windows-deps: apt-get source $package=$version failed (is a deb-src line set up? run scripts/setup.sh)" >&2
      return 1
    }
    echo "windows-deps: $package $version has no source on the mirror; built from $(ls "$downloads"/*.dsc | xargs -n1 basename)" >&2
  fi
  rm -rf "$into"; mkdir -p "$(dirname "$into")"
  dpkg-source -q -x --no-check "$(ls "$downloads"/*.dsc | head -1)" "$into" >/dev/null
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

# Only the decoder: the program decompresses its embedded assets.
build_brotli() {
  local version=$1 prefix=$2 src="$deps/src/brotli"
  unpack brotli "$version" "$src"
  cmake -G Ninja -S "$src" -B "$deps/src/brotli-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBROTLI_DISABLE_TESTS=ON -Wno-deprecated >/dev/null
  cmake --build "$deps/src/brotli-build" -j "$jobs" --target brotlidec-static >/dev/null
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$deps/src/brotli-build/libbrotlidec-static.a" "$deps/src/brotli-build/libbrotlicommon-static.a" "$prefix/lib/"
  cp -r "$src/c/include/brotli" "$prefix/include/"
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
  if [[ ! -f $prefix/.built ]] || [[ $(cat "$prefix/.built") != "$made_with" ]]; then
    echo "windows-deps: building $package $version for Windows"
    rm -rf "$deps/$package"-* "$deps/src/$package" "$deps/src/$package-build"
    # Each package in a folder of its own, so they build side by side.
    ( "$builder" "$version" "$prefix"; echo "$made_with" > "$prefix/.built" ) &
    building+=($!)
  fi
  eval "${package//[^a-z0-9]/_}_prefix=\$prefix"
}

building=()
ensure re2 libre2-dev build_re2
ensure libsodium libsodium-dev build_sodium
ensure brotli libbrotli-dev build_brotli
for pid in "${building[@]}"; do wait "$pid" || true; done
for prefix in "$re2_prefix" "$libsodium_prefix" "$brotli_prefix"; do
  [[ -f $prefix/.built ]] || { echo "windows-deps: building $(basename "$prefix") failed" >&2; exit 1; }
done
rm -rf "$deps/src"
cat > "$deps/deps.cmake.new" <<EOF
set(HALVANE_WINDOWS_RE2_PREFIX "$re2_prefix")
set(HALVANE_WINDOWS_SODIUM_PREFIX "$libsodium_prefix")
set(HALVANE_WINDOWS_BROTLI_PREFIX "$brotli_prefix")
EOF
# Rewritten only when it changes, so CMake does not configure again for nothing.
if cmp -s "$deps/deps.cmake.new" "$deps/deps.cmake"; then rm "$deps/deps.cmake.new"; else mv "$deps/deps.cmake.new" "$deps/deps.cmake"; fi
