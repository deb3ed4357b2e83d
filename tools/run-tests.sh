#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELLUMBRA_BUILD_DIR:-$top/build}"

"$top/tools/install-dependencies.sh"
"$top/tools/build.sh"

cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 1200
