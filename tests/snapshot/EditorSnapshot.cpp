/*
    vellumbra_editor_snapshot OUTPUT_DIR

    Draws the editor as a host would show it, at 100 % and 200 % zoom, into
    editor-100.png and editor-200.png, for people to look at.
*/

#include "editor/VellumbraEditor.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: vellumbra_editor_snapshot OUTPUT_DIR\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto outputDir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    outputDir.createDirectory();

    VellumbraAudioProcessor processor;

    for (const auto percent : { 100, 200 })
    {
        processor.guiScale.store ((float) percent / 100.0f);
        const std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());

        const auto file = outputDir.getChildFile ("editor-" + juce::String (percent) + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);

        if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        {
            std::cerr << "vellumbra_editor_snapshot: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }

    return 0;
}
