// libFuzzer target for everything the instrument reads from outside: state
// blocks, preset files, embedded FLAC streams and the base-64 text around them,
// and sample files (WAV, AIFF, FLAC, Ogg Vorbis and MP3, read from memory).
// The first byte of an input picks the reader, the rest is handed to it; after
// each input the instrument renders one block with a note, so that whatever a
// reader let through is also played.
//
// First bytes below 0x80 go to the state and preset readers, the others to
// the sample-file readers. VELLUMBRA_FUZZ_READERS=state or =samples keeps a
// run to one of the two, so that a bounded run can share its time between them.

#include "processor/VellumbraAudioProcessor.h"
#include "processor/presets/PlatformFolders.h"
#include "processor/sample/SampleFileReader.h"
#include "processor/sample/SamplePreparation.h"

#include <cstdlib>

namespace
{
    struct Instrument
    {
        Instrument()
        {
            // Preset and skin folders of its own, never the machine's.
            const auto folders = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                     .getNonexistentChildFile ("vellumbra-fuzz", {}, false);
            setenv (PlatformFolders::documentsOverrideVariable, folders.getChildFile ("documents").getFullPathName().toRawUTF8(), 1);
            setenv (PlatformFolders::commonDataOverrideVariable, folders.getChildFile ("common").getFullPathName().toRawUTF8(), 1);
            presetFile = folders.getChildFile ("documents/Vellumbra Presets/fuzz.vlmp");
            presetFile.create();

            processor = std::make_unique<VellumbraAudioProcessor>();
            processor->prepareToPlay (48000.0, blockSize);
        }

        ~Instrument()
        {
            processor.reset();
            presetFile.getParentDirectory().getParentDirectory().getParentDirectory().deleteRecursively();
        }

        void play()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), blockSize / 2);
            processor->processBlock (buffer, midi);
        }

        static constexpr int blockSize = 256;

        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        juce::File presetFile;
        std::unique_ptr<VellumbraAudioProcessor> processor;
    };

    Instrument& getInstrument()
    {
        static Instrument instrument;
        return instrument;
    }

    enum class Readers { all, state, samples };

    Readers readersToFuzz()
    {
        static const auto readers = []
        {
            const juce::String chosen (std::getenv ("VELLUMBRA_FUZZ_READERS"));
            return chosen == "state" ? Readers::state : chosen == "samples" ? Readers::samples : Readers::all;
        }();

        return readers;
    }

    /**
        A sample file held in memory, decoded and installed to be played. The
        pitch and loop analyses are left out: they take most of the time of an
        input, and the embedded samples of the state readers already take them
        through whatever audio a reader lets pass.
    */
    void loadSampleFile (VellumbraAudioProcessor& processor, int format, const uint8_t* data, size_t size)
    {
        const char* const extensions[] { ".wav", ".aif", ".flac", ".ogg", ".mp3" };
        auto decoded = SampleFileReader::readMemory (data, size, extensions[format % 5]);

        if (! decoded.has_value())
            return;

        SamplePreparation::repairNearSilentChannel (decoded->sample);
        SamplePreparation::normaliseSampleLevel (decoded->sample, decoded->sampleRate);

        PlayableSample playable;
        playable.sampleStartOffset = SamplePreparation::findSampleStart (decoded->sample, decoded->sampleRate);
        playable.sampleBuffer = std::move (decoded->sample);
        playable.sourceSampleRate = decoded->sampleRate;
        processor.installPreparedSample (std::make_shared<const PlayableSample> (std::move (playable)), { "fuzz", 12, {}, true });
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1 || size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& instrument = getInstrument();
    auto& processor = *instrument.processor;
    const auto* body = data + 1;
    const auto bodySize = size - 1;

    const auto isSampleFile = data[0] >= 0x80;

    if ((isSampleFile && readersToFuzz() == Readers::state) || (! isSampleFile && readersToFuzz() == Readers::samples))
        return 0;

    if (isSampleFile)
    {
        loadSampleFile (processor, data[0] - 0x80, body, bodySize);
        instrument.play();
        return 0;
    }

    switch (data[0] % 4)
    {
        case 0:
            processor.setStateInformation (body, (int) bodySize);
            break;

        case 1:
            instrument.presetFile.replaceWithData (body, bodySize);
            processor.loadPresetFile (instrument.presetFile, false);
            break;

        case 2:
            processor.loadSampleFromFlacData (juce::MemoryBlock (body, bodySize), "fuzz");
            break;

        default:
        {
            // Base-64 text in both its enciphered and its plain form; text
            // that reaches the tree is valid UTF-8, since the parser checks it.
            if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (body), (int) bodySize))
                return 0;

            juce::ValueTree tree ("PARAMS");
            const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (body), (int) bodySize);
            tree.setProperty ((data[0] & 4) != 0 ? "sampleDataEnc" : "sampleData", text, nullptr);
            processor.readSampleFromTree (tree, {});
            break;
        }
    }

    instrument.play();
    return 0;
}
