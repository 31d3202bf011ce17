#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian machine.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
pkgs=(cmake ninja-build g++ ccache mold python3 libgtest-dev libgmock-dev libbenchmark-dev gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu libunicorn-dev genisoimage xorriso libsdl2-dev libx11-dev xvfb xauth sox ffmpeg libjpeg-turbo-progs libvulkan1
      g++-mingw-w64-x86-64-posix lld llvm wine64 dpkg-dev clang libclang-rt-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y "${missing[@]}"
fi
# npm fetches the WebGPU library; a machine whose Node.js brings its own npm
# keeps it (Debian's npm package conflicts with such a Node.js).
if ! command -v npm >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y npm
fi
# The WebGPU library and the Vulkan driver the GPU renderer is tested on.
bash "$(dirname "$0")/gpu_deps.sh"
# SDL2, GoogleTest and the WebGPU library for the Windows build.
bash "$(dirname "$0")/win_deps.sh"
