/*
 * Sends every file chooser request either to a factory set through setFactory or, when none is
 * set, to a juce::FileChooser launched asynchronously. The factory is a function-local static,
 * created on first use and shared by all calls. SystemChooser owns its FileChooser, so the dialog
 * lasts as long as the Running object that launch returns.
 */
#include "FileChooserLauncher.h"

namespace
{
    FileChooserLauncher::Factory& getFactory()
    {
        static FileChooserLauncher::Factory factory;
        return factory;
    }

    struct SystemChooser  : public FileChooserLauncher::Running
    {
        SystemChooser (const FileChooserLauncher::Request& request, FileChooserLauncher::Callback callback)
            : chooser (request.title, request.initialFile, request.patterns)
        {
            // The callback is moved into the completion lambda, which passes it the chooser's
            // result.
            chooser.launchAsync (request.flags, [callback = std::move (callback)] (const juce::FileChooser& c)
            {
                callback (c.getResult());
            });
        }

        juce::FileChooser chooser;
    };
}

std::unique_ptr<FileChooserLauncher::Running> FileChooserLauncher::launch (const Request& request, Callback callback)
{
    // An empty factory converts to false, so after setFactory is given an empty one, the system
    // chooser is used again.
    if (const auto& factory = getFactory())
        return factory (request, std::move (callback));

    return launchSystemChooser (request, std::move (callback));
}

std::unique_ptr<FileChooserLauncher::Running> FileChooserLauncher::launchSystemChooser (const Request& request,
                                                                                        Callback callback)
{
    return std::make_unique<SystemChooser> (request, std::move (callback));
}

void FileChooserLauncher::setFactory (Factory newFactory)
{
    getFactory() = std::move (newFactory);
}
