// Counts every heap allocation made on the thread that runs processBlock:
// operator new is replaced here, and malloc, calloc and realloc are wrapped at
// link time (JUCE's buffers allocate through malloc directly).

#include "helpers/OfflineHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
    thread_local bool countingThisThread = false;
    thread_local long allocationsOnThisThread = 0;

    void noteAllocation() noexcept
    {
        if (countingThisThread)
            ++allocationsOnThisThread;
    }

    // Memory running out, on demand: on this thread, the allocation of at
    // least failingSize bytes whose number (counting from 1) is failingNumber fails.
    thread_local size_t failingSize = 0;
    thread_local int failingNumber = 0, largeAllocations = 0;
    thread_local bool failedOne = false;

    bool shouldFail (size_t size) noexcept
    {
        if (failingSize == 0 || size < failingSize || ++largeAllocations != failingNumber)
            return false;

        failedOne = true;
        return true;
    }

    /** Makes the large allocation of the given number fail on this thread while it lives. */
    struct FailingAllocation
    {
        FailingAllocation (size_t minimumSize, int number)
        {
            failingSize = minimumSize;
            failingNumber = number;
            largeAllocations = 0;
            failedOne = false;
        }

        ~FailingAllocation()    { failingSize = 0; }
        bool happened() const   { return failedOne; }
    };

    /** Counts the allocations made on this thread while it lives. */
    struct AllocationCounter
    {
        AllocationCounter()     { allocationsOnThisThread = 0; countingThisThread = true; }
        ~AllocationCounter()    { countingThisThread = false; }
        long count() const      { return allocationsOnThisThread; }
    };
}

extern "C"
{
    void* __real_malloc (size_t);
    void* __real_calloc (size_t, size_t);
    void* __real_realloc (void*, size_t);

    void* __wrap_malloc (size_t size)                { noteAllocation(); return shouldFail (size) ? nullptr : __real_malloc (size); }
    void* __wrap_calloc (size_t count, size_t size)  { noteAllocation(); return shouldFail (count * size) ? nullptr : __real_calloc (count, size); }
    void* __wrap_realloc (void* p, size_t size)      { noteAllocation(); return shouldFail (size) ? nullptr : __real_realloc (p, size); }
}

void* operator new (std::size_t size)
{
    noteAllocation();
    if (shouldFail (size))
        throw std::bad_alloc();
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)                                 { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { noteAllocation(); return shouldFail (size) ? nullptr : std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { noteAllocation(); return shouldFail (size) ? nullptr : std::malloc (size == 0 ? 1 : size); }
void operator delete (void* p) noexcept                                 { std::free (p); }
void operator delete[] (void* p) noexcept                               { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                    { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                  { std::free (p); }

namespace
{
    using juce::MidiMessage;

    /** Runs one block of the given length through the processor, counting its allocations. */
    long countAllocationsInBlock (VellumbraAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                  juce::MidiBuffer& midi, int numSamples, bool bypassed = false)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
        const AllocationCounter counter;

        if (bypassed)
            processor.processBlockBypassed (view, midi);
        else
            processor.processBlock (view, midi);

        return counter.count();
    }
}

TEST (RealtimeSafety, TheCounterSeesAllocations)
{
    // JUCE's own containers, as the processor would use them, must be seen.
    const AllocationCounter counter;
    juce::AudioBuffer<float> buffer (2, 64);
    juce::Array<int> array;
    array.add (1);
    juce::String text ("a string long enough to need the heap");
    EXPECT_GE (counter.count(), 3);
    EXPECT_EQ (buffer.getNumSamples() + array.size(), 65);
    EXPECT_TRUE (text.isNotEmpty());
}

TEST (RealtimeSafety, ProcessBlockAllocatesNothingAfterPrepare)
{
    OfflineHost host (48000.0, 512);
    auto& processor = host.processor;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    juce::Random random (42);

    const char* automated[] = { "attack", "decay", "sustain", "release", "glide", "tune", "pbend",
                                "master", "cutoff", "mono", "velOn", "infLoop", "allFx" };
    long allocations = 0;

    for (int block = 0; block < 2000; ++block)
    {
        midi.clear();

        // Notes, note-offs, bends, all-notes-off, bank selects, program
        // changes and preset steps at random places in the block.
        for (int e = 0; e < 4; ++e)
        {
            const auto position = random.nextInt (512);
            const auto note = 36 + random.nextInt (48);

            switch (random.nextInt (8))
            {
                case 0:  midi.addEvent (MidiMessage::noteOn (1, note, (juce::uint8) (1 + random.nextInt (127))), position); break;
                case 1:  midi.addEvent (MidiMessage::noteOff (1, note), position); break;
                case 2:  midi.addEvent (MidiMessage::pitchWheel (1, random.nextInt (16384)), position); break;
                case 3:  midi.addEvent (MidiMessage::noteOn (1, note, (juce::uint8) 100), position); break;
                case 4:  midi.addEvent (MidiMessage::programChange (1, random.nextInt (128)), position); break;
                case 5:  midi.addEvent (MidiMessage::controllerEvent (1, 116 + random.nextInt (2), 127), position); break;
                case 6:  midi.addEvent (MidiMessage::controllerEvent (1, 32 * random.nextInt (2), random.nextInt (128)), position); break;
                default: if (random.nextInt (20) == 0) midi.addEvent (MidiMessage::allNotesOff (1), position); break;
            }
        }

        // The host automates parameters between blocks, on the audio thread.
        {
            const AllocationCounter counter;
            auto* parameter = processor.valueTreeState.getParameter (automated[random.nextInt (juce::numElementsInArray (automated))]);
            parameter->setValueNotifyingHost (random.nextFloat());
            allocations += counter.count();
        }

        // Full blocks and the shorter ones hosts send at loop points; now and
        // then the host bypasses the instrument for a stretch.
        const auto length = random.nextInt (4) == 0 ? 1 + random.nextInt (512) : 512;
        const auto bypassed = (block / 50) % 4 == 3;
        allocations += countAllocationsInBlock (processor, buffer, midi, length, bypassed);

        // The message thread has its turn now and then, as it would beside a
        // real audio thread: preset requests handed over are taken, and the
        // next ones are handed over anew.
        if (block % 8 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    EXPECT_EQ (allocations, 0);
}

TEST (RealtimeSafety, NotesPlayedOnTheEditorKeyboardAllocateNothingEither)
{
    OfflineHost host (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    long allocations = 0;

    for (int block = 0; block < 200; ++block)
    {
        if (block % 10 == 0)
            host.processor.keyboardState.noteOn (1, 48 + block / 10, 0.9f);
        if (block % 10 == 5)
            host.processor.keyboardState.noteOff (1, 48 + block / 10, 0.0f);

        midi.clear();
        allocations += countAllocationsInBlock (host.processor, buffer, midi, 256);
    }

    EXPECT_EQ (allocations, 0);
}

TEST (RealtimeSafety, AllSixEffectsOnAndSwitchingAllocateNothing)
{
    // A host with a tempo, so that the synced delay and wobble follow it.
    struct TempoPlayHead  : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            return info;
        }

        double bpm = 120.0;
    };

    OfflineHost host (48000.0, 512);
    auto& processor = host.processor;
    TempoPlayHead playHead;
    processor.setPlayHead (&playHead);
    host.setParameter ("sustain", 100.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    juce::Random random (7);

    for (int note = 0; note < 16; ++note)
        midi.addEvent (MidiMessage::noteOn (1, 36 + 3 * note, (juce::uint8) 100), 0);

    const char* switches[] = { "fdPower", "dlPower", "rvPower", "wbPower", "stPower", "mbOn", "allFx",
                               "fdMode", "dlSync", "wbSync" };
    const char* controls[] = { "fdManual", "fdWidth", "fdSpeed", "fdRegen", "fdMix", "dlTime", "dlFb", "dlMix",
                               "rvSize", "rvDamp", "rvMix", "wbRate", "wbDepth", "wbShape", "stDrive", "stTone", "stMix" };
    long allocations = 0;
    int blocksWithARamp = 0;

    for (int block = 0; block < 3000; ++block)
    {
        {
            const AllocationCounter counter;

            // Every few blocks an effect (or all of them) is switched, often
            // back again before its 30 ms fade has ended.
            if (block % 5 == 0)
            {
                auto* parameter = processor.valueTreeState.getParameter (switches[random.nextInt (juce::numElementsInArray (switches))]);
                parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
            }

            auto* control = processor.valueTreeState.getParameter (controls[random.nextInt (juce::numElementsInArray (controls))]);
            control->setValueNotifyingHost (random.nextFloat());
            allocations += counter.count();
        }

        if (block % 50 == 0)
            playHead.bpm = 20.0 + random.nextDouble() * 280.0;

        if (block % 3 == 0)
            midi.addEvent (MidiMessage::noteOn (1, 36 + random.nextInt (48), (juce::uint8) 100), random.nextInt (512));

        const auto length = random.nextInt (4) == 0 ? 1 + random.nextInt (512) : 512;
        allocations += countAllocationsInBlock (processor, buffer, midi, length);
        midi.clear();

        for (const auto& fade : processor.effectFades)
            if (fade.isSmoothing())
            {
                ++blocksWithARamp;
                break;
            }
    }

    processor.setPlayHead (nullptr);
    EXPECT_EQ (allocations, 0);
    EXPECT_GT (blocksWithARamp, 500) << "the effects were ramping in a good part of the run";
}

//==============================================================================
TEST (MemoryPressure, ASampleWhoseDecodingOrPreparationRunsOutOfMemoryLeavesTheCurrentOne)
{
    // A long stereo file, whose buffers are the only allocations of a
    // megabyte or more on the loading thread: the decoded sample, the loop
    // builder's mono copy and whatever else decoding and preparation take.
    // Each of them fails in turn; the load after the last one succeeds.
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("vellumbra-memory", ".wav", false);
    {
        juce::AudioBuffer<float> tone (2, 20 * 48000);

        for (int i = 0; i < tone.getNumSamples(); ++i)
        {
            tone.setSample (0, i, 0.5f * std::sin (0.02f * (float) i));
            tone.setSample (1, i, 0.3f * std::sin (0.03f * (float) i));
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(),
                                                                             48000.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }

    OfflineHost host;
    auto& processor = host.processor;
    int failures = 0;

    for (int number = 1; number < 50; ++number)
    {
        SCOPED_TRACE (number);
        const auto version = processor.sampleVersion.load();
        const auto* frames = processor.playableSample->sampleBuffer.getReadPointer (0);
        bool failed;

        {
            const FailingAllocation failing (1 << 20, number);
            processor.loadSampleFile (file);
            failed = failing.happened();
        }

        if (! failed)
        {
            EXPECT_EQ (processor.sampleVersion.load(), version + 1);
            EXPECT_EQ (processor.playableSample->getLength(), 20 * 48000);
            break;
        }

        ++failures;
        EXPECT_EQ (processor.sampleVersion.load(), version);
        EXPECT_EQ (processor.playableSample->sampleBuffer.getReadPointer (0), frames);
        EXPECT_EQ (processor.sampleName, "default");
    }

    // At least the decoded sample and the loop builder's copy.
    EXPECT_GE (failures, 2);

    // The instrument plays on.
    const auto output = host.render (4096, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
    EXPECT_TRUE (std::isfinite (output.getMagnitude (0, 0, 4096)));
    file.deleteFile();
}
