/*
 * Tests the editor's size and timer at each zoom, repeated creation through the processor, painted
 * pixels, and what each timer tick does to the meters, tune display, animation counter, skin poll
 * and name scroll. The EditorTimer fixture pairs one processor with one editor and calls the
 * editor's timer callback directly through the test-access helper, so tests count ticks instead of
 * waiting on a real timer. Its two helpers measure the name scroll's pause phase and moving phase.
 * Tests set the scroll fields directly before ticking to reach a chosen state.
 */
#include "helpers/EditorTestAccess.h"

#include <gtest/gtest.h>

using Access = VellumbraEditorTestAccess;

namespace
{
    class EditorTimer  : public ::testing::Test
    {
    protected:
        // Declared before the editor because members are built in declaration order, and the
        // editor is constructed with a reference to this processor.
        VellumbraAudioProcessor processor;
        VellumbraEditor editor { processor };

        // Writes the atomics that the editor's timer reads as the latest output peaks.
        void setPeaks (float left, float right)
        {
            processor.outputPeakLeft.store (left);
            processor.outputPeakRight.store (right);
        }

        /** Ticks until the scroll moves off its current offset; returns the ticks it waited. */
        int ticksUntilMoving()
        {
            const auto start = Access::nameScrollOffset (editor);
            int ticks = 0;

            // The 1000-tick cap keeps a scroll that never moves from hanging the test; in that
            // case the helper returns 999.
            while (Access::nameScrollOffset (editor) == start && ticks < 1000)
            {
                Access::tick (editor);
                ++ticks;
            }

            // The last tick is the one that moved the offset, so it is left out: a 30-tick pause
            // followed by one move takes 31 ticks and returns 30.
            return ticks - 1;
        }

        /** Ticks until the scroll stops at one end; returns the moving ticks. */
        int ticksUntilPause()
        {
            int ticks = 0;

            // Stops at the first tick that sets a nonzero pause, which happens on reaching an end;
            // that tick is counted as a moving tick.
            while (Access::nameScrollPause (editor) == 0 && ticks < 1000)
            {
                Access::tick (editor);
                ++ticks;
            }

            return ticks;
        }
    };
}

//==============================================================================
TEST (Editor, OpensAtTheDesignSizeTimesTheZoom)
{
    // 700 by 540 is the size at zoom 1, and each row scales both sides, so 0.5 gives 350 by 270.
    const struct { float guiScale; int width, height; } cases[] = {
        { 0.5f, 350, 270 }, { 1.0f, 700, 540 }, { 2.0f, 1400, 1080 }, { 3.0f, 2100, 1620 },
    };

    VellumbraAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.guiScale);
        // Stored before the editor is constructed, because the size is checked straight after
        // construction.
        processor.guiScale.store (c.guiScale);
        VellumbraEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.height);
        EXPECT_TRUE (Access::timerRuns (editor));
        // An interval of 33 ms gives about 30 ticks per second.
        EXPECT_EQ (Access::timerInterval (editor), 33);
    }
}

TEST (Editor, CreateEditorGivesTheInstrumentsOwnEditorAgainAndAgain)
{
    // As a host does when the window is opened and closed many times; the
    // sanitizer build checks that nothing is left behind.
    VellumbraAudioProcessor processor;

    // Each round also checks that the processor reports the editor as active while it lives, and
    // reports none once it is destroyed.
    for (int i = 0; i < 50; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto* ours = dynamic_cast<VellumbraEditor*> (editor.get());
        ASSERT_NE (ours, nullptr);
        EXPECT_EQ (processor.getActiveEditor(), editor.get());

        // A few ticks and a snapshot exercise the timer and paint paths before the editor is
        // destroyed.
        Access::tick (*ours, 3);
        const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_TRUE (snapshot.isValid());

        editor.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }
}

TEST (Editor, PaintShowsTheArtworkAtTheZoom)
{
    VellumbraAudioProcessor processor;
    processor.guiScale.store (2.0f);
    VellumbraEditor editor (processor);

    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds());
    ASSERT_EQ (snapshot.getWidth(), 1400);

    // A white key of the drawn keyboard: design (30, 490), doubled.
    const auto key = snapshot.getPixelAt (60, 980);
    EXPECT_GE (key.getRed() + key.getGreen() + key.getBlue(), 321);

    // The panel around it is dark.
    const auto chassis = snapshot.getPixelAt (2, 2);
    EXPECT_LT (chassis.getRed() + chassis.getGreen() + chassis.getBlue(), 90);
}

//==============================================================================
TEST_F (EditorTimer, MetersJumpToAPeakAndDecayByAFactorPerTick)
{
    // The first tick makes each meter jump straight to its stored peak.
    setPeaks (1.0f, 0.5f);
    Access::tick (editor);
    EXPECT_FLOAT_EQ (Access::meterLeft (editor), 1.0f);
    EXPECT_FLOAT_EQ (Access::meterRight (editor), 0.5f);

    setPeaks (0.0f, 0.0f);
    // With a factor of 0.85 per tick, the level after n ticks is 0.85^n: 10 ticks give 0.19687, 28
    // give 0.010562 and 29 give 0.0089774, which is the first value below 0.01.
    const struct { int ticks; float level; } decay[] = { { 1, 0.85f }, { 10, 0.19687f }, { 28, 0.010562f }, { 29, 0.0089774f } };
    int ticked = 0;

    for (const auto& step : decay)
    {
        // Ticks only the difference from the previous step, so the step counts are totals.
        Access::tick (editor, step.ticks - ticked);
        ticked = step.ticks;
        // The tolerance is 0.1 % of the expected level; the right channel started at 0.5, so it
        // expects half the left level.
        EXPECT_NEAR (Access::meterLeft (editor), step.level, step.level * 1.0e-3f) << step.ticks << " ticks";
        EXPECT_NEAR (Access::meterRight (editor), step.level * 0.5f, step.level * 1.0e-3f) << step.ticks << " ticks";
    }

    EXPECT_LT (Access::meterLeft (editor), 0.01f);   // below the meter's floor after 29 ticks
}

TEST_F (EditorTimer, AQuieterPeakDoesNotLowerTheMeter)
{
    setPeaks (0.8f, 0.8f);
    Access::tick (editor);
    setPeaks (0.5f, 0.7f);
    Access::tick (editor);
    // Each meter takes the larger of the new peak and its decayed level: on the left, 0.8 × 0.85 =
    // 0.68 beats 0.5; on the right, 0.7 beats 0.68.
    EXPECT_FLOAT_EQ (Access::meterLeft (editor), 0.8f * 0.85f);
    EXPECT_FLOAT_EQ (Access::meterRight (editor), 0.7f);
}

TEST_F (EditorTimer, TuneDisplayCountsDownToZeroAndStays)
{
    Access::tuneDisplayTicks (editor) = 45;
    // The display counts down by one per tick, so 45 − 44 = 1, then 0, and it never goes below
    // zero.
    Access::tick (editor, 44);
    EXPECT_EQ (Access::tuneDisplayTicks (editor), 1);
    Access::tick (editor);
    EXPECT_EQ (Access::tuneDisplayTicks (editor), 0);
    Access::tick (editor, 10);
    EXPECT_EQ (Access::tuneDisplayTicks (editor), 0);
}

TEST_F (EditorTimer, EveryTickAdvancesTheAnimation)
{
    const auto start = Access::animationTick (editor);
    Access::tick (editor, 7);
    EXPECT_EQ (Access::animationTick (editor), start + 7);
}

TEST_F (EditorTimer, SkinPollFollowsTheProcessorsCounter)
{
    // A fresh editor starts in step with the processor's counter.
    EXPECT_EQ (Access::seenSkinChangeCount (editor), processor.skinChangeCounter.load());

    processor.skinChangeCounter += 3;   // a preset or state loaded without the editor
    // A single tick catches up, however many changes were counted.
    Access::tick (editor);
    EXPECT_EQ (Access::seenSkinChangeCount (editor), processor.skinChangeCounter.load());
}

TEST_F (EditorTimer, ANameThatFitsNeverScrolls)
{
    // nameScrollMax is left at the editor's own value here, so the name counts as fitting.
    Access::nameScrollDirection (editor) = -1;
    Access::nameScrollOffset (editor) = 4.0f;
    Access::tick (editor);   // a fitting name resets at once, pause or not
    EXPECT_EQ (Access::nameScrollOffset (editor), 0.0f);
    EXPECT_EQ (Access::nameScrollDirection (editor), 1);

    Access::tick (editor, 500);
    EXPECT_EQ (Access::nameScrollOffset (editor), 0.0f);
    EXPECT_EQ (Access::nameScrollPause (editor), 30);   // the pause is left alone
}

TEST_F (EditorTimer, ALongNameWaitsScrollsToItsEndWaitsAndReturns)
{
    Access::nameScrollMax (editor) = 10.0f;

    // Two cycles check that the scroll repeats after returning to the start.
    for (int cycle = 0; cycle < 2; ++cycle)
    {
        SCOPED_TRACE (cycle);
        // The scroll pauses for 30 ticks and then moves 0.5 per tick, so it reaches the end of 10
        // after 20 moving ticks.
        EXPECT_EQ (ticksUntilMoving(), 30);
        EXPECT_EQ (ticksUntilPause(), 19);   // the first moving tick was taken above: 20 in all
        EXPECT_EQ (Access::nameScrollOffset (editor), 10.0f);
        EXPECT_EQ (Access::nameScrollDirection (editor), -1);

        EXPECT_EQ (ticksUntilMoving(), 30);
        EXPECT_EQ (ticksUntilPause(), 19);
        EXPECT_EQ (Access::nameScrollOffset (editor), 0.0f);
        EXPECT_EQ (Access::nameScrollDirection (editor), 1);
    }
}

TEST_F (EditorTimer, AShorterNameTurnsTheScrollAtItsNewEnd)
{
    Access::nameScrollMax (editor) = 10.0f;
    // With the pause cleared, movement starts on the first tick, and 16 ticks at 0.5 reach 8.
    Access::nameScrollPause (editor) = 0;
    Access::tick (editor, 16);
    ASSERT_EQ (Access::nameScrollOffset (editor), 8.0f);

    Access::nameScrollMax (editor) = 3.0f;
    // The new end of 3 lies below the offset of 8, so this tick clamps to 3, reverses the
    // direction and starts the 30-tick pause.
    Access::tick (editor);
    EXPECT_EQ (Access::nameScrollOffset (editor), 3.0f);
    EXPECT_EQ (Access::nameScrollDirection (editor), -1);
    EXPECT_EQ (Access::nameScrollPause (editor), 30);
}

TEST_F (EditorTimer, ResetNameScrollRestartsFromTheStartWithAPause)
{
    Access::nameScrollMax (editor) = 10.0f;
    Access::nameScrollPause (editor) = 0;
    Access::nameScrollDirection (editor) = -1;
    Access::nameScrollOffset (editor) = 6.0f;

    // Starts from a mid-scroll state with no pause, so each field that the reset touches shows a
    // change.
    editor.resetNameScroll();
    EXPECT_EQ (Access::nameScrollOffset (editor), 0.0f);
    EXPECT_EQ (Access::nameScrollPause (editor), 30);
    EXPECT_EQ (Access::nameScrollDirection (editor), -1);   // left as it was
}
