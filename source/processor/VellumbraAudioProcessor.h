#pragma once

#include "LockedValue.h"
#include "output/CutoffLadder.h"
#include "output/OutputStage.h"
#include "Parameters.h"
#include "sample/PlayableSample.h"
#include "presets/PresetLibrary.h"
#include "voices/VoiceEngine.h"
#include "effects/DelayEffect.h"
#include "effects/DoublerEffect.h"
#include "effects/EffectRunner.h"
#include "effects/SaturationEffect.h"
#include "effects/SmashCompressor.h"
#include "effects/StereoReverb.h"
#include "effects/WobbleEffect.h"

#include <juce_audio_utils/juce_audio_utils.h>

/**
    The instrument: one sample played chromatically through sixteen voices,
    then the effects, the cutoff ladder, the Preamp and the output limiter.

    Threads: processBlock runs on the audio thread; the constructor, the state
    calls and sample loading run on the host's or the message thread. The only
    lock between them is sampleLock, which guards the played sample (and, see
    processBlock, the voice records).
*/
class VellumbraAudioProcessor  : public juce::AudioProcessor,
                                 private juce::AudioProcessorValueTreeState::Listener,
                                 private juce::Timer
{
public:
    VellumbraAudioProcessor();
    ~VellumbraAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override                 { return "Vellumbra"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override                             {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    /** While the host bypasses the instrument: silence, but notes still end and presets still change. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override                 { return 4.0; }
    bool acceptsMidi() const override                            { return true; }
    bool producesMidi() const override                           { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override                              { return true; }

    int getNumPrograms() override                                { return 1; }
    int getCurrentProgram() override                             { return 0; }
    void setCurrentProgram (int) override                        {}
    const juce::String getProgramName (int) override             { return {}; }
    void changeProgramName (int, const juce::String&) override   {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** Renders every active voice into mix over numSamples from startSample. */
    void renderVoices (juce::AudioBuffer<float>& mix, int startSample, int numSamples);

    /** Carries out one MIDI message at its place in the block. */
    void handleMidiEvent (const juce::MidiMessage& message);

    /** Where a new sample comes from; decides what its install changes besides the sample. */
    struct NewSampleInfo
    {
        juce::String name;
        int rootNoteOffset = 12;
        juce::String filePath;          // a file's path becomes samplePath and marks the preset modified
        bool restartsVoices = true;     // sounding notes start again on the new sample
    };

    /**
        Makes a new sample playable and swaps it in: levels it, detects its
        pitch (published in detectedPitchHz before the install), builds its
        loop and finds its start without any lock, then installs it under
        sampleLock. False, changing nothing, when memory for the preparation
        runs out.
    */
    bool prepareAndInstallSample (juce::AudioBuffer<float> sample, double sampleRate, const NewSampleInfo& info);

    /**
        The part of prepareAndInstallSample that holds sampleLock: moves the
        prepared sample in, sets the members that go with it and restarts the
        sounding notes. Hands back the previous sample, so that its storage is
        freed after the lock is released (or by a state save still encoding it).
    */
    PlayableSample::Ptr installPreparedSample (PlayableSample::Ptr prepared, const NewSampleInfo& info);

    /**
        Decodes an audio file and makes it the played sample, sounding at its
        own pitch on note 48. A file that no format opens, or whose header is
        refused, changes nothing; false then, and nothing else is reported.
    */
    bool loadSampleFile (const juce::File& file);

    /** Starts the sounding notes again on a newly installed sample; the caller holds sampleLock. */
    void restartActiveVoices();

    /** The host's tempo, clamped to 20..300 bpm; 120 without a usable one. */
    double getHostTempo() const;

    //==============================================================================
    // The state block and the sample carried inside it

    /**
        Puts the current sample into tree as embedded data when it is short
        enough, and unless samplePath names a missing file in its place.
    */
    void writeSampleToTree (juce::ValueTree& tree);

    /**
        Restores the sample a tree names: its embedded data, else the file at
        "samplePath", else "sampleRel" below baseFolder (when there is one).
        When none loads and "samplePath" names a file that is not there, that
        path is kept as samplePath while the current sample goes on playing.
    */
    void readSampleFromTree (const juce::ValueTree& tree, const juce::File& baseFolder);

    /**
        Decodes a FLAC stream held in memory and installs it under name, to be
        played rootNoteOffset semitones up; false when it does not open.
    */
    bool loadSampleFromFlacData (const juce::MemoryBlock& flacData, const juce::String& name, int rootNoteOffset = 12);

    //==============================================================================
    // The preset library: folders and order are PresetLibrary's

    static juce::File getUserPresetFolder()                 { return PresetLibrary::getUserPresetFolder(); }
    static juce::File getFactoryPresetFolder()              { return PresetLibrary::getFactoryPresetFolder(); }
    static juce::File getFactorySkinFolder()                { return PresetLibrary::getFactorySkinFolder(); }
    static juce::File getUserSkinFolder()                   { return PresetLibrary::getUserSkinFolder(); }
    static juce::Array<juce::File> getPresetList()          { return PresetLibrary::getPresetList(); }

    /**
        Sets every parameter from a preset tree (its default when the tree has
        no entry for it) without change gestures or parameter listeners, then
        tells the host once.
    */
    void applyPresetValues (const juce::ValueTree& preset);

    /** Loads a preset file: values, skin, name and sample; false, changing nothing, when it does not parse. */
    bool loadPresetFile (const juce::File& file, bool isFactoryPreset);

    /** Loads the default factory preset, else the first factory preset, else nothing. */
    void loadDefaultPreset();

    /** Loads entry index of the preset list (clamped), passing over entries that fail in direction. */
    bool loadPresetByIndex (int index, int direction);

    /** Loads the preset delta places from the current one, wrapping around the list. */
    bool stepPreset (int delta);

    //==============================================================================
    std::atomic<int> currentPresetIndex { -1 };
    juce::AudioProcessorValueTreeState valueTreeState;
    juce::MidiKeyboardState keyboardState;
    std::atomic<float> outputPeakLeft { 0.0f }, outputPeakRight { 0.0f };
    std::atomic<float> detectedPitchHz { 0.0f };
    std::atomic<bool> presetModified { false };
    // The texts below are written by state restores, preset and sample loads
    // while another thread (a host's state save, the editor) may read them.
    LockedFile presetFile;
    LockedString skinName;
    std::atomic<int> skinChangeCounter { 0 };
    std::atomic<float> guiScale { 1.0f };
    LockedString presetName { "init - load a preset or sample" };
    LockedString samplePath;

    juce::CriticalSection sampleLock;
    PlayableSample::Ptr playableSample { std::make_shared<const PlayableSample>() };   // guarded by sampleLock
    LockedString sampleName { "default" };

    // Semitones added to every played note: 12 for a loaded sample (which
    // sounds at its own pitch on note 48), 0 for the built-in one (note 60).
    std::atomic<int> rootNoteOffset { 0 };

    // Rises with every sample install; the encoding caches follow it.
    std::atomic<int> sampleVersion { 0 };

    // The sampleVersion during which samplePath names a missing file rather
    // than the sample playing; -1 for none. Any install ends it.
    std::atomic<int> missingSampleVersion { -1 };

    std::atomic<int> pendingProgram { -1 };
    std::atomic<int> pendingPresetStep { 0 };

    /** How often the message thread looks for preset requests from MIDI. */
    static constexpr int presetRequestPollMs = 20;

private:
    //==============================================================================
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /**
        Serves the preset requests MIDI left in pendingProgram and
        pendingPresetStep: the program first, then the steps. The message
        thread polls for them, since the audio thread may neither lock nor
        allocate to post a message.
    */
    void timerCallback() override;
    void servePresetRequests();

    void createDefaultSample();
    void snapSwitchParameters();
    void applyPresetValuesToLiveTree (const juce::ValueTree& preset);

    /** loadPresetByIndex on a list already scanned, so that one request walks the disk once. */
    bool loadPresetFromList (const juce::Array<juce::File>& list, int index, int direction);

    /** One block of the whole chain; while bypassed, note-ons are passed over and the output is silence. */
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages, bool bypassed);

    /**
        Merges the editor's keyboard into the block's MIDI, then renders the
        voices into mixBuffer up to each event and carries the event out. While
        bypassed, note-ons are passed over.
    */
    void renderVoicesAndEvents (juce::MidiBuffer& midiMessages, int numSamples, bool bypassed);

    /** Sets the ladder's frequency, resonance and drive from "cutoff". */
    void setCutoffFromParameter();

    /** The six switchable effects, in chain order, each through runEffect. */
    void processEffects (int numSamples, double bpm);

    /** Runs effect k of the chain on mixBuffer with its 30 ms on/off crossfade. */
    template <typename ResetAction, typename ProcessAction>
    void runEffect (int k, bool on, ResetAction&& reset, ProcessAction&& process)
    {
        EffectRunner::run (effectFades[(size_t) k], effectNeedsReset[(size_t) k], mixBuffer, dryBuffer, on,
                           std::forward<ResetAction> (reset), std::forward<ProcessAction> (process));
    }

    /**
        A stage at rest turns a silent mix into the same silence, so while
        both hold it is skipped (skip keeps whatever must move through the
        silence moving); otherwise process runs it. Whether the mix is silent
        is looked at only when a resting stage asks, once after each stage run.
    */
    template <typename Skip, typename Process>
    void skipOrProcess (bool stageAtRest, Skip&& skip, Process&& process)
    {
        if (stageAtRest && skipsRestingStages && isMixSilent())
        {
            skip();
            return;
        }

        process();
        mixSilenceKnown = false;
    }

    bool isMixSilent() noexcept;

    /** Whether effect k rests: its fade is settled and the effect itself is at rest. */
    template <typename Effect>
    bool effectRests (int k, const Effect& effect) const noexcept
    {
        return ! effectFades[(size_t) k].isSmoothing() && effect.isAtRest();
    }

    void processDoubler();
    void processDelay (double bpm);
    void processReverb (int numSamples);
    void processWobble (double bpm);
    void processSaturation();

    //==============================================================================
    // The value-tree state guards its live tree with a lock of its own only
    // inside copyState and replaceState; a preset load writes the tree
    // directly. This lock keeps a state save or restore on a host's thread
    // and a preset load on the message thread apart.
    juce::CriticalSection stateTreeLock;

    //==============================================================================
    // Each sample is encoded at most once, however often it is saved. The lock
    // keeps a host's state save and the editor's preset save, which may
    // overlap on two threads, from sharing the caches half-written.
    juce::CriticalSection sampleCacheLock;
    juce::MemoryBlock cachedFlac;
    int cachedFlacVersion = -1;
    juce::String cachedSampleText, cachedSampleName, cachedSampleRootOffset;
    int cachedTextVersion = -1;

    void setCachedSampleProperties (juce::ValueTree& tree) const;

    //==============================================================================
    RawParameters params { valueTreeState };

public:
    VoiceEngine voiceEngine { params };
    double hostSampleRate = 48000.0;
    juce::AudioBuffer<float> mixBuffer, dryBuffer;
    VoiceCountGain voiceCountGain;
    std::array<juce::SmoothedValue<float>, EffectChain::numEffects> effectFades;
    std::array<bool, EffectChain::numEffects> effectNeedsReset {};
    CutoffLadder cutoffFilter;
    DoublerEffect doubler;
    DelayEffect delay;
    StereoReverb reverb;
    WobbleEffect wobble;
    SaturationEffect saturation;
    SmashCompressor smash;
    PreampStage preamp;
    OutputLimiter outputLimiter;

    /** Resting stages are skipped; off, every stage computes every block (for comparison in tests). */
    bool skipsRestingStages = true;

private:
    bool mixSilenceKnown = false, mixSilent = false;

    // A synced delay time or wobble rate picks its division from the
    // parameter's normalised (host-side) value, not from its value in ms or Hz.
    juce::RangedAudioParameter& delayTimeParameter { *valueTreeState.getParameter (ParameterIds::dlTime) };
    juce::RangedAudioParameter& wobbleRateParameter { *valueTreeState.getParameter (ParameterIds::wbRate) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellumbraAudioProcessor)
};
