#!/usr/bin/env bash
# Exact instruction counts of the cost scenarios (benchmarks/CostScenario.h)
# under callgrind, in millions of instructions per second of audio, and of the
# voice loop alone per voice and sample.
# Usage: tools/count-instructions.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$top/build}"
seconds="${2:-30}"
program="$build_dir/benchmarks/vellumbra_instruction_counts"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

count() # scenario function-pattern
{
    valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no --toggle-collect="$2" \
             --callgrind-out-file="$work/out" "$program" "$1" "$seconds" > /dev/null 2> "$work/log"
    sed -n 's/^totals: *//p' "$work/out" | head -n 1
}

printf '%-12s %14s %22s\n' scenario "M instr / s" "voice loop, instr / voice-sample"

for scenario in heldLooped pitchWheel gliding allEffects idle; do
    total=$(count "$scenario" 'CostScenario::renderSeconds*')
    voices=$(count "$scenario" 'VoiceEngine::renderVoices*')
    case "$scenario" in idle) n=0 ;; gliding) n=1 ;; *) n=16 ;; esac
    awk -v t="$total" -v v="$voices" -v s="$seconds" -v n="$n" -v name="$scenario" 'BEGIN {
        perVoice = n > 0 ? sprintf ("%.1f", v / (n * 48000 * s)) : "-";
        printf "%-12s %14.1f %22s\n", name, t / s / 1e6, perVoice }'
done
