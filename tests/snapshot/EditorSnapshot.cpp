/*
    vellumbra_editor_snapshot OUTPUT_DIR

    Draws the editor as a host would show it, at 50 %, 100 % and 200 % zoom,
    for people to look at: editor-<zoom>.png as it opens, and
    editor-playing-<zoom>.png in use, with a chord held on the drawn keyboard,
    a slider being dragged, every switch lit, "All FX" off (the effect panels
    veiled), the tune display after a press of tune up, the level meters up,
    the save icon, and the tuning readout of the built-in sample.
*/

#include "editor/EditorLayout.h"
#include "editor/VellumbraEditor.h"

#include <iostream>

/** Runs the editor's timer step (the meters, the tune display's countdown). */
struct VellumbraEditorTestAccess
{
    static void tick (VellumbraEditor& editor)   { editor.timerCallback(); }
};

namespace
{
    /** Sends a press, drags and a release as JUCE would deliver them. */
    struct Mouse
    {
        VellumbraEditor& editor;
        float scale;

        juce::MouseEvent at (juce::Point<int> design, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier) const
        {
            const auto pixel = design.toFloat() * scale;
            const auto now = juce::Time::getCurrentTime();
            return { juce::Desktop::getInstance().getMainMouseSource(), pixel, mods,
                     0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &editor, &editor, now, pixel, now, 1, false };
        }

        void click (juce::Point<int> design) const
        {
            editor.mouseDown (at (design));
            editor.mouseUp (at (design));
        }
    };

    void setParameter (VellumbraAudioProcessor& processor, const char* id, float normalised)
    {
        if (auto* parameter = processor.valueTreeState.getParameter (id))
            parameter->setValueNotifyingHost (normalised);
    }

    void putIntoUse (VellumbraAudioProcessor& processor, VellumbraEditor& editor, float scale)
    {
        for (const auto* id : { "velOn", "dlSync", "wbSync", "infLoop", "mono", "fdMode", "mbOn",
                                "fdPower", "dlPower", "rvPower", "wbPower", "stPower" })
            setParameter (processor, id, 1.0f);

        setParameter (processor, "allFx", 0.0f);
        processor.presetModified = true;
        processor.outputPeakLeft = 0.7f;
        processor.outputPeakRight = 0.35f;

        for (const auto note : { 48, 52, 55, 58 })
            processor.keyboardState.noteOn (2, note, 0.8f);

        const Mouse mouse { editor, scale };
        mouse.click (editorLayout.tuneUpButtonArea.getCentre());
        VellumbraEditorTestAccess::tick (editor);

        // Drag the decay slider up and keep the button down; the pointer
        // rests over it, so its thumb shows brightened.
        const auto& decay = sliderSpecs[1];
        editor.mouseMove (mouse.at ({ decay.position, decay.rangeEnd }, {}));
        editor.mouseDown (mouse.at ({ decay.position, decay.rangeEnd }));
        editor.mouseDrag (mouse.at ({ decay.position, decay.rangeStart + 30 }));
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);

        if (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream))
            return true;

        std::cerr << "vellumbra_editor_snapshot: cannot write " << file.getFullPathName() << "\n";
        return false;
    }
}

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

    for (const auto percent : { 50, 100, 200 })
    {
        const auto scale = (float) percent / 100.0f;

        for (const auto inUse : { false, true })
        {
            VellumbraAudioProcessor processor;
            processor.guiScale.store (scale);
            const std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
            auto& ours = dynamic_cast<VellumbraEditor&> (*editor);

            if (inUse)
                putIntoUse (processor, ours, scale);

            const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
            const auto name = juce::String (inUse ? "editor-playing-" : "editor-") + juce::String (percent) + ".png";

            if (! writePng (image, outputDir.getChildFile (name)))
                return 1;

            if (inUse)
                ours.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                                0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &ours, &ours, juce::Time::getCurrentTime(),
                                                {}, juce::Time::getCurrentTime(), 1, false));
        }
    }

    return 0;
}
