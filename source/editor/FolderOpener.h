#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    Shows a folder in the system's file manager.

    On Linux it starts "xdg-open" with the folder as its one argument, without
    a shell in between (a folder name holding "$(...)" or quotes is only ever a
    name), and collects the finished process so that no zombie is left behind.
    Tests put their own opener in its place.
*/
struct FolderOpener
{
    using Opener = std::function<void (const juce::File&)>;

    /** Opens the folder in the file manager. */
    static void open (const juce::File& folder);

    /** Puts another opener in place of the system's; an empty one restores it. */
    static void setOpener (Opener newOpener);

    /** The program and arguments that open folder on this system. */
    static juce::StringArray getCommandFor (const juce::File& folder);

    /** The processes started and not yet collected (for tests). */
    static int getNumRunningProcesses();
};
