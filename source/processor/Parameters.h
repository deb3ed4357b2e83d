#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

// The instrument's 39 host parameters. The order of createParameterLayout is
// the host's parameter order, so it must never change once presets and host
// sessions refer to it.
namespace ParameterIds
{
    inline constexpr const char* attack   = "attack";
    inline constexpr const char* decay    = "decay";
    inline constexpr const char* sustain  = "sustain";
    inline constexpr const char* release  = "release";
    inline constexpr const char* glide    = "glide";
    inline constexpr const char* tune     = "tune";
    inline constexpr const char* mono     = "mono";
    inline constexpr const char* velOn    = "velOn";
    inline constexpr const char* infLoop  = "infLoop";
    inline constexpr const char* fdMode   = "fdMode";
    inline constexpr const char* fdManual = "fdManual";
    inline constexpr const char* fdWidth  = "fdWidth";
    inline constexpr const char* fdSpeed  = "fdSpeed";
    inline constexpr const char* fdRegen  = "fdRegen";
    inline constexpr const char* fdMix    = "fdMix";
    inline constexpr const char* fdPower  = "fdPower";
    inline constexpr const char* dlTime   = "dlTime";
    inline constexpr const char* dlFb     = "dlFb";
    inline constexpr const char* dlMix    = "dlMix";
    inline constexpr const char* dlPower  = "dlPower";
    inline constexpr const char* dlSync   = "dlSync";
    inline constexpr const char* rvSize   = "rvSize";
    inline constexpr const char* rvDamp   = "rvDamp";
    inline constexpr const char* rvMix    = "rvMix";
    inline constexpr const char* rvPower  = "rvPower";
    inline constexpr const char* wbRate   = "wbRate";
    inline constexpr const char* wbDepth  = "wbDepth";
    inline constexpr const char* wbShape  = "wbShape";
    inline constexpr const char* wbPower  = "wbPower";
    inline constexpr const char* wbSync   = "wbSync";
    inline constexpr const char* stDrive  = "stDrive";
    inline constexpr const char* stTone   = "stTone";
    inline constexpr const char* stMix    = "stMix";
    inline constexpr const char* stPower  = "stPower";
    inline constexpr const char* mbOn     = "mbOn";
    inline constexpr const char* allFx    = "allFx";
    inline constexpr const char* master   = "master";
    inline constexpr const char* cutoff   = "cutoff";
    inline constexpr const char* pbend    = "pbend";
}

/** Version hint carried by every parameter ID. */
inline constexpr int parameterVersionHint = 1;

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** A switch parameter counts as on above one half, everywhere. */
inline bool isSwitchOn (float value) noexcept    { return value > 0.5f; }

/**
    One parameter's current raw (real-unit) value as the audio thread reads it.

    A host can hand over any number, and JUCE passes a value that is no number
    on through the range conversion; a value set on the raw atomic is not
    checked at all. So every read comes back finite and inside the parameter's
    range: a value that is no number (or infinite) reads as the last good value
    read, or the default before there was one. Lock-free and allocation-free.
*/
class RawParameter
{
public:
    RawParameter (std::atomic<float>& source, juce::NormalisableRange<float> range, float defaultValue) noexcept;

    float load() const noexcept
    {
        const auto value = source.load (std::memory_order_relaxed);

        if (! std::isfinite (value))
            return lastGood.load (std::memory_order_relaxed);

        const auto legal = juce::jlimit (start, end, value);
        lastGood.store (legal, std::memory_order_relaxed);
        return legal;
    }

private:
    std::atomic<float>& source;
    float start, end;
    mutable std::atomic<float> lastGood;
};

/**
    The parameters as the audio thread reads them, looked up once by ID so that
    each read is a single atomic load (and the check above).
*/
struct RawParameters
{
    explicit RawParameters (juce::AudioProcessorValueTreeState& state);

    RawParameter attack;
    RawParameter decay;
    RawParameter sustain;
    RawParameter release;
    RawParameter glide;
    RawParameter tune;
    RawParameter mono;
    RawParameter velOn;
    RawParameter infLoop;
    RawParameter fdMode;
    RawParameter fdManual;
    RawParameter fdWidth;
    RawParameter fdSpeed;
    RawParameter fdRegen;
    RawParameter fdMix;
    RawParameter fdPower;
    RawParameter dlTime;
    RawParameter dlFb;
    RawParameter dlMix;
    RawParameter dlPower;
    RawParameter dlSync;
    RawParameter rvSize;
    RawParameter rvDamp;
    RawParameter rvMix;
    RawParameter rvPower;
    RawParameter wbRate;
    RawParameter wbDepth;
    RawParameter wbShape;
    RawParameter wbPower;
    RawParameter wbSync;
    RawParameter stDrive;
    RawParameter stTone;
    RawParameter stMix;
    RawParameter stPower;
    RawParameter mbOn;
    RawParameter allFx;
    RawParameter master;
    RawParameter cutoff;
    RawParameter pbend;
};
