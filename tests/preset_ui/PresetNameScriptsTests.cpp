// A preset named in more than one script, looked at where users read it: the box, its list and the
// dialogs. Every letter must be drawn: ink inside each CJK letter's cell, and not the hollow box a face
// draws for a letter it lacks.
#include "preset_ui/PresetUiTestSupport.h"
#include "support/LetterInk.h"

using namespace preset_ui_test;

namespace
{
// Paints the component as it is, saves what it looks like and checks the name's letters in it.
void expectEveryLetterDrawn (juce::Component& component, const juce::String& name, const juce::String& snapshot)
{
    SCOPED_TRACE (snapshot.toStdString());
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());
    const auto drawn = testsupport::paintNotingGlyphs (image, [&] (juce::Graphics& g) { component.paintEntireComponent (g, false); });
    saveSnapshot (image, snapshot);

    testsupport::expectCjkLettersInked (image, drawn, name);
}
} // namespace

using PresetNameScriptsTest = PresetUiFixture;

TEST_F (PresetNameScriptsTest, ANameInTwoScriptsDrawsEveryLetterInTheBoxItsListAndTheDialogs)
{
    const juce::String name (juce::CharPointer_UTF8 ("Gr\xc3\xb6\xc3\x9f" "e \xe4\xbd\x8e\xe9\x9f\xb3")); // "Größe 低音"
    saveThroughDialog (name);
    ASSERT_EQ (box->getText(), name);

    expectEveryLetterDrawn (*box, name, "scripts_box");

    openPopup();
    ASSERT_FALSE (openMenuWindows().empty());
    expectEveryLetterDrawn (*openMenuWindows().front(), name, "scripts_list");
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpUntil ([] { return openMenuWindows().empty(); }));

    // Typed text: the save dialog offers the current name.
    pick ("Save preset...");
    auto& saveDialog = waitForAlert();
    expectEveryLetterDrawn (saveDialog, name, "scripts_save_dialog");
    click (saveDialog, "Cancel");

    // A dialog's message names it.
    pick (name, "Delete preset");
    auto& deleteDialog = waitForAlert();
    expectEveryLetterDrawn (deleteDialog, name, "scripts_delete_dialog");
    click (deleteDialog, "Cancel");
}
