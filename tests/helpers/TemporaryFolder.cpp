#include "TemporaryFolder.h"

#include <sys/stat.h>
#include <unistd.h>

juce::File createUniqueTemporaryFolder (const juce::String& prefix)
{
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    base.createDirectory();

    for (;;)
    {
        const auto folder = base.getChildFile (prefix + juce::String ((int) getpid()) + "-"
                                               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));

        // mkdir fails when the name exists, so only one process can win a name.
        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0)
            return folder;
    }
}
