#!/usr/bin/env bash
# From a fresh machine to a running instrument: installs the packages, builds,
# installs the VST3 plug-in into ~/.vst3 and starts the standalone program.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELLUMBRA_BUILD_DIR:-$top/build}"

"$top/tools/install-dependencies.sh"
"$top/tools/build.sh"

artefacts="$build_dir/Vellumbra_artefacts/Release"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Vellumbra.vst3"
cp -R "$artefacts/VST3/Vellumbra.vst3" "$HOME/.vst3/"
echo "Installed the plug-in as $HOME/.vst3/Vellumbra.vst3"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: the standalone program needs one. It is at $artefacts/Standalone/Vellumbra"
    exit 0
fi

exec "$artefacts/Standalone/Vellumbra" "$@"
