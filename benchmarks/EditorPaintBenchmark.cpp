#include "editor/VellumbraEditor.h"

#include <benchmark/benchmark.h>

namespace
{
    // One full paint of the editor, as its timer makes thirty times a second,
    // with JUCE's software renderer into an image of the window's size. The
    // editor shows a realistic busy state: a chord held, the meters up, a
    // slider hovered, "All FX" off (the veil), the save icon and a long
    // scrolling name. Argument: the zoom in percent. Look at the median.
    void paintEditor (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        VellumbraAudioProcessor processor;
        processor.guiScale = (float) state.range (0) / 100.0f;
        processor.presetModified = true;
        processor.presetName = "Keys - A rather long preset name that has to scroll along the display";
        processor.outputPeakLeft = 0.5f;
        processor.outputPeakRight = 0.4f;
        processor.valueTreeState.getParameter ("allFx")->setValueNotifyingHost (0.0f);

        for (const auto note : { 48, 55, 60, 63, 67 })
            processor.keyboardState.noteOn (1, note, 1.0f);

        VellumbraEditor editor (processor);
        juce::Image target (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);

        for (auto _ : state)
        {
            juce::Graphics g (target);
            editor.paint (g);
            benchmark::DoNotOptimize (target.getPixelAt (0, 0));
        }
    }
}

BENCHMARK (paintEditor)->Arg (100)->Arg (200)->Arg (300)->Unit (benchmark::kMillisecond)
    ->Repetitions (5)->ReportAggregatesOnly (true)->MinTime (0.5);
