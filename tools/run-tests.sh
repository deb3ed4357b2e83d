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
# The program runs as one shard per core, since sanitized tests are slow.
shards="$(nproc)"
pids=()
for ((shard = 0; shard < shards; ++shard)); do
    GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$shard" ASAN_OPTIONS=detect_leaks=1 \
        "$asan_dir/tests/vellumbra_tests" > "$asan_dir/shard-$shard.log" 2>&1 &
    pids+=("$!")
done
asan_failed=0
for shard in "${!pids[@]}"; do
    if ! wait "${pids[$shard]}"; then
        cat "$asan_dir/shard-$shard.log"
        asan_failed=1
    fi
done
if [ "$asan_failed" -ne 0 ]; then
    echo "The AddressSanitizer run of the unit tests failed (logs in $asan_dir/shard-*.log)"
    exit 1
fi
echo "AddressSanitizer run of the unit tests: passed"

# The concurrency tests again, built with ThreadSanitizer (clang): a data race
# fails the run. Only the test program is built, and only these tests run.
tsan_dir="$build_dir-tsan"
cmake -S "$top" -B "$tsan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
      -DVELLUMBRA_SANITIZE_THREADS=ON -DVELLUMBRA_BUILD_FUZZER=OFF
cmake --build "$tsan_dir" --parallel "$(nproc)" --target vellumbra_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "$tsan_dir/tests/vellumbra_tests" --gtest_filter='ThreadSafety.AudioLoaderStateAndPresetsAtOnce'

cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 1200
