#!/usr/bin/env bash
# Installs what the build and the tests need, only where it is missing. Safe to run again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates curl ccache
  libboost1.81-dev nlohmann-json3-dev libre2-dev libsodium-dev libcurl4-openssl-dev
  libbrotli-dev brotli libicu-dev libwebkit2gtk-4.1-dev libgtk-3-dev
  libgtest-dev libgmock-dev libbenchmark-dev minisign
  chromium xvfb xauth xdotool x11-utils openssl clang clang-format clang-tidy libclang-rt-14-dev nodejs npm
  fonts-noto-cjk fonts-noto-color-emoji fonts-symbola
  g++-mingw-w64-x86-64-posix googletest wine64
  dpkg-dev autoconf automake libtool python3 python3-six unicode-data
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# A machine that already has a newer Node than Debian's needs no nodejs/npm packages.
if command -v node >/dev/null && command -v npm >/dev/null; then
  tmp=(); for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || tmp+=("$p"); done; missing=("${tmp[@]}")
fi
# The Windows build compiles RE2 and libsodium from Debian's source
# packages: the same archive's source lines are added where there are none.
update=0
if ((${#missing[@]})); then update=1; fi
if ! grep -Eqs '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/*; then
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      > /etc/apt/sources.list.d/halvane-deb-src.sources
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/halvane-deb-src.list
  fi
  update=1
fi
if ((update)); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cd "$root/client"
stamp=node_modules/.halvane-lock
if [[ ! -f $stamp ]] || ! cmp -s package-lock.json "$stamp"; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
