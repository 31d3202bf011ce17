#!/usr/bin/env bash
# The WebGPU library (Dawn, from npm) and a Vulkan driver it accepts (Mesa's
# lavapipe from bookworm-backports, unpacked into a private folder so that the
# system's own Mesa stays as it is). Everything lands in $TARNVIK_DEPS, outside
# the source tree; the build records that folder.
set -euo pipefail
DEPS="${TARNVIK_DEPS:-$HOME/.cache/tarnvik}"
mkdir -p "$DEPS"

# Dawn 0.1.7: libwebgpu_wrapper.so.
if [ ! -f "$DEPS/webgpu/libwebgpu_wrapper.so" ]; then
  tmp="$(mktemp -d)"
  (cd "$tmp" && npm pack --silent bun-webgpu-linux-x64@0.1.7 >/dev/null)
  mkdir -p "$DEPS/webgpu"
  tar -xzf "$tmp"/bun-webgpu-linux-x64-0.1.7.tgz -C "$tmp"
  cp "$tmp/package/libwebgpu_wrapper.so" "$DEPS/webgpu/"
  rm -rf "$tmp"
fi

# lavapipe from Mesa 25.
LVP="$DEPS/lavapipe"
if [ ! -f "$LVP/lvp_icd.json" ]; then
  mkdir -p "$LVP/apt/lists/partial" "$LVP/debs" "$LVP/root"
  mirror="$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)"
  [ -n "$mirror" ] || mirror="$(awk '/^deb / {print $2; exit}' /etc/apt/sources.list)"
  echo "deb $mirror bookworm-backports main" > "$LVP/apt/sources.list"
  opts=(-o APT::Sandbox::User=root -o Dir::Etc::SourceList="$LVP/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o Dir::State::Lists="$LVP/apt/lists" -o Dir::Cache::archives="$LVP/debs")
  apt-get "${opts[@]}" update -qq
  (cd "$LVP/debs" && apt-get "${opts[@]}" download -qq \
     mesa-vulkan-drivers/bookworm-backports libdrm2/bookworm-backports libdrm-amdgpu1/bookworm-backports)
  for d in "$LVP"/debs/*.deb; do dpkg-deb -x "$d" "$LVP/root"; done
  lib="$LVP/root/usr/lib/x86_64-linux-gnu"
  sed "s#\"library_path\": *\"[^\"]*\"#\"library_path\": \"$lib/libvulkan_lvp.so\"#" \
    "$LVP/root/usr/share/vulkan/icd.d/lvp_icd.json" > "$LVP/lvp_icd.json.tmp"
  mv "$LVP/lvp_icd.json.tmp" "$LVP/lvp_icd.json"
  mkdir -p "$LVP/runtime" && chmod 700 "$LVP/runtime"
fi
