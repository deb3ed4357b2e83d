/*
 * Gives tests direct calls into the editor's main-menu and zoom-menu handlers, its preset saving
 * and skin application, and read access to the state those handlers change (scale, drag hover,
 * background image, chosen preset, name scrolling). Each member forwards to a single editor member
 * and adds no logic of its own.
 */
#pragma once

#include "editor/MainMenu.h"
#include "editor/VellumbraEditor.h"

/** Reaches the editor's menu handlers and the state they change. */
struct EditorMenusTestAccess
{
    /* The menu is passed along unchanged, so the handler reads id against the same menu the test
       built. */
    static void chooseFromMainMenu (VellumbraEditor& editor, int id, const MainMenu& menu)
    {
        editor.handleMainMenuResult (id, menu);
    }

    static void chooseZoom (VellumbraEditor& editor, int id)        { editor.handleZoomMenuResult (id); }
    /* Builds the zoom menu from the editor's current scale, the same way the editor builds it. */
    static juce::PopupMenu zoomMenu (VellumbraEditor& editor)        { return VellumbraEditor::createZoomMenu (editor.scale); }
    static void savePresetToFile (VellumbraEditor& editor, const juce::File& file) { editor.savePresetToFile (file); }

    static void applySkin (VellumbraEditor& editor)                  { editor.applySkin(); }
    static float scale (const VellumbraEditor& editor)               { return editor.scale; }
    static bool fileDragHover (const VellumbraEditor& editor)        { return editor.fileDragHover; }
    static juce::Image backgroundImage (const VellumbraEditor& editor) { return editor.backgroundImage; }
    static int chosenPresetIndex (const VellumbraEditor& editor)     { return editor.chosenPresetIndex; }
    /* Returned as a float copy here, while VellumbraEditorTestAccess hands out the same field as a
       writable int. */
    static float nameScrollPause (const VellumbraEditor& editor)     { return (float) editor.nameScrollPause; }
    /* A reference, so a test can set the scroll offset before it checks a paint or a handler. */
    static float& nameScrollOffset (VellumbraEditor& editor)         { return editor.nameScrollOffset; }
};
