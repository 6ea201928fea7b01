#!/bin/sh
# Builds examples/minimal_app against the SDK tree as an outside project would, once with
# CMake's find_package and once with pkg-config, and runs it on the simulated headset in
# private runtime and settings directories.
#   outside_project_test.sh <minimal_app source folder> <SDK tree> <scratch folder>
set -eu
src=$1
sdk=$2
work=$3
rm -rf "$work"
mkdir -p "$work"

stop_system() {
    # QarnixSystem stops by itself within a second once its socket is gone.
    rm -rf "$work/run"
    i=0
    while pgrep -f "^$sdk/bin/QarnixSystem" >/dev/null 2>&1 && [ $i -lt 30 ]; do
        sleep 0.1
        i=$((i + 1))
    done
}
trap stop_system EXIT

echo "== CMake: find_package(Qarnix)"
cmake -S "$src" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$sdk" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/cmake"

echo "== pkg-config: qarnix"
# shellcheck disable=SC2046
g++ "$src/minimal_app.cpp" $(PKG_CONFIG_PATH="$sdk/lib/pkgconfig" pkg-config --cflags --libs qarnix epoxy egl) \
    ${LDFLAGS:-} -o "$work/minimal_app_pkgconfig"

echo "== running on the simulated headset"
mkdir -p "$work/run" "$work/appdata"
chmod 700 "$work/run"
# Outside the build tree: the library and the headers come from the SDK tree alone.
QARNIX_SDK="$sdk" XDG_RUNTIME_DIR="$work/run" APPDATA="$work/appdata" QARNIX_INTERACTIVE_MESSAGE_BOX=false \
    "$work/cmake/qarnix_minimal_app"
sdk_library=$(readlink -f "$sdk/lib/libqarnix.so")
for program in "$work/cmake/qarnix_minimal_app" "$work/minimal_app_pkgconfig"; do
    loaded=$(ldd "$program" | sed -n 's/.*libqarnix\.so => \(.*\) (0x.*/\1/p')
    [ -n "$loaded" ] && [ "$(readlink -f "$loaded")" = "$sdk_library" ] ||
        { echo "$program does not load the SDK's library ($loaded)"; exit 1; }
done
