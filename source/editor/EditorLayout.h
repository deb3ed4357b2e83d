#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/*
    The editor's constant layout, in design units of a 700 x 540 surface.

    The editor hit-tests and paints its controls from these tables, and the
    artwork tool (tools/artwork) draws the pictures from the same tables, so a
    control and its picture can never drift apart. Keep this header free of
    anything but juce_graphics: the artwork tool links nothing else.
*/

inline constexpr int designWidth  = 700;
inline constexpr int designHeight = 540;
inline constexpr juce::Point<int> designSize { designWidth, designHeight };

//==============================================================================
/** What lies under a design point: a slider index (0 to 23) or one of these. */
enum ControlId : int
{
    noControl = -1,

    monoButton = 100,
    polyButton = 101,
    flangeButton = 102,
    doubleButton = 103,
    delaySyncToggle = 104,
    wobbleSyncToggle = 105,
    allFxToggle = 106,
    velocityToggle = 107,
    infiniteLoopToggle = 108,

    fdPowerToggle = 200,
    dlPowerToggle = 201,
    rvPowerToggle = 202,
    wbPowerToggle = 203,
    stPowerToggle = 204,

    presetsButton = 300,
    previousPresetButton = 301,
    nextPresetButton = 302,
    smashToggle = 303,
    tuneDownButton = 304,
    tuneUpButton = 305,
    saveIndicator = 306,

    logo = 350,
    keyboard = 400,

    attackHandle = 500,
    decayHandle = 501,
    sustainHandle = 502,
    releaseHandle = 503
};

//==============================================================================
/**
    One drawn slider. A vertical track runs at x = position from rangeStart
    (top, value 1) to rangeEnd (bottom, value 0); a horizontal one at
    y = position from rangeStart (left, value 0) to rangeEnd (right, value 1).
    The value label is centred on labelX with its top at labelY; labelX -1
    means the slider has no label.
*/
struct SliderSpec
{
    const char* paramId;
    int position;
    int rangeStart;
    int rangeEnd;
    bool horizontal;
    int labelX;
    int labelY;
};

/** The 24 sliders; a slider's index is its ControlId. */
inline constexpr std::array<SliderSpec, 24> sliderSpecs {{
    { "attack",   198, 127, 216, false, 198, 230 },
    { "decay",    240, 127, 216, false, 240, 230 },
    { "sustain",  282, 127, 216, false, 282, 230 },
    { "release",  324, 127, 216, false, 324, 230 },
    { "fdManual", 390, 127, 216, false, 390, 230 },
    { "fdWidth",  432, 127, 216, false, 432, 230 },
    { "fdSpeed",  474, 127, 216, false, 474, 230 },
    { "fdRegen",  516, 127, 216, false, 516, 230 },
    { "fdMix",    558, 127, 216, false, 558, 230 },
    { "dlTime",    47, 308, 397, false,  47, 411 },
    { "dlFb",      89, 308, 397, false,  89, 411 },
    { "dlMix",    131, 308, 397, false, 131, 411 },
    { "rvSize",   186, 308, 397, false, 186, 411 },
    { "rvDamp",   228, 308, 397, false, 228, 411 },
    { "rvMix",    270, 308, 397, false, 270, 411 },
    { "wbRate",   328, 308, 397, false, 328, 411 },
    { "wbDepth",  370, 308, 397, false, 370, 411 },
    { "wbShape",  412, 308, 397, false, 412, 411 },
    { "stDrive",  475, 308, 397, false, 475, 411 },
    { "stTone",   517, 308, 397, false, 517, 411 },
    { "stMix",    559, 308, 397, false, 559, 411 },
    { "cutoff",   617, 184, 271, false,  -1,  -1 },
    { "master",   650, 184, 271, false,  -1,  -1 },
    { "glide",    214, 119, 166, true,  142, 230 },
}};

//==============================================================================
/** One effect power switch; entry i is ControlId 200 + i. */
struct PowerToggleSpec
{
    const char* paramId;
    juce::Rectangle<int> area;
};

inline const std::array<PowerToggleSpec, 5> powerToggles {{
    { "fdPower", { 573,  83, 12, 12 } },
    { "dlPower", { 141, 264, 12, 12 } },
    { "rvPower", { 280, 264, 12, 12 } },
    { "wbPower", { 426, 264, 12, 12 } },
    { "stPower", { 573, 264, 12, 12 } },
}};

//==============================================================================
/** The named rectangles of the surface (x, y, width, height). */
struct EditorLayoutRectangles
{
    juce::Rectangle<int> monoButtonArea           { 269,  83,  43, 13 };
    juce::Rectangle<int> polyButtonArea           { 310,  83,  41, 13 };
    juce::Rectangle<int> flangeButtonArea         { 489,  83,  43, 13 };
    juce::Rectangle<int> doubleButtonArea         { 530,  83,  42, 13 };
    juce::Rectangle<int> velocityButtonArea       { 210,  82,  60, 14 };
    juce::Rectangle<int> delaySyncArea            {  98, 263,  43, 14 };
    juce::Rectangle<int> wobbleSyncArea           { 383, 263,  43, 14 };
    juce::Rectangle<int> presetsButtonArea        { 619,  37,  58, 35 };
    juce::Rectangle<int> previousPresetButtonArea { 594,  39,  23, 17 };
    juce::Rectangle<int> nextPresetButtonArea     { 594,  55,  23, 17 };
    juce::Rectangle<int> saveIndicatorArea        { 560,  47,  15, 14 };
    juce::Rectangle<int> tuneDownButtonArea       {  45, 212,  22, 20 };
    juce::Rectangle<int> tuneUpButtonArea         {  74, 212,  22, 20 };
    juce::Rectangle<int> tuneButtonsSpriteArea    {  43, 210,  60, 24 };
    juce::Rectangle<int> allFxButtonArea          { 608,  94,  52, 20 };
    juce::Rectangle<int> smashButtonArea          { 608, 118,  52, 20 };
    juce::Rectangle<int> envelopeArea             {  39, 109, 135, 75 };
    juce::Rectangle<int> infiniteLoopArea         { 134, 130,  32, 18 };
    juce::Rectangle<int> keyboardArea             {  26, 448, 560, 51 };
    juce::Rectangle<int> nameDisplayArea          { 236,  40, 346, 28 };
    juce::Rectangle<int> verticalThumbSprite      { 193, 166,  11, 11 };
    juce::Rectangle<int> horizontalThumbSprite    {  98, 209,  14, 11 };
    juce::Rectangle<int> logoArea                 { 592, 449,  88, 40 };
    juce::Rectangle<int> leftMeterArea            { 627, 319,   4, 96 };
    juce::Rectangle<int> rightMeterArea           { 639, 319,   4, 96 };

    /** Dimmed while "allFx" is off: the doubler, delay, reverb, wobble and
        saturation panels, and the Smash button. */
    std::array<juce::Rectangle<int>, 6> fxPanelAreas {{
        { 364,  80, 223, 170 },
        {  26, 261, 129, 170 },
        { 165, 261, 129, 170 },
        { 307, 261, 133, 170 },
        { 450, 261, 133, 170 },
        { 608, 118,  52,  20 },
    }};
};

inline const EditorLayoutRectangles editorLayout;

//==============================================================================
// The drawn keyboard: 48 keys from MIDI note 36, 28 white and 20 black.

inline constexpr int lowestKeyNote = 36;
inline constexpr int numKeys = 48;

inline constexpr std::array<int, 7>   whiteKeySemitones { 0, 2, 4, 5, 7, 9, 11 };
inline constexpr std::array<int, 12>  whiteKeyIndex     { 0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6 };
inline constexpr std::array<bool, 12> isBlackKey        { false, true, false, true, false, false,
                                                          true, false, true, false, true, false };
inline constexpr std::array<int, 5>   blackKeySemitones { 1, 3, 6, 8, 10 };

inline constexpr bool isBlackKeyNote (int note) noexcept
{
    return isBlackKey[(size_t) ((note - lowestKeyNote) % 12)];
}

/** A key's rectangle: white keys are 19 wide on a pitch of 20 and the full
    height; black keys 12 wide and 32 high, straddling the gap to the right of
    their white column. note must be lowestKeyNote to lowestKeyNote + 47. */
inline juce::Rectangle<int> getKeyBounds (int note) noexcept
{
    const auto i = note - lowestKeyNote;
    const auto column = 7 * (i / 12) + whiteKeyIndex[(size_t) (i % 12)];

    if (isBlackKey[(size_t) (i % 12)])
        return { 41 + 20 * column, 448, 12, 32 };

    return { 27 + 20 * column, 448, 19, 51 };
}
