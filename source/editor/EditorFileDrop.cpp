// Sample files dropped on the editor: the first audio file of a drop loads.

#include "VellumbraEditor.h"

#include "EditorLayout.h"

bool VellumbraEditor::isAudioFile (const juce::String& path)
{
    // Any case: file names on Linux keep whatever case they were given.
    const auto extension = juce::File::createFileWithoutCheckingPath (path).getFileExtension().toLowerCase();

    for (const auto* accepted : audioFileExtensions)
        if (extension == "." + juce::String (accepted))
            return true;

    return false;
}

bool VellumbraEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (isAudioFile (path))
            return true;

    return false;
}

void VellumbraEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    fileDragHover = true;
    repaint();
}

void VellumbraEditor::fileDragExit (const juce::StringArray&)
{
    fileDragHover = false;
    repaint();
}

void VellumbraEditor::filesDropped (const juce::StringArray& files, int, int)
{
    fileDragHover = false;

    for (const auto& path : files)
    {
        if (isAudioFile (path))
        {
            loadSampleFromEditor (juce::File (path));
            return;
        }
    }

    repaint();
}
