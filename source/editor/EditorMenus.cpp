// The menus and preset actions behind the editor's controls. The menus
// themselves and preset saving are not built yet: the presets button and the
// right mouse button open nothing, the save icon saves nothing.

#include "VellumbraEditor.h"

void VellumbraEditor::showMainMenu()
{
}

void VellumbraEditor::showZoomMenu()
{
}

void VellumbraEditor::quickSave()
{
}

void VellumbraEditor::changePreset (int delta)
{
    if (audioProcessor.stepPreset (delta))
    {
        applySkin();
        resetNameScroll();
        repaint();
    }
}
