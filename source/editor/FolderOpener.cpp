/*
 * Opens a folder either through an opener set with setOpener or by starting the command from
 * getCommandFor as a child process. Each started process is handed to a singleton
 * ProcessCollector, which owns it and checks every 250 ms, removing any that have ended, and stops
 * its timer once none remain. getNumRunningProcesses reads the collector without creating it, so
 * it reports 0 before any process has been started.
 */
#include "FolderOpener.h"

#include <juce_events/juce_events.h>

namespace
{
    FolderOpener::Opener& getOpener()
    {
        static FolderOpener::Opener opener;
        return opener;
    }

    /**
        Holds the started processes until they end: asking a finished child
        whether it still runs collects it. Lives until JUCE shuts down.
    */
    class ProcessCollector  : private juce::Timer,
                              public juce::DeletedAtShutdown
    {
    public:
        ~ProcessCollector() override
        {
            // Clears the singleton pointer so that a later getInstance does not hand out the
            // deleted collector.
            clearSingletonInstance();
        }

        void start (const juce::StringArray& command)
        {
            auto process = std::make_unique<juce::ChildProcess>();

            // If the process fails to start, unique_ptr deletes it and no timer is started.
            if (process->start (command, 0))
            {
                processes.add (process.release());
                // Restarting an already running timer only resets its interval.
                startTimer (250);
            }
        }

        int getNumRunning() const noexcept      { return processes.size(); }

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ProcessCollector)

    private:
        void timerCallback() override
        {
            // The loop runs backwards so that removing an entry never shifts an index that has not
            // been checked yet.
            for (int i = processes.size(); --i >= 0;)
                if (! processes.getUnchecked (i)->isRunning())
                    processes.remove (i);

            if (processes.isEmpty())
                stopTimer();
        }

        juce::OwnedArray<juce::ChildProcess> processes;
    };

    JUCE_IMPLEMENT_SINGLETON (ProcessCollector)
}

juce::StringArray FolderOpener::getCommandFor (const juce::File& folder)
{
    // The path is a separate argument, so spaces in it need no quoting.
    return { "xdg-open", folder.getFullPathName() };
}

void FolderOpener::open (const juce::File& folder)
{
    if (const auto& opener = getOpener())
    {
        opener (folder);
        return;
    }

    ProcessCollector::getInstance()->start (getCommandFor (folder));
}

void FolderOpener::setOpener (Opener newOpener)
{
    getOpener() = std::move (newOpener);
}

int FolderOpener::getNumRunningProcesses()
{
    if (auto* collector = ProcessCollector::getInstanceWithoutCreating())
        return collector->getNumRunning();

    return 0;
}
