#include "CostScenario.h"

#include <benchmark/benchmark.h>

namespace
{
    // One block per iteration of the scenario given by the argument (see
    // CostScenario). "cpu_per_audio_second" is the share of one core the
    // instrument needs; "ns_per_voice_sample" divides the time by the voices
    // that sound. Exact instruction counts of the same work come from
    // tools/count-instructions.sh, which runs vellumbra_instruction_counts
    // under callgrind (this machine's processor counters may be out of reach).
    void costOfScenario (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const auto kind = (CostScenario::Kind) state.range (0);
        CostScenario scenario (kind);
        state.SetLabel (CostScenario::nameOf (kind));

        for (auto _ : state)
            scenario.renderBlock();

        const auto audioSeconds = (double) state.iterations() * CostScenario::blockSize / CostScenario::sampleRate;
        state.SetItemsProcessed (state.iterations() * CostScenario::blockSize);
        state.counters["cpu_per_audio_second"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate
                                                                                    | benchmark::Counter::kInvert);

        if (const auto voices = scenario.soundingVoices(); voices > 0)
            state.counters["ns_per_voice_sample"] = benchmark::Counter (1.0e-9 * audioSeconds * CostScenario::sampleRate * voices,
                                                                         benchmark::Counter::kIsRate
                                                                           | benchmark::Counter::kInvert);
    }
}

BENCHMARK (costOfScenario)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
