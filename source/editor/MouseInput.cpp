// The editor's mouse handling: every press, drag and release on the drawn
// controls, turned into parameter changes inside change gestures, notes of
// the drawn keyboard, and the actions of the push buttons.

#include "VellumbraEditor.h"

#include "ControlGeometry.h"

namespace
{
    // Control numbers below the count of slider specs are the sliders, and index sliderSpecs
    // directly.
    bool isSlider (int control)          { return control >= 0 && control < (int) sliderSpecs.size(); }
    bool isEnvelopeHandle (int control)  { return control >= attackHandle && control <= releaseHandle; }

    /** The parameter each plain on/off switch flips. */
    const char* toggledParameter (int control)
    {
        switch (control)
        {
            case infiniteLoopToggle: return "infLoop";
            case velocityToggle:     return "velOn";
            case delaySyncToggle:    return "dlSync";
            case wobbleSyncToggle:   return "wbSync";
            case allFxToggle:        return "allFx";
            case smashToggle:        return "mbOn";
            default: break;
        }

        // The power toggles form one run of control numbers, so the offset from fdPowerToggle
        // indexes powerToggles; nullptr lets mouseDown fall through to its later cases.
        if (control >= fdPowerToggle && control <= stPowerToggle)
            return powerToggles[(size_t) (control - fdPowerToggle)].paramId;

        return nullptr;
    }
}

//==============================================================================
int VellumbraEditor::pushButtonIndex (int control) noexcept
{
    // A press stores this index in pressedButton; on release the action fires only if the control
    // under the mouse maps to the same index.
    switch (control)
    {
        case presetsButton:        return 0;
        case previousPresetButton: return 1;
        case nextPresetButton:     return 2;
        case tuneDownButton:       return 3;
        case tuneUpButton:         return 4;
        default:                   return -1;
    }
}

//==============================================================================
juce::Point<int> VellumbraEditor::designPointOf (const juce::MouseEvent& e) const
{
    return ControlGeometry::toDesignPoint (e.getPosition(), scale);
}

int VellumbraEditor::getControlAt (juce::Point<int> designPoint) const
{
    // The hit test also depends on whether the preset is modified, read atomically from the
    // processor.
    return ControlGeometry::getControlAt (designPoint, audioProcessor.valueTreeState, audioProcessor.presetModified.load());
}

juce::RangedAudioParameter* VellumbraEditor::getParameter (const char* parameterId) const
{
    return audioProcessor.valueTreeState.getParameter (parameterId);
}

float VellumbraEditor::tuneSemitones() const
{
    // convertFrom0to1 clamps the value and snaps it to the parameter's steps.
    if (auto* parameter = getParameter ("tune"))
        return parameter->convertFrom0to1 (parameter->getValue());

    // Without a tune parameter the display and the stepping start from zero semitones.
    return 0.0f;
}

void VellumbraEditor::setSliderFromMouse (const SliderSpec& spec, juce::Point<int> designPoint)
{
    // Does nothing unless mouseDown opened a slider gesture, so every write falls inside that
    // gesture.
    if (draggedSliderParam != nullptr)
        draggedSliderParam->setValueNotifyingHost (ControlGeometry::sliderValueAt (spec, designPoint));
}

void VellumbraEditor::writeSwitch (const char* parameterId, bool on)
{
    if (auto* parameter = getParameter (parameterId))
    {
        // A switch flip is one complete gesture around a single write.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    }
}

void VellumbraEditor::toggleSwitch (const char* parameterId)
{
    // Values are normalised: at or below 0.5 counts as off and writes 1, above it writes 0.
    if (auto* parameter = getParameter (parameterId))
        writeSwitch (parameterId, parameter->getValue() <= 0.5f);
}

void VellumbraEditor::stepTune (bool up, bool fine)
{
    auto* parameter = getParameter ("tune");

    if (parameter == nullptr)
        return;

    // The step works in semitones; the result goes back to 0..1 before the write.
    const auto next = ControlGeometry::steppedTune (tuneSemitones(), up, fine);

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (next));
    parameter->endChangeGesture();

    // Keeps the tune readout up for the set number of ticks after each step.
    tuneDisplayTicks = tuneDisplayDurationTicks;
}

void VellumbraEditor::playKey (int note)
{
    // Stored even when -1, so a press beside the keys leaves no note for stopPlayedKey to stop.
    playedNote = note;

    if (note >= 0)
        audioProcessor.keyboardState.noteOn (Keyboard::mouseChannel, note, Keyboard::mouseVelocity);
}

void VellumbraEditor::stopPlayedKey()
{
    // The note off goes to the mouse channel with zero velocity, matching the note on.
    if (playedNote >= 0)
        audioProcessor.keyboardState.noteOff (Keyboard::mouseChannel, playedNote, 0.0f);

    playedNote = -1;
}

void VellumbraEditor::endOpenGestures()
{
    // By reference, so each slot is cleared after its gesture ends; a second call ends no gesture
    // twice.
    for (auto*& parameter : handleParams)
    {
        if (parameter != nullptr)
            parameter->endChangeGesture();

        parameter = nullptr;
    }

    draggedHandle = -1;

    if (draggedSliderParam != nullptr)
        draggedSliderParam->endChangeGesture();

    draggedSliderParam = nullptr;
    draggedSlider = -1;
}

//==============================================================================
void VellumbraEditor::mouseMove (const juce::MouseEvent& e)
{
    const auto p = designPointOf (e);
    const auto control = getControlAt (p);
    const auto note = control == keyboard ? Keyboard::getNoteAt (p) : -1;

    // Moves within one control, or within one key, cause no repaint.
    if (control == hoveredControl && note == keyboardNote)
        return;

    hoveredControl = control;
    keyboardNote = note;
    // Empty space and the logo keep the normal cursor; every other control shows the pointing
    // hand.
    setMouseCursor (control == noControl || control == logo ? juce::MouseCursor::NormalCursor
                                                            : juce::MouseCursor::PointingHandCursor);
    repaint();
}

void VellumbraEditor::mouseExit (const juce::MouseEvent&)
{
    hoveredControl = noControl;
    keyboardNote = -1;
    repaint();
}

void VellumbraEditor::mouseDown (const juce::MouseEvent& e)
{
    // The right button opens the zoom menu wherever it is pressed, and nothing else happens.
    if (e.mods.isRightButtonDown())
    {
        showZoomMenu();
        return;
    }

    const auto p = designPointOf (e);
    const auto control = getControlAt (p);

    if (isEnvelopeHandle (control))
    {
        // Only one drag at a time, even if a release went missing.
        endOpenGestures();
        // The offset from attackHandle, 0 to 3, picks the row of parameter ids below.
        draggedHandle = control - attackHandle;

        // The decay handle moves decay and sustain together; the others drive one parameter.
        static constexpr const char* handleParameterIds[4][2] {
            { "attack", nullptr }, { "decay", "sustain" }, { "sustain", nullptr }, { "release", nullptr }
        };

        // endOpenGestures has just set both slots to nullptr, so a missing id or parameter leaves
        // its slot empty, opens no gesture and is skipped by later writes.
        for (size_t i = 0; i < handleParams.size(); ++i)
            if (const auto* id = handleParameterIds[draggedHandle][i])
                if ((handleParams[i] = getParameter (id)) != nullptr)
                    handleParams[i]->beginChangeGesture();
    }
    else if (isSlider (control))
    {
        endOpenGestures();
        draggedSlider = control;
        draggedSliderParam = getParameter (sliderSpecs[(size_t) control].paramId);

        if (draggedSliderParam != nullptr)
            draggedSliderParam->beginChangeGesture();

        // The slider jumps to the pressed point at once, before any drag.
        setSliderFromMouse (sliderSpecs[(size_t) control], p);
    }
    else if (control == monoButton || control == polyButton)
    {
        // Mono and poly are the two sides of one switch: mono writes 1, poly 0; likewise double
        // writes 1 to fdMode and flange 0.
        writeSwitch ("mono", control == monoButton);
    }
    else if (control == flangeButton || control == doubleButton)
    {
        writeSwitch ("fdMode", control == doubleButton);
    }
    else if (const auto* toggled = toggledParameter (control))
    {
        toggleSwitch (toggled);
    }
    else if (control == saveIndicator)
    {
        quickSave();
    }
    else if (pushButtonIndex (control) >= 0)
    {
        // Push buttons act on release; the press only records which one it was.
        pressedButton = pushButtonIndex (control);
    }
    else if (control == keyboard)
    {
        // A note still sounding from an earlier press is stopped before the new one starts.
        stopPlayedKey();
        keyboardNote = Keyboard::getNoteAt (p);
        playKey (keyboardNote);
    }

    repaint();
}

void VellumbraEditor::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = designPointOf (e);

    if (draggedHandle >= 0)
    {
        // The current normalised attack and decay go in with the handle and point; the results are
        // clamped to 0..1 before they are written.
        const auto [first, second] = ControlGeometry::handleValuesAt (draggedHandle, p,
                                                                      ControlGeometry::normalisedValue (audioProcessor.valueTreeState, "attack"),
                                                                      ControlGeometry::normalisedValue (audioProcessor.valueTreeState, "decay"));
        setParameterClamped (handleParams[0], first);

        // The second value goes to handleParams[1], which is empty for handles with one parameter.
        if (second.has_value())
            setParameterClamped (handleParams[1], *second);

        repaint();
    }
    else if (draggedSlider >= 0)
    {
        // The value follows the mouse for the whole drag, even off the slider.
        setSliderFromMouse (sliderSpecs[(size_t) draggedSlider], p);
        repaint();
    }
    else if (playedNote >= 0)
    {
        // A glissando: each new key stops the last one; off the keys the
        // last note stops and nothing plays until the next press.
        const auto note = Keyboard::getNoteAt (p);

        if (note != playedNote)
        {
            stopPlayedKey();
            keyboardNote = note;
            playKey (note);
            repaint();
        }
    }
}

void VellumbraEditor::mouseUp (const juce::MouseEvent& e)
{
    const auto p = designPointOf (e);

    // Gestures end first, so a drag released anywhere closes them.
    endOpenGestures();

    // Only a note that a press or a glissando played is stopped: the key
    // under the mouse may be held on a MIDI keyboard on the same channel.
    stopPlayedKey();

    // Releasing away from the pressed button cancels it: nothing fires, but pressedButton is still
    // cleared.
    if (pressedButton >= 0)
    {
        const auto button = pressedButton;
        pressedButton = -1;
        const auto control = getControlAt (p);

        if (pushButtonIndex (control) == button)
        {
            switch (control)
            {
                case presetsButton:        showMainMenu(); break;
                case previousPresetButton: changePreset (-1); break;
                case nextPresetButton:     changePreset (+1); break;
                // Shift asks steppedTune for the fine step.
                case tuneDownButton:       stepTune (false, e.mods.isShiftDown()); break;
                case tuneUpButton:         stepTune (true, e.mods.isShiftDown()); break;
                default: break;
            }
        }
    }

    repaint();
}

void VellumbraEditor::setParameterClamped (juce::RangedAudioParameter* parameter, float value)
{
    // A null slot is skipped, and the clamp keeps handle values inside the normalised range.
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
}
