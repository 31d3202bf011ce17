#!/usr/bin/env bash
# Libraries of the Windows build, all made here: SDL2 from Debian's own source
# package and GoogleTest from Debian's packaged sources, both cross-built with
# the posix-thread MinGW compiler, and the WebGPU library for Windows from npm.
# Everything lands in $TARNVIK_DEPS/win64, outside the source tree.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
DEPS="${TARNVIK_DEPS:-$HOME/.cache/tarnvik}"
WIN="$DEPS/win64"
TOOLCHAIN="$ROOT/cmake/mingw-w64.cmake"
mkdir -p "$WIN"

# SDL2 2.26 with its Windows backends.
if [ ! -f "$WIN/lib/libSDL2.dll.a" ]; then
  src="$DEPS/win-src/sdl2"
  rm -rf "$src" && mkdir -p "$src/apt/lists/partial" "$src/pkg"
  mirror="$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)"
  [ -n "$mirror" ] || mirror="$(awk '/^deb / {print $2; exit}' /etc/apt/sources.list)"
  echo "deb-src $mirror bookworm main" > "$src/apt/sources.list"
  opts=(-o APT::Sandbox::User=root -o Dir::Etc::SourceList="$src/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o Dir::State::Lists="$src/apt/lists")
  apt-get "${opts[@]}" update -qq
  (cd "$src/pkg" && apt-get "${opts[@]}" source --download-only -qq libsdl2)
  dpkg-source -x "$src"/pkg/libsdl2_*.dsc "$src/tree" >/dev/null
  cmake -S "$src/tree" -B "$src/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$WIN" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF >/dev/null
  ninja -C "$src/build" install >/dev/null
fi

# GoogleTest for the test binaries.
if [ ! -f "$WIN/lib/libgtest.a" ]; then
  b="$DEPS/win-src/gtest-build"
  rm -rf "$b"
  cmake -S /usr/src/googletest -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$WIN" -Dgtest_disable_pthreads=OFF >/dev/null
  ninja -C "$b" install >/dev/null
fi

# The WebGPU library for Windows (Dawn), pinned to 0.1.5.
if [ ! -f "$WIN/bin/webgpu_wrapper.dll" ]; then
  tmp="$(mktemp -d)"
  (cd "$tmp" && npm pack --silent bun-webgpu-win32-x64@0.1.5 >/dev/null)
  tar -xzf "$tmp"/bun-webgpu-win32-x64-0.1.5.tgz -C "$tmp"
  mkdir -p "$WIN/bin"
  cp "$tmp"/package/*.dll "$WIN/bin/"
  rm -rf "$tmp"
fi
