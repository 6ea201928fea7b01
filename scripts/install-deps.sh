#!/bin/sh
# Installs the Debian packages the project needs, only those that are missing.
set -eu

PACKAGES="cmake ninja-build g++ pkg-config make
nlohmann-json3-dev libstb-dev
libepoxy-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libsdl2-dev libx11-dev libxrandr-dev xvfb
libgtest-dev libgmock-dev googletest libbenchmark-dev
util-linux iproute2
libopenxr-dev libopenxr-loader1 libopenxr-utils openxr-layer-corevalidation libxxf86vm-dev
libvulkan-dev mesa-vulkan-drivers
python3-matplotlib"
# `make fuzz` alone needs clang with its libFuzzer and sanitizer runtimes.
if [ "${1:-}" = fuzz ]; then
  PACKAGES="$PACKAGES clang-14 libclang-rt-14-dev"
fi

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

[ -z "$missing" ] && exit 0

echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
