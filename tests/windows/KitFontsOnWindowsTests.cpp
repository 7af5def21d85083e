// The kit's fonts on Windows: a name in two scripts draws every letter, the ones the embedded faces
// lack coming from the system's faces, in plain kit text and in a dialog's text field.
#include "support/GuiTestSupport.h"
#include "support/LetterInk.h"
#include "ui_kit/glass/GlassLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// Latin letters with two-byte UTF-8 codes and CJK letters in one string, so a single line of text
// needs faces from two sources.
const juce::String name (juce::CharPointer_UTF8 ("Gr\xc3\xb6\xc3\x9f" "e \xe4\xbd\x8e\xe9\x9f\xb3")); // "Größe 低音"

void saveSnapshot (const juce::Image& image, const juce::String& fileName)
{
    // The snapshot folder macro is spelled with forward slashes; they are turned into backslashes
    // to make a Windows path.
    testsupport::writePng (image, juce::File (juce::String (KORVALO_WINDOWS_SNAPSHOT_DIR).replaceCharacter ('/', '\\')),
                           fileName);
}
} // namespace

TEST (WindowsKitFonts, ANameInTwoScriptsDrawsEveryLetter)
{
    // Both weights are checked, since the bold face can fall back for missing letters separately
    // from the regular one.
    for (const auto bold : { false, true })
    {
        SCOPED_TRACE (bold ? "bold" : "regular");
        juce::Image image (juce::Image::ARGB, 220, 36, true, juce::SoftwareImageType());
        const auto drawn = testsupport::paintNotingGlyphs (image, [&] (juce::Graphics& g)
        {
            g.fillAll (juce::Colour (atrium5::glass::palette::surface));
            g.setColour (juce::Colour (atrium5::glass::palette::text));
            g.setFont (atrium5::glass::makeFont (13.0f, bold));
            g.drawText (name, 8, 0, 204, 36, juce::Justification::centredLeft);
        });

        saveSnapshot (image, bold ? "scripts_bold.png" : "scripts_regular.png");
        // The CJK letters are checked against the ink found in the painted image.
        testsupport::expectCjkLettersInked (image, drawn, name);
    }

    atrium5::glass::GlassLookAndFeel lookAndFeel;
    juce::AlertWindow dialog ("Save preset", "Name this preset:", juce::MessageBoxIconType::NoIcon);
    dialog.setLookAndFeel (&lookAndFeel);
    dialog.addTextEditor ("name", name);
    dialog.addButton ("Save", 1);

    // The image takes the dialog's size as set by adding its text field and button.
    juce::Image image (juce::Image::ARGB, dialog.getWidth(), dialog.getHeight(), true, juce::SoftwareImageType());
    const auto drawn = testsupport::paintNotingGlyphs (image, [&] (juce::Graphics& g) { dialog.paintEntireComponent (g, false); });
    saveSnapshot (image, "scripts_dialog.png");
    testsupport::expectCjkLettersInked (image, drawn, name);

    // Taken off the dialog so that it no longer refers to the look and feel.
    dialog.setLookAndFeel (nullptr);
}
