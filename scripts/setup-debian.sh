#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Korvalo need.
# Idempotent: packages already present are left alone.
# Usage: scripts/setup-debian.sh [windows]
#   windows: also the MinGW-w64 cross compiler, Wine and the source packages' index that the
#   Windows build (scripts/build-windows.sh) needs.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  juce-modules-source
  libasound2-dev libcurl4-gnutls-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxrender-dev
  libgl-dev libgtk-3-dev libwebkit2gtk-4.0-dev
  libflac-dev libvorbis-dev libogg-dev libjpeg-dev libpng-dev zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils imagemagick
  fonts-dejavu-core locales
  libjack-jackd2-dev jackd2
  fonts-droid-fallback
)

windows=false
if [ "${1:-}" = "windows" ]; then
  windows=true
  # The posix thread model gives std::thread; libpng and libjpeg are built from Debian's sources.
  packages+=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    libz-mingw-w64-dev dpkg-dev
    wine wine64
  )
fi

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
updated=false

# `apt-get source` needs the source index: one deb-src entry beside every deb entry of the system.
if $windows; then
  sourcesFile=/etc/apt/sources.list.d/korvalo-deb-src.sources
  listFile=/etc/apt/sources.list.d/korvalo-deb-src.list
  if [ ! -e "$sourcesFile" ] && [ ! -e "$listFile" ] \
     && ! grep -rqs '^\(deb-src\|Types:.*deb-src\)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    if [ -e /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types:.*$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$sourcesFile" > /dev/null
    else
      grep -h '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
        | sed 's/^deb /deb-src /' | $sudo tee "$listFile" > /dev/null
    fi
    $sudo apt-get update -qq
    updated=true
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  $updated || $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
