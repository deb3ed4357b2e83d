/*
 * Scales each percent control by 0.01 into JUCE reverb parameters; mix 40 gives wet 0.14 and dry
 * 0.9, at full width with freeze off.
 */
#include "ReverbSettings.h"

juce::Reverb::Parameters ReverbSettings::fromParameters (float sizePercent, float dampPercent, float mixPercent) noexcept
{
    juce::Reverb::Parameters parameters;
    parameters.roomSize = sizePercent * 0.01f;
    parameters.damping = dampPercent * 0.01f;
    parameters.wetLevel = mixPercent * 0.01f * 0.35f;
    parameters.dryLevel = 1.0f - mixPercent * 0.01f * 0.25f;
    parameters.width = 1.0f;
    parameters.freezeMode = 0.0f;
    return parameters;
}
