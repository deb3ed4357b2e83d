#!/usr/bin/env bash
# Runs the fuzz target for a bounded time on a scratch copy of the seed corpus.
# Usage: run-fuzzer.sh FUZZER SEED_DIR WORK_DIR SECONDS [extra libFuzzer flags]
# SECONDS 0 sets no time limit, for a run bounded by -runs=N instead (with
# -seed=N it then tries the same inputs every time). Exits non-zero when an
# input crashed, hung, leaked or ran out of memory; the input is then left in
# WORK_DIR/artifacts.
set -euo pipefail
fuzzer="$1" seeds="$2" work="$3" seconds="$4"
shift 4

# Every run starts from the seeds alone, not from what an earlier run found.
rm -rf "$work/corpus"
mkdir -p "$work/corpus" "$work/artifacts"
export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$(cd "$(dirname "$0")" && pwd)/ubsan.supp:${UBSAN_OPTIONS:-}"

exec "$fuzzer" "$work/corpus" "$seeds" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=65536 \
    -dict="$(dirname "$0")/outside-data.dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$@"
