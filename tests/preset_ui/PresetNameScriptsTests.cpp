// A preset named in more than one script, looked at where users read it: the box, its list and the
// dialogs. Every letter must be drawn: ink inside each CJK letter's cell, and not the hollow box a face
// draws for a letter it lacks.
#include "preset_ui/PresetUiTestSupport.h"

using namespace preset_ui_test;

namespace
{
struct RecordedGlyph
{
    int glyph = 0;
    juce::Font font;
    juce::Point<float> origin; // baseline origin in the image's pixels
};

// Notes every glyph the component draws, with its font and place, and draws it as usual.
class GlyphNoter final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    GlyphNoter (const juce::Image& image, std::vector<RecordedGlyph>& out)
        : juce::LowLevelGraphicsSoftwareRenderer (image), glyphs (out)
    {
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto origin = juce::Point<float>().transformedBy (stack->transform.getTransformWith (t));
        glyphs.push_back ({ glyphNumber, stack->font, origin });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

private:
    std::vector<RecordedGlyph>& glyphs;
};

struct LetterCell
{
    juce::juce_wchar character = 0;
    juce::Rectangle<float> area;
};

// The cells of the text's letters where it was drawn: the drawn glyphs that are, in order, the glyphs
// the drawing font gives for the text's letters (spaces draw nothing), a cell being the letter's
// advance wide and the font's ascent plus descent high. Empty when the text was not drawn.
std::vector<LetterCell> cellsOf (const std::vector<RecordedGlyph>& drawn, const juce::String& text)
{
    for (size_t start = 0; start < drawn.size(); ++start)
    {
        const auto& font = drawn[start].font;
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        font.getGlyphPositions (text, glyphs, offsets);

        std::vector<LetterCell> cells;
        auto next = start;
        bool matches = glyphs.size() == text.length();

        for (int i = 0; i < glyphs.size() && matches; ++i)
        {
            if (juce::CharacterFunctions::isWhitespace (text[i]))
                continue;

            matches = next < drawn.size() && drawn[next].glyph == glyphs[i] && drawn[next].font == font;

            if (matches)
            {
                const auto origin = drawn[next++].origin;
                cells.push_back ({ text[i], { origin.x, origin.y - font.getAscent(), offsets[i + 1] - offsets[i], font.getHeight() } });
            }
        }

        if (matches)
            return cells;
    }

    return {};
}

// The pixels of a cell that stand out from its most common shade: the letter's ink.
struct Ink
{
    int width = 0, height = 0;
    std::vector<bool> mask;

    bool at (int x, int y) const { return mask[(size_t) (y * width + x)]; }

    int count() const { return (int) std::count (mask.begin(), mask.end(), true); }

    juce::Rectangle<int> bounds() const
    {
        juce::Rectangle<int> box;

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at (x, y))
                    box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });

        return box;
    }

    int countIn (juce::Rectangle<int> area) const
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += at (x, y) ? 1 : 0;

        return n;
    }
};

Ink inkIn (const juce::Image& image, juce::Rectangle<float> cell)
{
    const auto area = cell.getSmallestIntegerContainer().getIntersection (image.getBounds());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto luma = [&] (int x, int y)
    {
        const auto c = pixels.getPixelColour (x, y);
        return (int) (0.3f * c.getFloatRed() * 255.0f + 0.59f * c.getFloatGreen() * 255.0f + 0.11f * c.getFloatBlue() * 255.0f);
    };

    std::map<int, int> shades;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++shades[luma (x, y) / 8];

    const auto background = std::max_element (shades.begin(), shades.end(), [] (auto& a, auto& b) { return a.second < b.second; });
    const auto backgroundLuma = background != shades.end() ? background->first * 8 + 4 : 0;

    Ink ink;
    ink.width = area.getWidth();
    ink.height = area.getHeight();

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ink.mask.push_back (std::abs (luma (x, y) - backgroundLuma) > 60);

    return ink;
}

bool isCjk (juce::juce_wchar c) { return c >= 0x2e80 && c < 0xa000; }

// Paints the component, finds the name in what it drew and checks each CJK letter's ink.
void expectEveryLetterDrawn (juce::Component& component, const juce::String& name, const juce::String& snapshot)
{
    SCOPED_TRACE (snapshot.toStdString());
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());
    std::vector<RecordedGlyph> drawn;

    {
        GlyphNoter noter (image, drawn);
        juce::Graphics g (noter);
        component.paintEntireComponent (g, false);
    }

    saveSnapshot (image, snapshot);

    const auto cells = cellsOf (drawn, name);
    ASSERT_FALSE (cells.empty()) << "the name is not drawn";

    std::vector<Ink> cjkInk;

    for (const auto& cell : cells)
    {
        if (! isCjk (cell.character))
            continue;

        const auto ink = inkIn (image, cell.area);
        const auto area = ink.width * ink.height;
        const auto box = ink.bounds();

        EXPECT_GE (ink.count(), area / 20) << "too little ink in the cell of U+" << juce::String::toHexString ((int) cell.character);
        // A missing-letter box is hollow: nothing in the middle of its outline.
        EXPECT_GT (ink.countIn (box.reduced (box.getWidth() / 4, box.getHeight() / 4)), 0)
            << "U+" << juce::String::toHexString ((int) cell.character) << " is drawn as an empty box";

        cjkInk.push_back (ink);
    }

    ASSERT_EQ (cjkInk.size(), 2u);

    // Two different letters, two different shapes (two missing-letter boxes would be the same).
    const auto& a = cjkInk[0];
    const auto& b = cjkInk[1];
    int differing = 0;

    for (int y = 0; y < std::min (a.height, b.height); ++y)
        for (int x = 0; x < std::min (a.width, b.width); ++x)
            differing += a.at (x, y) != b.at (x, y) ? 1 : 0;

    EXPECT_GT (differing, std::max (a.count(), b.count()) / 5);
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
