#include "Parameters.h"

namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    void addFloatParameter (Layout& layout, const char* id, const char* name,
                            juce::NormalisableRange<float> range, float defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, parameterVersionHint },
                                                                 name, range, defaultValue));
    }

    void addBoolParameter (Layout& layout, const char* id, const char* name, bool defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, parameterVersionHint },
                                                                name, defaultValue));
    }

    juce::NormalisableRange<float> range (float start, float end, float interval, float skew)
    {
        return { start, end, interval, skew, false };
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    namespace id = ParameterIds;
    Layout layout;

    addFloatParameter (layout, id::attack,   "Attack",        range (1.0f, 4000.0f, 0.0f, 0.3f), 4.0f);
    addFloatParameter (layout, id::decay,    "Decay",         range (1.0f, 4000.0f, 0.0f, 0.3f), 180.0f);
    addFloatParameter (layout, id::sustain,  "Sustain",       range (0.0f, 100.0f, 0.0f, 1.0f), 80.0f);
    addFloatParameter (layout, id::release,  "Release",       range (1.0f, 8000.0f, 0.0f, 0.3f), 240.0f);
    addFloatParameter (layout, id::glide,    "Glide",         range (0.0f, 2000.0f, 0.0f, 0.4f), 0.0f);
    addFloatParameter (layout, id::tune,     "Tune",          range (-48.0f, 48.0f, 0.01f, 1.0f), 0.0f);
    addBoolParameter  (layout, id::mono,     "Mono",          false);
    addBoolParameter  (layout, id::velOn,    "Velocity",      false);
    addBoolParameter  (layout, id::infLoop,  "Infinite Loop", false);
    addBoolParameter  (layout, id::fdMode,   "Doubler Mode",  true);
    addFloatParameter (layout, id::fdManual, "FD Manual",     range (0.0f, 100.0f, 0.0f, 1.0f), 35.0f);
    addFloatParameter (layout, id::fdWidth,  "FD Width",      range (0.0f, 100.0f, 0.0f, 1.0f), 50.0f);
    addFloatParameter (layout, id::fdSpeed,  "FD Speed",      range (0.03f, 20.0f, 0.0f, 0.35f), 0.4f);
    addFloatParameter (layout, id::fdRegen,  "FD Regen",      range (0.0f, 95.0f, 0.0f, 1.0f), 40.0f);
    addFloatParameter (layout, id::fdMix,    "FD Mix",        range (0.0f, 100.0f, 0.0f, 1.0f), 50.0f);
    addBoolParameter  (layout, id::fdPower,  "FD Power",      true);
    addFloatParameter (layout, id::dlTime,   "Delay Time",    range (10.0f, 2000.0f, 0.0f, 0.35f), 350.0f);
    addFloatParameter (layout, id::dlFb,     "Delay Feedback", range (0.0f, 95.0f, 0.0f, 1.0f), 40.0f);
    addFloatParameter (layout, id::dlMix,    "Delay Mix",     range (0.0f, 100.0f, 0.0f, 1.0f), 25.0f);
    addBoolParameter  (layout, id::dlPower,  "Delay Power",   true);
    addBoolParameter  (layout, id::dlSync,   "Delay Sync",    false);
    addFloatParameter (layout, id::rvSize,   "Reverb Size",   range (0.0f, 100.0f, 0.0f, 1.0f), 60.0f);
    addFloatParameter (layout, id::rvDamp,   "Reverb Damp",   range (0.0f, 100.0f, 0.0f, 1.0f), 50.0f);
    addFloatParameter (layout, id::rvMix,    "Reverb Mix",    range (0.0f, 100.0f, 0.0f, 1.0f), 20.0f);
    addBoolParameter  (layout, id::rvPower,  "Reverb Power",  true);
    addFloatParameter (layout, id::wbRate,   "Wobble Rate",   range (0.05f, 20.0f, 0.0f, 0.35f), 2.0f);
    addFloatParameter (layout, id::wbDepth,  "Wobble Depth",  range (0.0f, 100.0f, 0.0f, 1.0f), 50.0f);
    addFloatParameter (layout, id::wbShape,  "Wobble Delay",  range (0.0f, 3000.0f, 0.0f, 0.4f), 0.0f);
    addBoolParameter  (layout, id::wbPower,  "Wobble Power",  true);
    addBoolParameter  (layout, id::wbSync,   "Wobble Sync",   false);
    addFloatParameter (layout, id::stDrive,  "Sat Drive",     range (0.0f, 24.0f, 0.0f, 1.0f), 6.0f);
    addFloatParameter (layout, id::stTone,   "Sat Tone",      range (-100.0f, 100.0f, 0.0f, 1.0f), 0.0f);
    addFloatParameter (layout, id::stMix,    "Sat Mix",       range (0.0f, 100.0f, 0.0f, 1.0f), 100.0f);
    addBoolParameter  (layout, id::stPower,  "Sat Power",     true);
    addBoolParameter  (layout, id::mbOn,     "Smash",         true);
    addBoolParameter  (layout, id::allFx,    "All FX",        true);
    addFloatParameter (layout, id::master,   "Preamp",        range (0.0f, 100.0f, 0.0f, 1.0f), 35.0f);
    addFloatParameter (layout, id::cutoff,   "Cutoff",        range (0.0f, 100.0f, 0.0f, 1.0f), 100.0f);
    addFloatParameter (layout, id::pbend,    "Pitch Bend",    range (-12.0f, 12.0f, 0.01f, 1.0f), 0.0f);

    return layout;
}

RawParameters::RawParameters (juce::AudioProcessorValueTreeState& state)
{
    namespace id = ParameterIds;
    const auto get = [&state] (const char* parameterId)
    {
        auto* value = state.getRawParameterValue (parameterId);
        jassert (value != nullptr);
        return value;
    };

    attack   = get (id::attack);    decay    = get (id::decay);
    sustain  = get (id::sustain);   release  = get (id::release);
    glide    = get (id::glide);     tune     = get (id::tune);
    mono     = get (id::mono);      velOn    = get (id::velOn);
    infLoop  = get (id::infLoop);   fdMode   = get (id::fdMode);
    fdManual = get (id::fdManual);  fdWidth  = get (id::fdWidth);
    fdSpeed  = get (id::fdSpeed);   fdRegen  = get (id::fdRegen);
    fdMix    = get (id::fdMix);     fdPower  = get (id::fdPower);
    dlTime   = get (id::dlTime);    dlFb     = get (id::dlFb);
    dlMix    = get (id::dlMix);     dlPower  = get (id::dlPower);
    dlSync   = get (id::dlSync);    rvSize   = get (id::rvSize);
    rvDamp   = get (id::rvDamp);    rvMix    = get (id::rvMix);
    rvPower  = get (id::rvPower);   wbRate   = get (id::wbRate);
    wbDepth  = get (id::wbDepth);   wbShape  = get (id::wbShape);
    wbPower  = get (id::wbPower);   wbSync   = get (id::wbSync);
    stDrive  = get (id::stDrive);   stTone   = get (id::stTone);
    stMix    = get (id::stMix);     stPower  = get (id::stPower);
    mbOn     = get (id::mbOn);      allFx    = get (id::allFx);
    master   = get (id::master);    cutoff   = get (id::cutoff);
    pbend    = get (id::pbend);
}
