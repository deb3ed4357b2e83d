#!/usr/bin/env bash
# Configures and builds everything (plug-in, standalone program, tests,
# benchmarks) into build/ at the top of the checkout.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELLUMBRA_BUILD_DIR:-$top/build}"

cmake -S "$top" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$build_dir" --parallel "$(nproc)"
