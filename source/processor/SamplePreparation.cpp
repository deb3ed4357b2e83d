/*
 * Generates the built-in sample by evaluating a decaying sum of three sinusoids at every frame,
 * guard frame included.
 */
#include "SamplePreparation.h"

juce::AudioBuffer<float> SamplePreparation::createBuiltInSample()
{
    juce::AudioBuffer<float> sample (1, builtInSampleFrames);
    auto* data = sample.getWritePointer (0);

    for (int i = 0; i < builtInSampleFrames; ++i)
    {
        const auto t = (double) i / builtInSampleRate;
        // Every sine is 0 at t = 0, so the first frame is 0; the e^(-3t) envelope brings the level
        // to about 5% of its starting value by t = 1 s.
        data[i] = (float) ((0.35 * std::sin (3287.683815751027 * t)
                            + std::sin (1643.8419078755135 * t)
                            + 0.12 * std::sin (4931.525723626541 * t))
                           * 0.3 * std::exp (-3.0 * t));
    }

    return sample;
}
