/*
 * Builds the host's parameter layout (IDs, display names, ranges and defaults) and binds the audio
 * thread's RawParameters to the value tree state's raw atomics. createParameterLayout must have
 * populated the state before RawParameters is constructed, because each member is looked up by ID
 * from it. Each RawParameter keeps only the range's ends and a real-unit default, so later reads
 * need no lookup or range object.
 */
#include "Parameters.h"

namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    // Every ID carries parameterVersionHint, so every parameter in the layout shares one version
    // hint.
    void addFloatParameter (Layout& layout, const char* id, const char* name,
                            juce::NormalisableRange<float> range, float defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, parameterVersionHint },
                                                                 name, range, defaultValue));
    }

    // Booleans take no range; JUCE gives them a two-valued 0 to 1 range, which isSwitchOn splits
    // at one half.
    void addBoolParameter (Layout& layout, const char* id, const char* name, bool defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, parameterVersionHint },
                                                                name, defaultValue));
    }

    // The arguments map to start, end, interval and skew, with a non-symmetric skew. An interval
    // of 0 leaves the value continuous, and a skew below 1 gives more of the control to low
    // values. For example, attack with skew 0.3 puts the control's midpoint at 1 + 3999 *
    // 0.5^(1/0.3), about 398, instead of about 2000.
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
    // Tune and Pitch Bend snap to steps of 0.01 and are the only bipolar ranges besides Sat Tone;
    // all three default to their centre, 0.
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
    // The display name need not match the ID; saved state refers to parameters by ID, so a name
    // can change but an ID cannot.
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

// Only the range's ends are kept, for clamping. lastGood starts at the default, so a non-finite
// value on the very first read returns the default.
RawParameter::RawParameter (std::atomic<float>& sourceValue, juce::NormalisableRange<float> range, float defaultValue) noexcept
    : source (sourceValue), start (range.start), end (range.end), lastGood (defaultValue)
{
}

namespace
{
    // getDefaultValue is normalised to 0 to 1, so it is converted back through the range to real
    // units. Decay's default of 180 comes back as 180, up to float rounding.
    RawParameter makeRawParameter (juce::AudioProcessorValueTreeState& state, const char* parameterId)
    {
        auto* value = state.getRawParameterValue (parameterId);
        auto* parameter = state.getParameter (parameterId);
        // Both pointers come from the same ID; an ID absent from createParameterLayout trips this
        // check in debug builds.
        jassert (value != nullptr && parameter != nullptr);
        const auto& range = parameter->getNormalisableRange();
        // The braced list calls RawParameter's constructor, binding the reference to the state's
        // own atomic, which must outlive this object.
        return { *value, range, range.convertFrom0to1 (parameter->getDefaultValue()) };
    }
}

// Members are initialised in declaration order whatever the order of this list. This list follows
// that order, so each ID is looked up exactly once, here, and never on the audio thread.
RawParameters::RawParameters (juce::AudioProcessorValueTreeState& state)
    : attack (makeRawParameter (state, ParameterIds::attack)),
      decay (makeRawParameter (state, ParameterIds::decay)),
      sustain (makeRawParameter (state, ParameterIds::sustain)),
      release (makeRawParameter (state, ParameterIds::release)),
      glide (makeRawParameter (state, ParameterIds::glide)),
      tune (makeRawParameter (state, ParameterIds::tune)),
      mono (makeRawParameter (state, ParameterIds::mono)),
      velOn (makeRawParameter (state, ParameterIds::velOn)),
      infLoop (makeRawParameter (state, ParameterIds::infLoop)),
      fdMode (makeRawParameter (state, ParameterIds::fdMode)),
      fdManual (makeRawParameter (state, ParameterIds::fdManual)),
      fdWidth (makeRawParameter (state, ParameterIds::fdWidth)),
      fdSpeed (makeRawParameter (state, ParameterIds::fdSpeed)),
      fdRegen (makeRawParameter (state, ParameterIds::fdRegen)),
      fdMix (makeRawParameter (state, ParameterIds::fdMix)),
      fdPower (makeRawParameter (state, ParameterIds::fdPower)),
      dlTime (makeRawParameter (state, ParameterIds::dlTime)),
      dlFb (makeRawParameter (state, ParameterIds::dlFb)),
      dlMix (makeRawParameter (state, ParameterIds::dlMix)),
      dlPower (makeRawParameter (state, ParameterIds::dlPower)),
      dlSync (makeRawParameter (state, ParameterIds::dlSync)),
      rvSize (makeRawParameter (state, ParameterIds::rvSize)),
      rvDamp (makeRawParameter (state, ParameterIds::rvDamp)),
      rvMix (makeRawParameter (state, ParameterIds::rvMix)),
      rvPower (makeRawParameter (state, ParameterIds::rvPower)),
      wbRate (makeRawParameter (state, ParameterIds::wbRate)),
      wbDepth (makeRawParameter (state, ParameterIds::wbDepth)),
      wbShape (makeRawParameter (state, ParameterIds::wbShape)),
      wbPower (makeRawParameter (state, ParameterIds::wbPower)),
      wbSync (makeRawParameter (state, ParameterIds::wbSync)),
      stDrive (makeRawParameter (state, ParameterIds::stDrive)),
      stTone (makeRawParameter (state, ParameterIds::stTone)),
      stMix (makeRawParameter (state, ParameterIds::stMix)),
      stPower (makeRawParameter (state, ParameterIds::stPower)),
      mbOn (makeRawParameter (state, ParameterIds::mbOn)),
      allFx (makeRawParameter (state, ParameterIds::allFx)),
      master (makeRawParameter (state, ParameterIds::master)),
      cutoff (makeRawParameter (state, ParameterIds::cutoff)),
      pbend (makeRawParameter (state, ParameterIds::pbend))
{
}
