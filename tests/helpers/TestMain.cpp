#include "PresetFolders.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE's message manager exists for the whole run, as in a host: the
// processor's asynchronous updater and the editor need it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;

    // No test sees or changes the machine's own preset and skin folders.
    const TemporaryPresetFolders baseFolders;
    return RUN_ALL_TESTS();
}
