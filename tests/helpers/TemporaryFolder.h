#pragma once

#include <juce_core/juce_core.h>

/**
    Makes a new, empty folder in the temporary directory whose name no other
    test process can take at the same time (CTest runs test processes in
    parallel, so picking a free name and creating it later is a race).
*/
juce::File createUniqueTemporaryFolder (const juce::String& prefix);
