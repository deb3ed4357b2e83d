/*
 * Drives the instrument offline for tests. The constructor fixes the output layout and prepares
 * the processor. render then cuts a rendering into blocks of the prepared size and places each
 * MIDI event in its block. The sample and parameter helpers change processor state directly, as a
 * loader or host would. The free functions build test signals and estimate pitch by
 * autocorrelation.
 */
#include "OfflineHost.h"

// Only outputChannels == 1 changes the layout; any other value keeps the processor's default
// output bus.
OfflineHost::OfflineHost (double rate, int block, int outputChannels)
    : sampleRate (rate), blockSize (block)
{
    if (outputChannels == 1)
    {
        auto layout = processor.getBusesLayout();
        layout.getChannelSet (false, 0) = juce::AudioChannelSet::mono();
        processor.setBusesLayout (layout);
    }

    // Recording rate and block size first makes getSampleRate and getBlockSize report them during
    // and after prepareToPlay.
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
}

// The buffer is cleared so nothing uninitialised reaches the output. The MIDI is copied because
// processBlock takes a non-const buffer.
juce::AudioBuffer<float> OfflineHost::processOneBlock (int numSamples, const juce::MidiBuffer& midi)
{
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), numSamples);
    buffer.clear();
    auto midiCopy = midi;
    processor.processBlock (buffer, midiCopy);
    return buffer;
}

juce::AudioBuffer<float> OfflineHost::render (int numSamples, const std::vector<TimedMidi>& events)
{
    const auto channels = processor.getTotalNumOutputChannels();
    juce::AudioBuffer<float> output (channels, numSamples);
    // A single block buffer is reused for every block; only its first length samples are used each
    // time.
    juce::AudioBuffer<float> block (channels, blockSize);

    // For numSamples = 1000 and blockSize = 512 this runs two blocks: 0..511, then 512..999 with
    // length 488.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = juce::jmin (blockSize, numSamples - start);
        juce::MidiBuffer midi;

        // An event at sample 600 lands in the second block at offset 88; events outside
        // 0..numSamples-1 are dropped.
        for (const auto& event : events)
            if (event.sample >= start && event.sample < start + length)
                midi.addEvent (event.message, event.sample - start);

        // The view shares the block's channel memory but has the block's own length, so a short
        // last block is processed at that size without a new allocation.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, length);
        view.clear();
        processor.processBlock (view, midi);

        for (int ch = 0; ch < channels; ++ch)
            output.copyFrom (ch, start, view, ch, 0, length);
    }

    return output;
}

// The real value is mapped through the parameter's range to 0..1 before it is set; an unknown id
// stops only debug builds.
void OfflineHost::setParameter (const char* id, float realValue)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

void OfflineHost::installSample (juce::AudioBuffer<float> sample, double rate, int rootNoteOffset, int startOffset)
{
    PlayableSample prepared;
    prepared.sampleBuffer = std::move (sample);
    prepared.sourceSampleRate = rate;
    prepared.sampleStartOffset = startOffset;

    // After the swap, installed holds the previous sample. It is declared before the lock, so it
    // is destroyed after the lock is released.
    PlayableSample::Ptr installed = std::make_shared<const PlayableSample> (std::move (prepared));

    const juce::ScopedLock lock (processor.sampleLock);
    std::swap (processor.playableSample, installed);
    // Set under the same lock as the sample, so a block never sees the new sample with the old
    // root offset.
    processor.rootNoteOffset = rootNoteOffset;
}

void OfflineHost::makeOutputTransparent()
{
    setParameter (ParameterIds::allFx, 0.0f);

    // Settle the effects as fully faded out, so that they are gone from the
    // first sample on instead of fading out over the first 30 ms.
    for (size_t k = 0; k < processor.effectFades.size(); ++k)
    {
        // Setting current and target together skips the fade ramp; the reset flag is set along
        // with it.
        processor.effectFades[k].setCurrentAndTargetValue (0.0f);
        processor.effectNeedsReset[k] = true;
    }
}

juce::AudioBuffer<float> makeSine (double frequency, double rate, int frames, float amplitude)
{
    // One frame longer than asked: the extra frame continues the sine and serves as the guard
    // frame.
    juce::AudioBuffer<float> buffer (1, frames + 1);

    for (int i = 0; i <= frames; ++i)
        buffer.setSample (0, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));

    return buffer;
}

juce::AudioBuffer<float> makeRamp (int frames)
{
    // frames + 1 values, from 0 up to frames, so output read at position p shows the value p.
    juce::AudioBuffer<float> buffer (1, frames + 1);

    for (int i = 0; i <= frames; ++i)
        buffer.setSample (0, i, (float) i);

    return buffer;
}

double measurePitchHz (const float* x, int n, double rate, double minHz, double maxHz)
{
    // At 48 kHz the defaults give minLag 24; maxLag is 960, capped at n / 2.
    const auto minLag = (int) (rate / maxHz);
    const auto maxLag = juce::jmin ((int) (rate / minHz), n / 2);
    // Every lag is compared over the same window length m, so correlations at different lags stay
    // comparable.
    const auto m = n - maxLag;
    std::vector<double> r ((size_t) maxLag + 2, 0.0);

    for (int lag = minLag; lag <= maxLag + 1 && lag < n - m; ++lag)
    {
        double cross = 0, e0 = 0, e1 = 0;

        for (int i = 0; i < m; ++i)
        {
            cross += (double) x[i] * x[i + lag];
            e0 += (double) x[i] * x[i];
            e1 += (double) x[i + lag] * x[i + lag];
        }

        // The 1e-20 keeps a silent stretch at correlation 0 instead of dividing by zero.
        r[(size_t) lag] = cross / std::sqrt (e0 * e1 + 1e-20);
    }

    // The first lag after the zero-lag lobe whose correlation comes within 5 %
    // of the best one is the period (later peaks are its multiples).
    auto best = minLag;
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (r[(size_t) lag] > r[(size_t) best])
            best = lag;

    // Walks past the positive lobe around lag zero, which would otherwise hold the highest
    // correlation.
    auto lag = minLag;
    while (lag < maxLag && r[(size_t) lag] > 0.0)
        ++lag;

    for (; lag < maxLag; ++lag)
        if (r[(size_t) lag] > 0.95 * r[(size_t) best] && r[(size_t) lag] >= r[(size_t) lag - 1] && r[(size_t) lag] >= r[(size_t) lag + 1])
            break;

    // Fits a parabola through the peak and its two neighbours. For a = 0.8, b = 1.0, c = 0.9 at
    // lag 100, den = -0.3 and the refined lag is 100.167, which gives 479.2 Hz at 48 kHz.
    const auto a = r[(size_t) lag - 1], b = r[(size_t) lag], c = r[(size_t) lag + 1];
    const auto den = a - 2 * b + c;
    const auto refined = std::abs (den) > 1e-12 ? lag + 0.5 * (a - c) / den : (double) lag;
    return rate / refined;
}
