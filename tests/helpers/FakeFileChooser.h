#pragma once

#include "editor/FileChooserLauncher.h"

#include <vector>

/**
    Stands in for the system's file dialogs while it lives: every chooser the
    editor opens is recorded, and the test answers it as the user would.
*/
class FakeFileChooser
{
public:
    FakeFileChooser()
    {
        FileChooserLauncher::setFactory ([this] (const FileChooserLauncher::Request& request, FileChooserLauncher::Callback callback)
        {
            requests.push_back (request);
            pending = std::move (callback);
            auto running = std::make_unique<Running>();
            running->owner = this;
            open = running.get();
            return std::unique_ptr<FileChooserLauncher::Running> (std::move (running));
        });
    }

    ~FakeFileChooser()
    {
        FileChooserLauncher::setFactory (nullptr);

        // The editor may hold the last chooser longer than this fake lives.
        if (open != nullptr)
            open->owner = nullptr;
    }

    /** Answers the open chooser with a file (an empty file cancels); false when none is open. */
    bool answer (const juce::File& file)
    {
        if (open == nullptr || pending == nullptr)
            return false;

        auto callback = std::move (pending);
        pending = nullptr;
        callback (file);
        return true;
    }

    bool isOpen() const noexcept        { return open != nullptr; }

    std::vector<FileChooserLauncher::Request> requests;

private:
    struct Running  : public FileChooserLauncher::Running
    {
        ~Running() override
        {
            if (owner != nullptr && owner->open == this)
            {
                owner->open = nullptr;
                owner->pending = nullptr;
            }
        }

        FakeFileChooser* owner = nullptr;
    };

    FileChooserLauncher::Callback pending;
    Running* open = nullptr;
};
