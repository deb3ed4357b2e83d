#include "editor/VellumbraEditor.h"

#include <benchmark/benchmark.h>

struct VellumbraEditorTestAccess
{
    static void tick (VellumbraEditor& editor)                  { editor.timerCallback(); }
    static void setScale (VellumbraEditor& editor, float scale) { editor.setScale (scale); }
};

namespace
{
    /** An editor in a realistic busy state: a chord held, the meters up, a
        slider hovered, "All FX" off (the veil), the save icon and a long
        scrolling name. */
    struct BusyEditor
    {
        explicit BusyEditor (int zoomPercent)
        {
            processor.guiScale = (float) zoomPercent / 100.0f;
            processor.presetModified = true;
            processor.presetName = "Keys - A rather long preset name that has to scroll along the display";
            processor.valueTreeState.getParameter ("allFx")->setValueNotifyingHost (0.0f);

            for (const auto note : { 48, 55, 60, 63, 67 })
                processor.keyboardState.noteOn (1, note, 1.0f);

            editor = std::make_unique<VellumbraEditor> (processor);
            target = juce::Image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
        }

        /** What a timer tick changes while a chord plays: the meters follow
            the output, the name scrolls on and the logo animates. */
        void tick()
        {
            ++ticks;
            processor.outputPeakLeft  = 0.3f + 0.25f * std::abs (std::sin ((float) ticks * 0.7f));
            processor.outputPeakRight = 0.3f + 0.25f * std::abs (std::sin ((float) ticks * 0.9f));
            VellumbraEditorTestAccess::tick (*editor);
        }

        void paint (juce::Image& image)
        {
            juce::Graphics g (image);
            editor->paint (g);
            benchmark::DoNotOptimize (image.getPixelAt (0, 0));
        }

        VellumbraAudioProcessor processor;
        std::unique_ptr<VellumbraEditor> editor;
        juce::Image target;
        int ticks = 0;
    };

    // One full paint of the editor after a timer tick, as its timer makes
    // thirty times a second, with JUCE's software renderer into an image of
    // the window's size. Argument: the zoom in percent. Look at the median.
    void paintEditor (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        BusyEditor busy ((int) state.range (0));
        busy.paint (busy.target);

        for (auto _ : state)
        {
            busy.tick();
            busy.paint (busy.target);
        }
    }

    // The costliest paint: the first one at a zoom just chosen, in which the
    // whole window frame is made anew (at 100 % the frame painted at design
    // size is the window's). Between the timed paints the editor paints once
    // at another zoom, untimed.
    void paintEditorAfterZoomChange (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto zoom = (float) state.range (0) / 100.0f;
        const auto otherZoom = zoom == 2.0f ? 3.0f : 2.0f;
        BusyEditor busy ((int) state.range (0));
        juce::Image otherTarget (juce::Image::RGB, juce::roundToInt (700 * otherZoom), juce::roundToInt (540 * otherZoom), true);

        for (auto _ : state)
        {
            state.PauseTiming();
            VellumbraEditorTestAccess::setScale (*busy.editor, otherZoom);
            busy.paint (otherTarget);
            VellumbraEditorTestAccess::setScale (*busy.editor, zoom);
            busy.tick();
            state.ResumeTiming();

            busy.paint (busy.target);
        }
    }
}

BENCHMARK (paintEditor)->Arg (100)->Arg (200)->Arg (300)->Unit (benchmark::kMillisecond)
    ->Repetitions (5)->ReportAggregatesOnly (true)->MinTime (0.5);

BENCHMARK (paintEditorAfterZoomChange)->Arg (100)->Arg (200)->Arg (300)->Unit (benchmark::kMillisecond)
    ->Repetitions (5)->ReportAggregatesOnly (true)->MinTime (0.5);
