#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/**
    Shows the editor's file choosers. The system decides which dialog a
    juce::FileChooser shows (zenity, kdialog or JUCE's own), so the editor
    goes through this one place, which tests replace to answer for the user.
*/
struct FileChooserLauncher
{
    /** What one chooser asks for. */
    struct Request
    {
        juce::String title;
        juce::File initialFile;
        juce::String patterns;
        int flags = 0;                  // juce::FileBrowserComponent::FileChooserFlags
    };

    /** Receives the chosen file, or an empty file when the chooser was cancelled. */
    using Callback = std::function<void (const juce::File&)>;

    /** One open chooser: deleting it closes the dialog, and its callback no longer runs. */
    struct Running
    {
        virtual ~Running() = default;
    };

    using Factory = std::function<std::unique_ptr<Running> (const Request&, Callback)>;

    /** Opens a chooser; the callback comes later, on the message thread. */
    static std::unique_ptr<Running> launch (const Request& request, Callback callback);

    /** Puts another way of choosing in place of the system's dialogs; an empty factory restores them. */
    static void setFactory (Factory newFactory);

    /** The system's dialog for a request, as launch makes it without a factory of its own. */
    static std::unique_ptr<Running> launchSystemChooser (const Request& request, Callback callback);
};
