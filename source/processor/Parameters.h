#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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
    The current raw (real-unit) values of the parameters, looked up once by ID
    so that the audio thread reads each with a single atomic load.
*/
struct RawParameters
{
    explicit RawParameters (juce::AudioProcessorValueTreeState& state);

    std::atomic<float>* attack;
    std::atomic<float>* decay;
    std::atomic<float>* sustain;
    std::atomic<float>* release;
    std::atomic<float>* glide;
    std::atomic<float>* tune;
    std::atomic<float>* mono;
    std::atomic<float>* velOn;
    std::atomic<float>* infLoop;
    std::atomic<float>* fdMode;
    std::atomic<float>* fdManual;
    std::atomic<float>* fdWidth;
    std::atomic<float>* fdSpeed;
    std::atomic<float>* fdRegen;
    std::atomic<float>* fdMix;
    std::atomic<float>* fdPower;
    std::atomic<float>* dlTime;
    std::atomic<float>* dlFb;
    std::atomic<float>* dlMix;
    std::atomic<float>* dlPower;
    std::atomic<float>* dlSync;
    std::atomic<float>* rvSize;
    std::atomic<float>* rvDamp;
    std::atomic<float>* rvMix;
    std::atomic<float>* rvPower;
    std::atomic<float>* wbRate;
    std::atomic<float>* wbDepth;
    std::atomic<float>* wbShape;
    std::atomic<float>* wbPower;
    std::atomic<float>* wbSync;
    std::atomic<float>* stDrive;
    std::atomic<float>* stTone;
    std::atomic<float>* stMix;
    std::atomic<float>* stPower;
    std::atomic<float>* mbOn;
    std::atomic<float>* allFx;
    std::atomic<float>* master;
    std::atomic<float>* cutoff;
    std::atomic<float>* pbend;
};
