// Renders one cost scenario (CostScenario.h) for a number of seconds with
// callgrind's instrumentation switched on only around that rendering, so that
// tools/count-instructions.sh gets exact instruction counts of the work alone.
// Usage: vellumbra_instruction_counts SCENARIO [SECONDS]

#include "CostScenario.h"

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
#else
 #define CALLGRIND_START_INSTRUMENTATION
 #define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <iostream>

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (argc < 2)
    {
        std::cerr << "usage: " << argv[0] << " heldLooped|pitchWheel|gliding|allEffects|idle [seconds]\n";
        return 2;
    }

    const juce::String name (argv[1]);
    const auto seconds = argc > 2 ? juce::String (argv[2]).getDoubleValue() : 30.0;

    for (auto kind : { CostScenario::Kind::heldLooped, CostScenario::Kind::pitchWheel, CostScenario::Kind::gliding,
                       CostScenario::Kind::allEffects, CostScenario::Kind::idle })
    {
        if (name != CostScenario::nameOf (kind))
            continue;

        CostScenario scenario (kind);

        CALLGRIND_START_INSTRUMENTATION;
        scenario.renderSeconds (seconds);
        CALLGRIND_STOP_INSTRUMENTATION;

        std::cout << CostScenario::nameOf (kind) << " " << seconds << " s, " << scenario.soundingVoices() << " voices\n";
        return 0;
    }

    std::cerr << "unknown scenario: " << argv[1] << "\n";
    return 2;
}
