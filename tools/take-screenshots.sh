#!/usr/bin/env bash
# Pictures of the editor for people to look at, saved in <build dir>/screenshots:
# standalone-100.png, the standalone program's window on a virtual X display
# (Xvfb), and editor-50/100/200.png and editor-playing-50/100/200.png, the
# editor drawn by the snapshot program at each zoom as it opens and in use.
# Fails when the program does not start.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-${VELLUMBRA_BUILD_DIR:-$top/build}}"
out="$build_dir/screenshots"
mkdir -p "$out"

"$build_dir/tests/vellumbra_editor_snapshot" "$out"

# The program keeps its settings in the home folder: give it an empty one,
# and a factory folder of its own, so that presets on this machine do not
# change the picture.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

HOME="$home" VELLUMBRA_COMMON_DATA_DIR="$home/common" xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
    bash "$top/tools/screenshot-standalone.sh" \
    "$build_dir/Vellumbra_artefacts/Release/Standalone/Vellumbra" "$out/standalone-100.png"

echo "Screenshots in $out"
