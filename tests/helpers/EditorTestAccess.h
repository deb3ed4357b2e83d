/*
 * Lets tests step the editor's timer by hand and read or set the fields its timer, mouse handlers
 * and paint keep. A test can then place the editor in a chosen state, such as a meter level, a
 * scroll position or a countdown, and drive it one tick at a time. No real timer has to fire.
 * Members returning references let the test write those fields; the others only read them.
 */
#pragma once

#include "editor/VellumbraEditor.h"

/** Reaches the editor's timer step and the state its handlers and paint keep. */
struct VellumbraEditorTestAccess
{
    /* Calls timerCallback once per tick, so times = 5 stands for five timer periods; zero or a
       negative count does nothing. */
    static void tick (VellumbraEditor& editor, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            editor.timerCallback();
    }

    static bool timerRuns (VellumbraEditor& editor)      { return editor.isTimerRunning(); }
    static int timerInterval (VellumbraEditor& editor)   { return editor.getTimerInterval(); }

    static float meterLeft (VellumbraEditor& editor)     { return editor.meterLeft; }
    static float meterRight (VellumbraEditor& editor)    { return editor.meterRight; }
    /* Picks the left or right meter field by the flag and returns it writable, so a test can
       preset a level before a tick or paint. */
    static float& meterLevel (VellumbraEditor& editor, bool left) { return left ? editor.meterLeft : editor.meterRight; }

    /* Writable, together with the next four, so a test can put the name scroller at an edge,
       mid-pause or mid-countdown without waiting through ticks. */
    static float& nameScrollMax (VellumbraEditor& editor)    { return editor.nameScrollMax; }
    static float& nameScrollOffset (VellumbraEditor& editor) { return editor.nameScrollOffset; }
    static int& nameScrollDirection (VellumbraEditor& editor) { return editor.nameScrollDirection; }
    static int& nameScrollPause (VellumbraEditor& editor)    { return editor.nameScrollPause; }
    static int& tuneDisplayTicks (VellumbraEditor& editor)   { return editor.tuneDisplayTicks; }
    static int& animationTick (VellumbraEditor& editor)      { return editor.animationTick; }
    /* Read-only: the number of skin changes the editor has already acted on. */
    static int seenSkinChangeCount (VellumbraEditor& editor) { return editor.seenSkinChangeCount; }

    /* These interaction fields are only read; a test changes them through the mouse and key
       handlers. */
    static int hoveredControl (VellumbraEditor& editor)  { return editor.hoveredControl; }
    static int draggedSlider (VellumbraEditor& editor)   { return editor.draggedSlider; }
    static int draggedHandle (VellumbraEditor& editor)   { return editor.draggedHandle; }
    static int pressedButton (VellumbraEditor& editor)   { return editor.pressedButton; }
    static int keyboardNote (VellumbraEditor& editor)    { return editor.keyboardNote; }
    static int playedNote (VellumbraEditor& editor)      { return editor.playedNote; }
    /* Writable, so a test can show or clear the drop highlight without a real drag. */
    static bool& fileDragHover (VellumbraEditor& editor) { return editor.fileDragHover; }

    /** Makes the next paint enlarge the whole frame, as the first paint does. */
    static void forgetWindowFrame (VellumbraEditor& editor) { editor.frameEnlarger.reset(); }
};
