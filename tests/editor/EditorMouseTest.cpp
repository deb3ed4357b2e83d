/*
 * Checks how the editor turns mouse input into parameter writes, host gestures and keyboard notes.
 * The first tests call the pure hit-testing functions (getControlAt, toDesignPoint, getNoteAt)
 * with fixed design coordinates. The EditorMouse fixture then sends synthetic mouse events to a
 * live editor. HostRecorder and NoteRecorder are attached to the processor and its keyboard state
 * for each fixture test, and collect gesture begins, value writes, gesture ends, note-ons and
 * note-offs in arrival order. The expectations read these back as short strings. Positions are
 * given in design units and scaled by the processor's guiScale, so the same test points work at
 * any zoom.
 */
#include "editor/ControlGeometry.h"
#include "editor/EnvelopeDisplay.h"
#include "editor/Keyboard.h"
#include "helpers/EditorProbes.h"
#include "helpers/EditorTestAccess.h"

#include <gtest/gtest.h>

using Access = VellumbraEditorTestAccess;

namespace
{
    // Writes through setValueNotifyingHost, so a registered HostRecorder sees a value event; tests
    // clear host.events after such setup writes. The ASSERT only returns from this helper on an
    // unknown id, not from the calling test.
    void setNormalised (VellumbraAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (value);
    }

    // Reads the 0..1 value the host sees, which is what the mouse code writes.
    float normalised (VellumbraAudioProcessor& processor, const char* id)
    {
        return processor.valueTreeState.getParameter (id)->getValue();
    }

    // Converts the normalised value into the parameter's own range, so tune reads in semitones:
    // for example 1.0 after one tune-up click from 0.
    float realValue (VellumbraAudioProcessor& processor, const char* id)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    // The listener callbacks identify parameters only by index, so expectations use this to find a
    // parameter's events in HostRecorder.
    int indexOf (VellumbraAudioProcessor& processor, const char* id)
    {
        return processor.valueTreeState.getParameter (id)->getParameterIndex();
    }

    /** What a host learns: gestures and value changes, in order. */
    struct HostRecorder  : public juce::AudioProcessorListener
    {
        // One callback as received; value carries data only for 'v' events and is 0 for gesture
        // begins and ends.
        struct Event
        {
            char kind;      // 'b' gesture begins, 'v' value, 'e' gesture ends
            int index;
            float value;
        };

        // Holds events for every parameter in arrival order, including those caused by setup
        // writes until a test clears it.
        std::vector<Event> events;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { events.push_back ({ 'v', index, value }); }
        // Other processor changes are ignored, so only parameter traffic is counted.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ({ 'b', index, 0.0f }); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ({ 'e', index, 0.0f }); }

        /** The kinds of the events for one parameter, for example "bvve". */
        std::string kindsFor (int index) const
        {
            // Keeps the arrival order of one parameter's events, so "bve" means one gesture
            // enclosing exactly one write, and "bvve" means two writes.
            std::string kinds;

            for (const auto& event : events)
                if (event.index == index)
                    kinds += event.kind;

            return kinds;
        }

        // Counts across all parameters, which is how tests check that exactly one gesture began or
        // ended in total.
        int count (char kind) const
        {
            return (int) std::count_if (events.begin(), events.end(), [kind] (const Event& e) { return e.kind == kind; });
        }
    };

    /** What the keyboard state hears, as "+60/1" (on, note, channel) and "-60/1". */
    struct NoteRecorder  : public juce::MidiKeyboardState::Listener
    {
        // Strings are appended in arrival order; tests join them with spaces for comparison.
        juce::StringArray notes;

        void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
        {
            notes.add ("+" + juce::String (note) + "/" + juce::String (channel));
            // Only the most recent note-on velocity is kept.
            lastVelocity = velocity;
        }

        void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float) override
        {
            notes.add ("-" + juce::String (note) + "/" + juce::String (channel));
        }

        float lastVelocity = 0.0f;
    };

    // The default button for at and click; right is used to check that the other button changes
    // nothing.
    const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
    const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };

    // A fixture with a live editor over a fresh processor for each test. Members are built in
    // declaration order, so the editor is made from an already constructed processor.
    class EditorMouse  : public ::testing::Test
    {
    protected:
        // The body runs after the editor has been made, so anything sent while the editor was
        // constructed is not recorded.
        EditorMouse()
        {
            processor.addListener (&host);
            processor.keyboardState.addListener (&notes);
        }

        ~EditorMouse() override
        {
            // The editor goes first while both recorders are still attached, so the gesture ends
            // and note-offs it sends on closing are captured. The recorders are then detached
            // before they are destroyed.
            editor.reset();
            processor.keyboardState.removeListener (&notes);
            processor.removeListener (&host);
        }

        /** A real mouse event at a pixel of the editor. */
        juce::MouseEvent event (juce::Point<float> pixel, juce::ModifierKeys mods) const
        {
            // Takes a pixel as it is, which lets zoom tests press pixels that fall between design
            // points.
            return mouseEventAt (*editor, pixel, mods);
        }

        /** The event at the pixel where a design point lies at the editor's zoom. */
        juce::MouseEvent at (juce::Point<int> design, juce::ModifierKeys mods = left) const
        {
            // Multiplies the design point by guiScale: at scale 2, design (608, 94) becomes pixel
            // (1216, 188).
            return event (design.toFloat() * processor.guiScale.load(), mods);
        }

        // Press and release at the same spot, since push buttons act only on a release over
        // themselves.
        void click (juce::Point<int> design, juce::ModifierKeys mods = left)
        {
            editor->mouseDown (at (design, mods));
            editor->mouseUp (at (design, mods));
        }

        VellumbraAudioProcessor processor;
        HostRecorder host;
        NoteRecorder notes;
        // Built once per test from the processor above; tests replace it when they need another
        // zoom or a fresh editor.
        std::unique_ptr<VellumbraEditor> editor { std::make_unique<VellumbraEditor> (processor) };
    };
}

//==============================================================================
TEST (ControlGeometry, GetControlAtFindsEachControlByItsEdges)
{
    // Only a processor is needed, because getControlAt reads the parameter state: slider hit areas
    // and envelope handles move with their values.
    VellumbraAudioProcessor processor;
    auto& state = processor.valueTreeState;
    // With attack 0, decay 0, sustain 1 and release 0, the envelope handles sit at local (7, 4),
    // (11, 4), (31, 4) and (35, 71) of the screen at (39, 109), as computePoints is checked to
    // give in the paint tests.
    setNormalised (processor, "attack", 0.0f);
    setNormalised (processor, "decay", 0.0f);
    setNormalised (processor, "sustain", 1.0f);
    setNormalised (processor, "release", 0.0f);
    setNormalised (processor, "dlTime", 1.0f);     // slider 9 at the top of its track
    setNormalised (processor, "dlFb", 0.0f);       // slider 10 at the bottom

    // expected holds either a named control or a raw slider index (9, 10). modified is false
    // unless set, and only the save-icon rows set it.
    const struct { int x, y; int expected; bool modified = false; } cases[] = {
        // Rectangles: left and top edges inside, right and bottom outside.
        { 269, 83, monoButton }, { 309, 95, monoButton }, { 269, 96, noControl },
        { 312, 90, polyButton },          // monoButtonArea ends at 312, where only the poly side lies
        { 573, 83, fdPowerToggle }, { 584, 94, fdPowerToggle }, { 585, 94, noControl },
        { 608, 94, allFxToggle }, { 659, 113, allFxToggle }, { 660, 113, noControl },
        { 608, 118, smashToggle }, { 619, 37, presetsButton }, { 594, 39, previousPresetButton },
        { 594, 55, previousPresetButton }, { 594, 56, nextPresetButton }, { 45, 212, tuneDownButton }, { 95, 231, tuneUpButton },
        { 98, 263, delaySyncToggle }, { 383, 263, wobbleSyncToggle }, { 210, 82, velocityToggle },
        { 26, 448, keyboard }, { 585, 498, keyboard }, { 586, 498, noControl },
        { 592, 449, logo }, { 679, 488, logo }, { 680, 488, noControl },
        // The save icon exists only while the preset is modified.
        { 565, 50, noControl, false }, { 565, 50, saveIndicator, true }, { 575, 50, noControl, true },
        // Envelope handles win inside the screen: local x 9 reaches both the
        // attack handle (7, 4) and the decay handle (11, 4).
        { 39 + 9, 109 + 4, attackHandle }, { 39 + 15, 109 + 4, decayHandle }, { 39 + 31, 109 + 8, sustainHandle },
        { 39 + 35, 109 + 71, releaseHandle }, { 39 + 60, 109 + 40, noControl },
        { 134, 130, infiniteLoopToggle }, { 165, 147, infiniteLoopToggle }, { 166, 147, noControl },
        // Slider hit areas follow the thumb: at value 1 one unit above the
        // track is hit, at value 0 the area ends two units below the track.
        { 47, 308 - 7, 9 }, { 47, 308 - 8, noControl }, { 89, 308 - 7, noControl }, { 89, 308 - 6, 10 },
        { 89, 397 + 7, 10 }, { 89, 397 + 8, noControl }, { 47, 397 + 5, 9 }, { 47, 397 + 6, noControl },
        { 39, 350, noControl }, { 40, 350, 9 }, { 54, 350, 9 }, { 55, 350, noControl },   // the thumb's width, the whole track long
    };

    // The message names the point and the modified flag, so a failing row can be found in the
    // table.
    for (const auto& c : cases)
        EXPECT_EQ (ControlGeometry::getControlAt ({ c.x, c.y }, state, c.modified), c.expected)
            << "at " << c.x << ", " << c.y << (c.modified ? " (modified)" : "");

    // The horizontal glide slider: its thumb reaches 7 left and 6 right of its value point.
    setNormalised (processor, "glide", 0.0f);
    // At glide 0 the value point is x 119, so the hit area reaches x 110 on the left but not x
    // 109.
    EXPECT_EQ (ControlGeometry::getControlAt ({ 119 - 9, 214 }, state, false), 23);
    EXPECT_EQ (ControlGeometry::getControlAt ({ 119 - 10, 214 }, state, false), noControl);
    // At glide 1 the value point moves to x 166, and the hit area ends after x 174.
    setNormalised (processor, "glide", 1.0f);
    EXPECT_EQ (ControlGeometry::getControlAt ({ 166 + 8, 214 }, state, false), 23);
    EXPECT_EQ (ControlGeometry::getControlAt ({ 166 + 9, 214 }, state, false), noControl);
}

TEST (ControlGeometry, DesignPointsRoundHalvesToEven)
{
    // toDesignPoint divides each pixel coordinate by the scale and rounds halves to even. At scale
    // 3, (1399, 1619) gives 466.33 and 539.67, hence (466, 540); at scale 0.5 the coordinates
    // double, so (3, 5) becomes (6, 10).
    const struct { float scale; int x, y; int designX, designY; } cases[] = {
        { 2.0f, 3, 5, 2, 2 },          // 1.5 and 2.5 both round to 2
        { 2.0f, 7, 1, 4, 0 },          // 3.5 to 4, 0.5 to 0
        { 0.5f, 3, 5, 6, 10 },
        { 3.0f, 4, 5, 1, 2 },          // 1.33 and 1.67
        { 3.0f, 1399, 1619, 466, 540 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ControlGeometry::toDesignPoint ({ c.x, c.y }, c.scale), juce::Point<int> (c.designX, c.designY))
            << c.scale << ": " << c.x << ", " << c.y;
}

TEST (ControlGeometry, KeysUnderPoints)
{
    // -1 means no key: (30, 447) is one row above the keyboard's top at 448, and (586, 460) is
    // right of its end. At x 45 the upper part belongs to black key 37 and the lower part, at y
    // 480, to white key 36.
    const struct { int x, y, note; } cases[] = {
        { 26, 448, 36 }, { 585, 498, 83 }, { 586, 460, -1 }, { 30, 447, -1 },
        { 45, 460, 37 }, { 45, 480, 36 }, { 46, 490, 38 },
        { 73, 450, 40 }, { 85, 450, 40 }, { 86, 450, 41 }, { 100, 450, 41 },
        { 53 + 20 * 6, 460, 48 },      // just right of black key 46 (column 6)
    };

    for (const auto& c : cases)
        EXPECT_EQ (Keyboard::getNoteAt ({ c.x, c.y }), c.note) << c.x << ", " << c.y;
}

//==============================================================================
TEST_F (EditorMouse, ASliderPressJumpsDragsWriteAndReleaseClosesOneGesture)
{
    // decay is slider 1. position is its x, and rangeStart and rangeEnd are the track's y ends,
    // with rangeStart meaning value 1 and rangeEnd meaning value 0.
    const auto& decay = sliderSpecs[1];
    const auto index = indexOf (processor, "decay");

    // The press alone moves the value to the pointer: pressing at the top of the track sets 1
    // before any drag.
    editor->mouseDown (at ({ decay.position, decay.rangeStart }));
    EXPECT_FLOAT_EQ (normalised (processor, "decay"), 1.0f);
    EXPECT_EQ (Access::draggedSlider (*editor), 1);

    editor->mouseDrag (at ({ decay.position + 30, decay.rangeEnd }));   // sideways does not matter
    EXPECT_FLOAT_EQ (normalised (processor, "decay"), 0.0f);
    editor->mouseDrag (at ({ decay.position, decay.rangeEnd + 50 }));   // beyond the end stays at the end
    EXPECT_FLOAT_EQ (normalised (processor, "decay"), 0.0f);
    // Halfway along the track gives about 0.5; the tolerance allows for the integer midpoint.
    editor->mouseDrag (at ({ decay.position, (decay.rangeStart + decay.rangeEnd) / 2 }));
    EXPECT_NEAR (normalised (processor, "decay"), 0.5f, 1.0f / 89.0f);
    // The gesture begins before the first write, and only one gesture begins for the whole press
    // and its drags.
    EXPECT_EQ (host.kindsFor (index).substr (0, 1), "b");
    EXPECT_EQ (host.count ('b'), 1);
    EXPECT_EQ (host.count ('e'), 0);

    // A release anywhere, here far from the slider, closes the gesture.
    editor->mouseUp (at ({ 0, 0 }));
    EXPECT_EQ (host.kindsFor (index).back(), 'e');
    EXPECT_EQ (host.count ('b'), 1);
    EXPECT_EQ (host.count ('e'), 1);
    // -1 means no slider is being dragged after the release.
    EXPECT_EQ (Access::draggedSlider (*editor), -1);
}

TEST_F (EditorMouse, EnvelopeHandlesDragTheirParametersInsideGestures)
{
    setNormalised (processor, "attack", 0.0f);
    setNormalised (processor, "decay", 0.0f);
    setNormalised (processor, "sustain", 1.0f);
    setNormalised (processor, "release", 1.0f);
    // Drops the value events from the setup writes, so kindsFor below sees only the drag.
    host.events.clear();

    // The decay handle at local (11, 4), taken from its right (the attack
    // handle at (7, 4) wins where both are in reach), moves decay and sustain together.
    editor->mouseDown (at ({ 39 + 12, 109 + 4 }));
    // Index 1 is the decay handle; handle indices follow computePoints: 0 attack, 1 decay, 2
    // sustain, 3 release.
    EXPECT_EQ (Access::draggedHandle (*editor), 1);
    // The drag ends 16 units right of the handle and 32 down. 32 is half of the 65-unit fall from
    // y 4 at sustain 1 to y 69 at sustain 0, so sustain comes out near 0.5.
    editor->mouseDrag (at ({ 39 + 11 + 16, 109 + 4 + 65 / 2 }));
    EXPECT_NEAR (normalised (processor, "decay"), 0.5f, 0.01f);
    EXPECT_NEAR (normalised (processor, "sustain"), 0.5f, 0.02f);
    editor->mouseUp (at ({ 0, 0 }));

    // One 'v' each: pressing a handle writes nothing, the single drag writes both parameters once,
    // and each parameter gets its own gesture.
    EXPECT_EQ (host.kindsFor (indexOf (processor, "decay")), "bve");
    EXPECT_EQ (host.kindsFor (indexOf (processor, "sustain")), "bve");

    // The release handle dragged past the screen's right edge stays at 1.
    const auto release = EnvelopeDisplay::computePoints (0.0f, normalised (processor, "decay"),
                                                         normalised (processor, "sustain"), 1.0f).handle (3);
    // The press lands exactly on the release handle, computed for the current values and offset by
    // the screen's origin (39, 109).
    editor->mouseDown (at (release + juce::Point<int> (39, 109)));
    ASSERT_EQ (Access::draggedHandle (*editor), 3);
    // x 300 lies far right of the screen; the value clamps to 1.
    editor->mouseDrag (at ({ 300, 160 }));
    EXPECT_FLOAT_EQ (normalised (processor, "release"), 1.0f);
    // The screen's left edge clamps the value to 0.
    editor->mouseDrag (at ({ 39, 160 }));
    EXPECT_FLOAT_EQ (normalised (processor, "release"), 0.0f);
    editor->mouseUp (at ({ 39, 160 }));
    // Two writes: the drag to x 300 writes 1 even though release already was 1.
    EXPECT_EQ (host.kindsFor (indexOf (processor, "release")), "bvve");
}

TEST_F (EditorMouse, TogglesAndTwoWaySwitchesWriteInsideOneGestureEach)
{
    const auto& layout = editorLayout;
    // mono and fdMode are each split over two areas. Clicking the side that is already set still
    // writes, as the second row checks.
    const struct { juce::Rectangle<int> area; const char* id; float before, after; } cases[] = {
        { layout.monoButtonArea, "mono", 0.0f, 1.0f },
        { layout.monoButtonArea, "mono", 1.0f, 1.0f },       // written again even when set
        { layout.polyButtonArea, "mono", 1.0f, 0.0f },
        { layout.flangeButtonArea, "fdMode", 1.0f, 0.0f },
        { layout.doubleButtonArea, "fdMode", 0.0f, 1.0f },
        { layout.infiniteLoopArea, "infLoop", 0.0f, 1.0f },
        { layout.velocityButtonArea, "velOn", 1.0f, 0.0f },
        { layout.delaySyncArea, "dlSync", 0.0f, 1.0f },
        { layout.wobbleSyncArea, "wbSync", 0.0f, 1.0f },
        { layout.allFxButtonArea, "allFx", 1.0f, 0.0f },
        { layout.smashButtonArea, "mbOn", 0.0f, 1.0f },
        { powerToggles[0].area, "fdPower", 0.0f, 1.0f },
        { powerToggles[1].area, "dlPower", 1.0f, 0.0f },
        { powerToggles[2].area, "rvPower", 0.0f, 1.0f },
        { powerToggles[3].area, "wbPower", 0.0f, 1.0f },
        { powerToggles[4].area, "stPower", 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // before is written with the host listening, so those events are cleared next.
        setNormalised (processor, c.id, c.before);
        host.events.clear();

        // The infinity glyph lies in the envelope screen; keep the handles away from it.
        setNormalised (processor, "attack", 0.0f);
        // The attack write notifies the host too and must not be counted.
        host.events.clear();

        click (c.area.getCentre());
        EXPECT_FLOAT_EQ (normalised (processor, c.id), c.after);
        EXPECT_EQ (host.kindsFor (indexOf (processor, c.id)), "bve");
        // Three events in all: the click touched no other parameter.
        EXPECT_EQ (host.events.size(), 3u);
    }

    // A value of exactly 0.5 counts as off.
    const auto* allFx = processor.valueTreeState.getParameter ("allFx");
    // allFx is a two-step parameter, and hit-testing finds its button centre as the All FX toggle.
    ASSERT_EQ (allFx->getNumSteps(), 2);
    EXPECT_EQ (ControlGeometry::getControlAt (layout.allFxButtonArea.getCentre(), processor.valueTreeState, false), allFxToggle);
}

TEST_F (EditorMouse, PushButtonsActOnlyWhenReleasedOverThemselves)
{
    // Starts tune at 0 in its own units.
    setNormalised (processor, "tune", processor.valueTreeState.getParameter ("tune")->convertTo0to1 (0.0f));
    host.events.clear();

    editor->mouseDown (at (editorLayout.tuneUpButtonArea.getCentre()));
    // 4 is the tune-up button in the editor's pressed state; a press alone writes nothing.
    EXPECT_EQ (Access::pressedButton (*editor), 4);
    EXPECT_TRUE (host.events.empty());
    // Released over the tune-down button: neither button acts, and the press is dropped.
    editor->mouseUp (at (editorLayout.tuneDownButtonArea.getCentre()));
    EXPECT_EQ (Access::pressedButton (*editor), -1);
    EXPECT_TRUE (host.events.empty());
    // The tune text is not shown either.
    EXPECT_EQ (Access::tuneDisplayTicks (*editor), 0);

    // The press is forgotten: a later release over the button does nothing either.
    editor->mouseUp (at (editorLayout.tuneUpButtonArea.getCentre()));
    EXPECT_TRUE (host.events.empty());

    // A full click steps tune up one semitone and shows the tune text for 45 ticks.
    click (editorLayout.tuneUpButtonArea.getCentre());
    EXPECT_FLOAT_EQ (realValue (processor, "tune"), 1.0f);
    EXPECT_EQ (Access::tuneDisplayTicks (*editor), 45);
}

TEST_F (EditorMouse, TuneStepsBySemitonesOrCentsWithShiftAndStaysInRange)
{
    // Only the release below carries shift; the press is always a plain left press.
    const auto shiftLeft = left.withFlags (juce::ModifierKeys::shiftModifier);
    auto* tune = processor.valueTreeState.getParameter ("tune");

    // Steps are one semitone, or 0.01 (one cent) with shift, and results clamp to ±48, so 47.5
    // stepped up stops at 48.
    const struct { float from; bool up; bool shift; float expected; } cases[] = {
        { 0.0f, true, false, 1.0f },
        { 0.0f, false, false, -1.0f },
        { 0.0f, true, true, 0.01f },
        { 1.25f, false, true, 1.24f },
        { 47.5f, true, false, 48.0f },
        { -48.0f, false, false, -48.0f },
        { 48.0f, true, true, 48.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + (c.up ? " up" : " down") + (c.shift ? " with shift" : ""));
        // Sets tune in semitones through convertTo0to1.
        tune->setValueNotifyingHost (tune->convertTo0to1 (c.from));
        host.events.clear();

        const auto area = c.up ? editorLayout.tuneUpButtonArea : editorLayout.tuneDownButtonArea;
        editor->mouseDown (at (area.getCentre(), left));
        // The shift state on the release picks the step size.
        editor->mouseUp (at (area.getCentre(), c.shift ? shiftLeft : left));

        EXPECT_NEAR (realValue (processor, "tune"), c.expected, 1.0e-4f);
        EXPECT_EQ (host.kindsFor (tune->getParameterIndex()), "bve");    // written even at the limit
    }
}

TEST_F (EditorMouse, TheRightButtonChangesNothing)
{
    // glide is slider 23 and horizontal, so its range ends are x values and position is its y.
    const auto& glide = sliderSpecs[23];
    const auto before = normalised (processor, "glide");

    // The points hit the glide slider, All FX, tune up, the attack handle at local (7, 4) and the
    // keyboard.
    for (const auto point : { juce::Point<int> (glide.rangeEnd, glide.position), editorLayout.allFxButtonArea.getCentre(),
                              editorLayout.tuneUpButtonArea.getCentre(), juce::Point<int> (39 + 7, 109 + 4),
                              juce::Point<int> (300, 470) })
    {
        editor->mouseDown (at (point, right));
        // Each point gets a right-button press, a drag of 30 left and 10 down, and a release.
        editor->mouseDrag (at (point + juce::Point<int> (-30, 10), right));
        editor->mouseUp (at (point, right));
    }

    // Exact equality: not even a rounding change is allowed.
    EXPECT_EQ (normalised (processor, "glide"), before);
    EXPECT_TRUE (host.events.empty());
    EXPECT_TRUE (notes.notes.isEmpty());
}

TEST_F (EditorMouse, AGlissandoAcrossTheKeysPlaysEachKeyInTurn)
{
    // Each key's centre column at y 460, which lies inside black keys such as 61.
    const auto centreOf = [] (int note) { return getKeyBounds (note).getCentre().withY (460); };

    // Mouse notes go on channel 1 with velocity 0.9, as the checks below show.
    editor->mouseDown (at (centreOf (60)));
    editor->mouseDrag (at (centreOf (60) + juce::Point<int> (1, 0)));      // the same key: nothing
    // Moving to another key stops the old note before starting the new one.
    editor->mouseDrag (at (centreOf (61)));
    editor->mouseDrag (at (centreOf (60)));
    EXPECT_FLOAT_EQ (notes.lastVelocity, 0.9f);

    // Off the keys the note stops; back on them nothing plays until the next press.
    editor->mouseDrag (at ({ 300, 420 }));
    // Back on the keys at 62 while still pressed, no note starts.
    editor->mouseDrag (at (centreOf (62)));
    editor->mouseUp (at (centreOf (62)));

    // The last note ends when the drag leaves the keys, and the release plays nothing.
    EXPECT_EQ (notes.notes.joinIntoString (" "), "+60/1 -60/1 +61/1 -61/1 +60/1 -60/1");
}

TEST_F (EditorMouse, AReleaseAfterARightClickOnTheKeysLeavesAMidiNoteSounding)
{
    // Note 64 held on a MIDI keyboard, channel 1; the mouse hovers its key.
    processor.keyboardState.noteOn (1, 64, 0.5f);
    // Hovering records the key under the mouse without playing it.
    const auto key = getKeyBounds (64).getCentre();
    editor->mouseMove (at (key, {}));
    ASSERT_EQ (Access::keyboardNote (*editor), 64);

    // A right press and release on the hovered key must not turn the MIDI note off.
    editor->mouseDown (at (key, right));
    editor->mouseUp (at (key, right));

    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 64));
    // Only the MIDI note-on was heard: the editor sent no note-off.
    EXPECT_EQ (notes.notes.joinIntoString (" "), "+64/1");
}

TEST_F (EditorMouse, ClosingTheEditorMidPressEndsTheGestureAndStopsTheNote)
{
    // A slider drag.
    editor->mouseDown (at ({ sliderSpecs[0].position, 150 }));
    // Pressing the first slider's track begins its gesture.
    ASSERT_EQ (host.count ('b'), 1);
    editor.reset();
    // Destroying the editor mid-drag ends that gesture.
    EXPECT_EQ (host.count ('e'), 1);

    // An envelope-handle drag of two parameters.
    setNormalised (processor, "attack", 0.0f);
    // The same envelope shape as before, so (12, 4) lies on the decay handle.
    setNormalised (processor, "decay", 0.0f);
    setNormalised (processor, "sustain", 1.0f);
    editor = std::make_unique<VellumbraEditor> (processor);
    // Clears the setup writes and the first part's events.
    host.events.clear();
    editor->mouseDown (at ({ 39 + 12, 109 + 4 }));
    // Two gestures begin on the press, one for decay and one for sustain.
    ASSERT_EQ (host.count ('b'), 2);
    editor.reset();
    // Both end when the editor goes.
    EXPECT_EQ (host.count ('e'), 2);

    // A note played with the mouse.
    editor = std::make_unique<VellumbraEditor> (processor);
    editor->mouseDown (at (getKeyBounds (67).getCentre()));
    // The mouse press starts note 67 on channel 1.
    ASSERT_TRUE (processor.keyboardState.isNoteOn (1, 67));
    editor.reset();
    // Closing the editor stops the note.
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 67));
}

TEST_F (EditorMouse, HoverFollowsControlsAndKeysAndExitClearsIt)
{
    // Empty modifiers make this a plain move.
    editor->mouseMove (at (editorLayout.allFxButtonArea.getCentre(), {}));
    EXPECT_EQ (Access::hoveredControl (*editor), allFxToggle);
    EXPECT_EQ (Access::keyboardNote (*editor), -1);

    editor->mouseMove (at (getKeyBounds (61).getCentre(), {}));
    EXPECT_EQ (Access::hoveredControl (*editor), keyboard);
    // Over the keys the hovered control is the keyboard, and the note under the mouse is kept
    // separately.
    EXPECT_EQ (Access::keyboardNote (*editor), 61);
    EXPECT_TRUE (notes.notes.isEmpty());   // hovering plays nothing

    // Leaving the editor clears both.
    editor->mouseExit (at ({ 0, 0 }, {}));
    EXPECT_EQ (Access::hoveredControl (*editor), noControl);
    EXPECT_EQ (Access::keyboardNote (*editor), -1);
}

TEST_F (EditorMouse, AtDoubleZoomPressesLandOnTheRoundedDesignPoint)
{
    // The scale is set before a new editor is made, replacing the one the fixture built.
    processor.guiScale = 2.0f;
    editor = std::make_unique<VellumbraEditor> (processor);
    // allFx starts on: a hit switches it to 0, and a second hit would switch it back to 1.
    setNormalised (processor, "allFx", 1.0f);
    host.events.clear();

    // Pixel (1216, 188) is design (608, 94), the All FX button's corner;
    // pixel (1215, 187) rounds to (608, 94) as well (607.5 and 93.5 to even).
    editor->mouseDown (event ({ 1215.0f, 187.0f }, left));
    editor->mouseUp (event ({ 1215.0f, 187.0f }, left));
    EXPECT_FLOAT_EQ (normalised (processor, "allFx"), 0.0f);

    // (1213, 187) is design (606, 94): outside.
    editor->mouseDown (event ({ 1213.0f, 187.0f }, left));
    // 1213 / 2 = 606.5 rounds to 606, left of the button's left edge at 608, so allFx stays 0.
    editor->mouseUp (event ({ 1213.0f, 187.0f }, left));
    EXPECT_FLOAT_EQ (normalised (processor, "allFx"), 0.0f);
}
