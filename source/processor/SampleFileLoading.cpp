// Loading an audio file as the instrument's sample.

#include "VellumbraAudioProcessor.h"

// Decodes the whole file into a buffer one frame longer than the audio, its cleared last frame
// serving as the guard frame. Files that cannot be read, are empty or are too long leave the
// current sample as it was.
void VellumbraAudioProcessor::loadSampleFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    // Requiring the length to be below the int maximum keeps frames + 1 representable as an int.
    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples < 1
         || reader->lengthInSamples >= std::numeric_limits<int>::max())
        return;

    const auto frames = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> sample ((int) reader->numChannels, frames + 1);
    sample.clear();
    reader->read (&sample, 0, frames, 0, true, true);

    prepareAndInstallSample (std::move (sample), reader->sampleRate,
                             { file.getFileNameWithoutExtension(), 12, file.getFullPathName(), true });
}
