#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELLUMBRA_BUILD_DIR:-$top/build}"

"$top/tools/install-dependencies.sh"
"$top/tools/build.sh"

# Pictures of the editor, kept in the build tree for people to look at.
"$top/tools/take-screenshots.sh" "$build_dir"

# The unit tests again, built with AddressSanitizer: a memory error or a leak
# fails the run.
asan_dir="$build_dir-asan"
cmake -S "$top" -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUMBRA_SANITIZE=ON
cmake --build "$asan_dir" --parallel "$(nproc)" --target vellumbra_tests
ASAN_OPTIONS=detect_leaks=1 "$asan_dir/tests/vellumbra_tests"

cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 1200
