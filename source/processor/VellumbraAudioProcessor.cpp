#include "VellumbraAudioProcessor.h"

#include "sample/InfiniteLoop.h"
#include "sample/SampleFileReader.h"
#include "sample/SamplePreparation.h"
#include "effects/ReverbSettings.h"
#include "effects/Silence.h"
#include "effects/TempoSync.h"
#include "editor/VellumbraEditor.h"

VellumbraAudioProcessor::VellumbraAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, "PARAMS", createParameterLayout())
{
    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            valueTreeState.addParameterListener (withId->getParameterID(), this);

    createDefaultSample();
    loadDefaultPreset();

    // A freshly made instrument never shows as modified.
    presetModified.store (false);

    startTimer (presetRequestPollMs);
}

VellumbraAudioProcessor::~VellumbraAudioProcessor()
{
    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            valueTreeState.removeParameterListener (withId->getParameterID(), this);

    stopTimer();
}

//==============================================================================
bool VellumbraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                      : layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

juce::AudioProcessorEditor* VellumbraAudioProcessor::createEditor()
{
    return new VellumbraEditor (*this);
}

void VellumbraAudioProcessor::parameterChanged (const juce::String&, float)
{
    presetModified.store (true);
}

//==============================================================================
void VellumbraAudioProcessor::createDefaultSample()
{
    prepareAndInstallSample (SamplePreparation::createBuiltInSample(), SamplePreparation::builtInSampleRate,
                             { "default", 0, {}, false });
}

bool VellumbraAudioProcessor::loadSampleFile (const juce::File& file)
{
    auto decoded = SampleFileReader::readFile (file);

    if (! decoded.has_value())
        return false;

    SamplePreparation::repairNearSilentChannel (decoded->sample);
    return prepareAndInstallSample (std::move (decoded->sample), decoded->sampleRate,
                                    { file.getFileNameWithoutExtension(), 12, file.getFullPathName(), true });
}

bool VellumbraAudioProcessor::prepareAndInstallSample (juce::AudioBuffer<float> sample, double sampleRate,
                                                       const NewSampleInfo& info)
{
    // All of the analysis runs here, on the loader's thread, while the audio
    // thread goes on playing the previous sample.
    PlayableSample prepared;
    float pitch = 0.0f;

    try
    {
        SamplePreparation::normaliseSampleLevel (sample, sampleRate);
        pitch = SamplePreparation::detectPitch (sample, sampleRate);
        InfiniteLoop::buildInfiniteLoop (sample, sampleRate, pitch, prepared.loopBuffer, prepared.loopStart, prepared.loopLength);
    }
    catch (const std::bad_alloc&)
    {
        // A sample the machine cannot prepare is one that does not open.
        return false;
    }

    detectedPitchHz.store (pitch);

    // The start frame is a pure function of the new sample, so it is found
    // before the lock is taken: its scan grows with the sample's length, and
    // the audio thread must never wait on that.
    prepared.sampleStartOffset = SamplePreparation::findSampleStart (sample, sampleRate);
    prepared.sampleBuffer = std::move (sample);
    prepared.sourceSampleRate = sampleRate;

    // The previous sample comes back here and is freed outside the lock.
    installPreparedSample (std::make_shared<const PlayableSample> (std::move (prepared)), info);
    return true;
}

PlayableSample::Ptr VellumbraAudioProcessor::installPreparedSample (PlayableSample::Ptr sample, const NewSampleInfo& info)
{
    // What is replaced ends up here and is released after the lock.
    auto name = info.name;
    juce::String previousPath;

    {
        const juce::ScopedLock lock (sampleLock);

        std::swap (playableSample, sample);
        name = sampleName.exchange (name);

        if (info.filePath.isNotEmpty())
            previousPath = samplePath.exchange (info.filePath);

        rootNoteOffset.store (info.rootNoteOffset);
        ++sampleVersion;

        if (info.restartsVoices)
            restartActiveVoices();

        if (info.filePath.isNotEmpty())
            presetModified.store (true);
    }

    return sample;
}

//==============================================================================
void VellumbraAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    hostSampleRate = sampleRate;

    for (auto* buffer : { &mixBuffer, &dryBuffer })
        if (buffer->getNumChannels() != 2 || buffer->getNumSamples() != maximumExpectedSamplesPerBlock)
            buffer->setSize (2, maximumExpectedSamplesPerBlock);

    // The fades start settled at each effect's own switch; "All FX" is not
    // consulted here, so a difference shows as a fade in the first block.
    const RawParameter* const powerSwitches[] { &params.fdPower, &params.dlPower, &params.rvPower,
                                                &params.wbPower, &params.stPower, &params.mbOn };

    for (size_t k = 0; k < effectFades.size(); ++k)
        EffectRunner::prepare (effectFades[k], effectNeedsReset[k], isSwitchOn (powerSwitches[k]->load()), sampleRate);

    doubler.prepare (sampleRate);
    delay.prepare (sampleRate);
    reverb.setSampleRate (sampleRate);
    wobble.prepare (sampleRate);
    saturation.prepare (sampleRate);
    smash.prepare (sampleRate, maximumExpectedSamplesPerBlock);

    // The ladder and the Preamp start where the parameters are, not at their
    // construction values, so the first note after preparing sounds as any
    // other: no glide up from the ladder's 200 Hz or from the Preamp's 0.35.
    cutoffFilter.prepare (sampleRate);
    setCutoffFromParameter();
    cutoffFilter.reset();

    preamp.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    const auto amount = params.master.load() / 100.0f;
    preamp.updateTone (amount);
    preamp.lastAmount = amount;
    preamp.driveGain.setCurrentAndTargetValue (PreampStage::driveGainFor (amount));
    preamp.outputGain.setCurrentAndTargetValue (PreampStage::outputGainFor (amount));
    outputLimiter.prepare (sampleRate);

    // Under the lock: a sample loader may be restarting voices right now.
    const juce::ScopedLock lock (sampleLock);
    voiceEngine.prepare (sampleRate);
}

double VellumbraAudioProcessor::getHostTempo() const
{
    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const auto bpm = position->getBpm())
                if (std::isfinite (*bpm))
                    return juce::jlimit (20.0, 300.0, *bpm);

    return 120.0;
}

void VellumbraAudioProcessor::renderVoices (juce::AudioBuffer<float>& mix, int startSample, int numSamples)
{
    const juce::ScopedLock lock (sampleLock);
    voiceEngine.renderVoices (mix, startSample, numSamples, *playableSample, rootNoteOffset.load());
}

void VellumbraAudioProcessor::restartActiveVoices()
{
    voiceEngine.restartActiveVoices (playableSample->sampleStartOffset);
}

void VellumbraAudioProcessor::handleMidiEvent (const juce::MidiMessage& message)
{
    MidiOutcome outcome;

    {
        // The voice records are changed here and by a sample install on a
        // loader's thread (which restarts the sounding notes); taking the
        // sample lock around each event keeps either from seeing a half-changed
        // voice, and a note-on reads the start frame of the sample it will play.
        const juce::ScopedLock lock (sampleLock);
        outcome = voiceEngine.handleMidiEvent (message, playableSample->sampleStartOffset);
    }

    switch (outcome.kind)
    {
        // The message thread finds these on its next poll.
        case MidiOutcome::Kind::presetStep:
            pendingPresetStep.fetch_add (outcome.value);
            break;

        case MidiOutcome::Kind::programChange:
            pendingProgram.exchange (outcome.value);
            break;

        case MidiOutcome::Kind::noteStarted:
            wobble.restartOnset();
            break;

        case MidiOutcome::Kind::none:
            break;
    }
}

void VellumbraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    process (buffer, midiMessages, false);
}

void VellumbraAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // A note released while the host bypasses the instrument must still end,
    // and a preset chosen meanwhile must still load; nothing new starts and
    // nothing is heard. The whole chain goes on running unheard, so releases
    // and effect tails take their own time and nothing held back from before
    // the bypass bursts out when it ends.
    process (buffer, midiMessages, true);
}

void VellumbraAudioProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages, bool bypassed)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();
    const auto rate = (float) hostSampleRate;
    const auto bpm = getHostTempo();

    renderVoicesAndEvents (midiMessages, numSamples, bypassed);

    auto soundingVoices = 0;
    {
        const juce::ScopedLock lock (sampleLock);   // see handleMidiEvent
        soundingVoices = voiceEngine.countSoundingVoices();
    }

    mixSilenceKnown = false;
    skipOrProcess (soundingVoices == 0 && voiceCountGain.isAtRest (soundingVoices, rate), [] {},
                   [&] { voiceCountGain.process (mixBuffer, numSamples, soundingVoices, rate); });

    processEffects (numSamples, bpm);

    // Cutoff: a 24 dB ladder low-pass that is always in the path.
    setCutoffFromParameter();
    skipOrProcess (cutoffFilter.isAtRest(), [] {},
                   [this, numSamples] { cutoffFilter.process (mixBuffer.getWritePointer (0), mixBuffer.getWritePointer (1), numSamples); });

    preamp.setAmount (params.master.load() / 100.0f);
    skipOrProcess (preamp.isAtRest(), [] {}, [this] { preamp.process (mixBuffer); });
    skipOrProcess (outputLimiter.isAtRest(), [] {}, [this, numSamples] { outputLimiter.process (mixBuffer, numSamples); });

    if (bypassed)
    {
        outputPeakLeft.exchange (0.0f);
        outputPeakRight.exchange (0.0f);
        buffer.clear();
        return;
    }

    // A mix known to be silent needs no measuring.
    const auto silent = mixSilenceKnown && mixSilent;
    outputPeakLeft.exchange (silent ? 0.0f : mixBuffer.getMagnitude (0, 0, numSamples));
    outputPeakRight.exchange (silent ? 0.0f : mixBuffer.getMagnitude (1, 0, numSamples));

    // A mono bus gets the left mix channel alone, not a sum.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        buffer.copyFrom (channel, 0, mixBuffer, juce::jmin (channel, 1), 0, numSamples);
}

bool VellumbraAudioProcessor::isMixSilent() noexcept
{
    if (! mixSilenceKnown)
    {
        mixSilent = Silence::isSilent (mixBuffer, mixBuffer.getNumSamples());
        mixSilenceKnown = true;
    }

    return mixSilent;
}

void VellumbraAudioProcessor::renderVoicesAndEvents (juce::MidiBuffer& midiMessages, int numSamples, bool bypassed)
{
    keyboardState.processNextMidiBuffer (midiMessages, 0, numSamples, true);

    {
        const juce::ScopedLock lock (sampleLock);   // see handleMidiEvent
        voiceEngine.updateVoiceEnvelopes();
    }

    if (mixBuffer.getNumChannels() != 2 || mixBuffer.getNumSamples() != numSamples)
        mixBuffer.setSize (2, numSamples, false, false, true);

    mixBuffer.clear();

    // Voices are rendered up to each event, so every event takes effect at
    // its own sample.
    auto rendered = 0;

    for (const auto metadata : midiMessages)
    {
        const auto position = juce::jlimit (0, numSamples, metadata.samplePosition);

        if (position > rendered)
        {
            renderVoices (mixBuffer, rendered, position - rendered);
            rendered = position;
        }

        const auto message = metadata.getMessage();

        if (! (bypassed && message.isNoteOn()))
            handleMidiEvent (message);
    }

    if (rendered < numSamples)
        renderVoices (mixBuffer, rendered, numSamples - rendered);
}

void VellumbraAudioProcessor::setCutoffFromParameter()
{
    const auto cutoff = CutoffSettings::fromPercent (params.cutoff.load(), (float) hostSampleRate);
    cutoffFilter.setCutoffFrequencyHz (cutoff.frequencyHz);
    cutoffFilter.setResonance (cutoff.resonance);
    cutoffFilter.setDrive (cutoff.drive);
}

//==============================================================================
void VellumbraAudioProcessor::processEffects (int numSamples, double bpm)
{
    // While "All FX" is off the effects' own switches are not read at all.
    const auto allOn = isSwitchOn (params.allFx.load());
    const auto powered = [allOn] (const RawParameter& power) { return allOn && isSwitchOn (power.load()); };

    runEffect (EffectChain::doubler, powered (params.fdPower),
               [this] { doubler.reset(); }, [this] { processDoubler(); });
    runEffect (EffectChain::delay, powered (params.dlPower),
               [this] { delay.reset(); }, [this, bpm] { processDelay (bpm); });
    runEffect (EffectChain::reverb, powered (params.rvPower),
               [this] { reverb.reset(); }, [this, numSamples] { processReverb (numSamples); });
    runEffect (EffectChain::wobble, powered (params.wbPower),
               [this] { wobble.reset(); }, [this, bpm] { processWobble (bpm); });
    runEffect (EffectChain::saturation, powered (params.stPower),
               [this] { saturation.reset(); }, [this] { processSaturation(); });
    runEffect (EffectChain::smash, powered (params.mbOn),
               [this] { smash.reset(); }, [this]
               {
                   skipOrProcess (effectRests (EffectChain::smash, smash), [] {}, [this] { smash.process (mixBuffer); });
               });
}

void VellumbraAudioProcessor::processDoubler()
{
    doubler.setParameters (isSwitchOn (params.fdMode.load()), params.fdManual.load(), params.fdWidth.load(),
                           params.fdSpeed.load(), params.fdRegen.load(), params.fdMix.load());
    skipOrProcess (effectRests (EffectChain::doubler, doubler), [this] { doubler.skipSilence (mixBuffer.getNumSamples()); },
                   [this] { doubler.process (mixBuffer); });
}

void VellumbraAudioProcessor::processDelay (double bpm)
{
    auto timeMs = params.dlTime.load();

    if (isSwitchOn (params.dlSync.load()))
        timeMs = (float) DelayEffect::syncedTimeMs (divisionIndex (delayTimeParameter.getValue()), bpm);

    delay.setParameters (timeMs, params.dlFb.load(), params.dlMix.load());
    skipOrProcess (effectRests (EffectChain::delay, delay), [this] { delay.skipSilence (mixBuffer.getNumSamples()); },
                   [this] { delay.process (mixBuffer); });
}

void VellumbraAudioProcessor::processReverb (int numSamples)
{
    reverb.setParameters (ReverbSettings::fromParameters (params.rvSize.load(), params.rvDamp.load(),
                                                          params.rvMix.load()));
    skipOrProcess (effectRests (EffectChain::reverb, reverb), [this, numSamples] { reverb.skipSilence (numSamples); },
                   [this, numSamples] { reverb.processStereo (mixBuffer.getWritePointer (0), mixBuffer.getWritePointer (1), numSamples); });
}

void VellumbraAudioProcessor::processWobble (double bpm)
{
    auto rateHz = params.wbRate.load();

    if (isSwitchOn (params.wbSync.load()))
        rateHz = (float) WobbleEffect::syncedRateHz (divisionIndex (wobbleRateParameter.getValue()), bpm);

    wobble.setParameters (rateHz, params.wbDepth.load(), params.wbShape.load());
    skipOrProcess (effectRests (EffectChain::wobble, wobble), [this] { wobble.skipSilence (mixBuffer.getNumSamples()); },
                   [this] { wobble.process (mixBuffer); });
}

void VellumbraAudioProcessor::processSaturation()
{
    saturation.setParameters (params.stDrive.load(), params.stTone.load(), params.stMix.load());
    skipOrProcess (effectRests (EffectChain::saturation, saturation), [] {}, [this] { saturation.process (mixBuffer); });
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VellumbraAudioProcessor();
}
