// The palette and the glass look as a person sees it: controls and helpers rendered with the software
// renderer into images whose pixels are checked, plus a screenshot of a representative panel.
#include "KitTestSupport.h"

#include "ui_kit/glass/GlassDrawing.h"
#include "ui_kit/glass/GlassLookAndFeel.h"
#include "ui_kit/glass/GlassPalette.h"

#include <cmath>
#include <set>

namespace glass = atrium5::glass;
namespace palette = atrium5::glass::palette;

namespace
{
// The default fill for every render, so any pixel a control leaves unpainted compares equal to the
// window background.
const juce::Colour background { palette::windowBackground };

juce::Image blankImage (int w, int h, juce::Colour fill)
{
    // A software image keeps its pixels in memory, where getPixelAt can read them back after
    // drawing.
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (fill);
    return image;
}

template <typename Paint>
juce::Image paintInto (int w, int h, juce::Colour fill, Paint&& paint)
{
    // Each call starts from a freshly filled image, so renders never share pixels.
    auto image = blankImage (w, h, fill);
    juce::Graphics g (image);
    paint (g);
    return image;
}

juce::Image renderComponent (juce::Component& c, juce::Colour fill = background)
{
    // paintEntireComponent also draws the children. Its false argument keeps the component's own
    // alpha in effect.
    return paintInto (c.getWidth(), c.getHeight(), fill, [&] (juce::Graphics& g) { c.paintEntireComponent (g, false); });
}

using kittest::channelDistance;
using kittest::savePng;

/** The largest per-channel difference between two images of the same size. */
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    // Only a's size is walked, so b must be at least as large. The result is the worst
    // channelDistance over all pixels, and 0 means identical images.
    int worst = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            worst = juce::jmax (worst, channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)));

    return worst;
}

/** How far each pixel of `faded` is from bg + opacity x (full - bg), at its worst. */
int largestFadeError (const juce::Image& full, const juce::Image& faded, juce::Colour bg, float opacity)
{
    // For example, a background channel of 5 and a full channel of 255 at opacity 0.38 expect 5 +
    // 0.38 x 250 = 100. A faded pixel of 101 is an error of 1.
    int worst = 0;

    for (int y = 0; y < full.getHeight(); ++y)
        for (int x = 0; x < full.getWidth(); ++x)
        {
            const auto f = full.getPixelAt (x, y);
            const auto d = faded.getPixelAt (x, y);
            const auto expect = [&] (int fullChannel, int bgChannel)
            { return (float) bgChannel + opacity * (float) (fullChannel - bgChannel); };

            worst = juce::jmax (worst, juce::roundToInt (std::abs (d.getRed() - expect (f.getRed(), bg.getRed()))),
                                juce::roundToInt (std::abs (d.getGreen() - expect (f.getGreen(), bg.getGreen()))),
                                juce::roundToInt (std::abs (d.getBlue() - expect (f.getBlue(), bg.getBlue()))));
        }

    return worst;
}

// JUCE hues run from 0 to 1. Scaling by 360 lets the tolerances be written in degrees.
float hueDegrees (juce::Colour c) { return c.getHue() * 360.0f; }

float hueGap (float a, float b)
{
    // The distance is taken around the colour wheel. For hues 350 and 10, d is 340 and the gap is
    // min(340, 20) = 20.
    const auto d = std::fmod (std::abs (a - b), 360.0f);
    return juce::jmin (d, 360.0f - d);
}

/** Brightest pixel (largest channel sum) inside an area. */
juce::Colour brightestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    // Starts from the top-left pixel of the area. The strict comparison keeps the first of equally
    // bright pixels.
    juce::Colour best = image.getPixelAt (area.getX(), area.getY());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);

            if (p.getRed() + p.getGreen() + p.getBlue() > best.getRed() + best.getGreen() + best.getBlue())
                best = p;
        }

    return best;
}

/** A top-level window that holds a control so that it can take keyboard focus. */
struct FocusWindow : juce::Component
{
    explicit FocusWindow (juce::Component& child)
    {
        // The window itself refuses focus, so focus requests land on the child controls.
        setWantsKeyboardFocus (false);
        addAndMakeVisible (child);
        setBounds (40, 40, 400, 200);
        addToDesktop (0);
        setVisible (true);
        // Bringing the window to front with focus lets its children take keyboard focus.
        toFront (true);
    }

    ~FocusWindow() override { removeFromDesktop(); }

    /** Keyboard focus on a window needs the X server's answer; wait for it. */
    static bool focus (juce::Component& c)
    {
        // The grab is retried on every pump until the component itself holds focus; false excludes
        // focus held by its children.
        return kittest::pumpUntil ([&c]
        {
            c.grabKeyboardFocus();
            return c.hasKeyboardFocus (false);
        });
    }
};

// A fresh look-and-feel per test, so accent changes in one test cannot reach another. Tests detach
// it from their controls with setLookAndFeel (nullptr) when done.
class GlassLook : public ::testing::Test
{
protected:
    glass::GlassLookAndFeel lookAndFeel;
};
} // namespace

//==============================================================================
TEST (GlassPalette, ColoursAreTheProductsArgbValues)
{
    // Each palette constant is paired with the literal it must equal, and the index in the message
    // identifies a failing entry.
    const std::vector<std::pair<juce::uint32, juce::uint32>> cases {
        { palette::ink, 0xff0b0d11 },           { palette::edge, 0xff272c35 },
        { palette::textMuted, 0xff79818c },     { palette::accent, 0xffff4a2b },
        { palette::meterLow, 0xff23384f },      { palette::meterHold, 0xffc6d6e4 },
        { palette::surface, 0xff1b1f26 },       { palette::surfaceRaised, 0xff242933 },
        { palette::textBright, 0xfff2f5f8 },    { palette::text, 0xffc4cad3 },
        { palette::textFaint, 0xff4e555f },     { palette::sheet, 0xff14161c },
        { palette::track, 0xff10141a },         { palette::rule, 0xff1a1e25 },
        { palette::windowBackground, 0xff050608 }, { palette::white, 0xffffffff },
        { palette::black, 0xff000000 },         { palette::clear, 0x00000000 },
    };

    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (cases[i].first, cases[i].second) << "palette entry " << i;

    // Compiles only if the palette entries are compile-time constants.
    static_assert (palette::accent == 0xffff4a2b, "usable in constant expressions");
}

TEST_F (GlassLook, StandardWidgetsTakeThePaletteAndTheKitsFonts)
{
    // Zero-alpha entries make those outlines and backgrounds invisible. The highlight entries
    // carry the accent's RGB with a lower alpha byte.
    const std::vector<std::pair<int, juce::uint32>> colourIds {
        { juce::ResizableWindow::backgroundColourId, 0xff050608 },
        { juce::Label::textColourId, 0xffc4cad3 },
        { juce::Label::textWhenEditingColourId, 0xfff2f5f8 },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::Slider::textBoxTextColourId, 0xfff2f5f8 },
        { juce::TextEditor::backgroundColourId, 0xff1b1f26 },
        { juce::TextEditor::outlineColourId, 0x00000000 },
        { juce::TextEditor::focusedOutlineColourId, 0x00000000 },
        { juce::TextEditor::textColourId, 0xfff2f5f8 },
        { juce::ComboBox::backgroundColourId, 0xff1b1f26 },
        { juce::ComboBox::outlineColourId, 0x00000000 },
        { juce::ComboBox::textColourId, 0xffc4cad3 },
        { juce::ComboBox::arrowColourId, 0xff79818c },
        { juce::PopupMenu::backgroundColourId, 0xff1b1f26 },
        { juce::PopupMenu::textColourId, 0xffc4cad3 },
        // The starting accent pair: 0xffff4a2b, 0xffff7861.
        { juce::PopupMenu::highlightedBackgroundColourId, 0xe6ff4a2b },
        { juce::PopupMenu::highlightedTextColourId, 0xff0b0d11 },
        { juce::TextEditor::highlightColourId, 0x59ff4a2b },
        { juce::CaretComponent::caretColourId, 0xffff4a2b },
    };

    // The id is printed in hex when a colour does not match.
    for (const auto& [id, argb] : colourIds)
        EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), argb) << "colour id 0x" << juce::String::toHexString (id);

    juce::TextButton button ("OK");
    juce::ComboBox combo;
    const auto buttonFont = lookAndFeel.getTextButtonFont (button, 60); // the same at every height
    const auto comboFont = lookAndFeel.getComboBoxFont (combo);
    const auto menuFont = lookAndFeel.getPopupMenuFont();

    // Each font is also compared by typeface pointer with makeFont at the same height and weight,
    // so the kit's own typeface is used, not merely a similar one.
    struct FontCase { const char* what; juce::Font font; float height; bool bold; float kerning; };
    const std::vector<FontCase> fonts {
        { "text button", buttonFont, 10.5f, true, 0.08f },
        { "combo box", comboFont, 10.5f, true, 0.06f },
        { "popup menu", menuFont, 13.0f, false, 0.0f },
    };

    for (const auto& c : fonts)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
        EXPECT_EQ (c.font.isBold(), c.bold);
        EXPECT_FLOAT_EQ (c.font.getExtraKerningFactor(), c.kerning);
        EXPECT_EQ (c.font.getTypefacePtr(), glass::makeFont (c.height, c.bold).getTypefacePtr());
    }
}

TEST_F (GlassLook, SliderValueLabelsAreCentredBrightAndSizedByTheTightFlag)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxBelow);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setBounds (0, 0, 200, 60);

    // The slider's text box is its first child. The cast fails the test at once if it is anything
    // but a Label.
    auto* valueLabel = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
    ASSERT_NE (valueLabel, nullptr);
    EXPECT_EQ (valueLabel->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (valueLabel->findColour (juce::Label::textColourId).getARGB(), 0xfff2f5f8u);
    EXPECT_EQ (valueLabel->findColour (juce::Label::backgroundColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (valueLabel->findColour (juce::Label::outlineColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (valueLabel->findColour (juce::Label::backgroundWhenEditingColourId).getARGB(), 0xff1b1f26u);
    EXPECT_EQ (valueLabel->findColour (juce::Label::outlineWhenEditingColourId).getARGB(), 0x99ff4a2bu);

    // A value label under a slider is 13.5 bold by default. The a5TightValue property on the
    // slider (the label's parent) switches it to 10.5.
    EXPECT_FLOAT_EQ (lookAndFeel.getLabelFont (*valueLabel).getHeight(), 13.5f);
    EXPECT_TRUE (lookAndFeel.getLabelFont (*valueLabel).isBold());
    slider.getProperties().set ("a5TightValue", true);
    EXPECT_FLOAT_EQ (lookAndFeel.getLabelFont (*valueLabel).getHeight(), 10.5f);

    // A label of its own keeps its own font.
    juce::Label plain ("plain", "Plain");
    // A label outside any slider keeps the font set on it.
    plain.setFont (juce::Font (21.0f));
    EXPECT_FLOAT_EQ (lookAndFeel.getLabelFont (plain).getHeight(), 21.0f);

    slider.setLookAndFeel (nullptr);
}

TEST_F (GlassLook, NewAccentsReachHighlightsCaretAndTheNextPaintOfLitButtons)
{
    juce::TextButton button ("ON");
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 120, 32);
    button.setToggleState (true, juce::dontSendNotification);

    // (60, 12) lies inside the lit body of the 120 x 32 button, above its text.
    const auto before = renderComponent (button).getPixelAt (60, 12);
    EXPECT_LT (hueGap (hueDegrees (before), hueDegrees (juce::Colour (0xffff4a2b))), 12.0f);

    // After the call, highlights, text selection and caret take the first colour of the pair, and
    // highlighted text stays ink.
    lookAndFeel.setAccentColours (0xff2b8cff, 0xff61b0ff);

    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xe62b8cffu);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xff0b0d11u);
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::highlightColourId).getARGB(), 0x592b8cffu);
    EXPECT_EQ (lookAndFeel.findColour (juce::CaretComponent::caretColourId).getARGB(), 0xff2b8cffu);

    // The same button, with nothing else changed, paints in the new hue on its next paint.
    const auto after = renderComponent (button).getPixelAt (60, 12);
    EXPECT_LT (hueGap (hueDegrees (after), hueDegrees (juce::Colour (0xff2b8cff))), 12.0f);
    EXPECT_GT (after.getSaturation(), 0.5f);

    button.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (GlassLook, ButtonsAreGlassPillsWithReadableText)
{
    juce::TextButton button ("COPY");
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 120, 32);

    // Resting: a neutral body between the raised and the sunk surface colours, round ends.
    auto image = renderComponent (button);
    savePng (image, "glass_button_off.png");
    // The expected resting body is half way between the raised surface and a slightly darkened
    // surface. It is checked at (10, 16), on the vertical centre of the 32 px button.
    const auto middle = juce::Colour (palette::surfaceRaised).interpolatedWith (juce::Colour (palette::surface).darker (0.1f), 0.5f);
    EXPECT_LE (channelDistance (image.getPixelAt (10, 16), middle), 4);
    // Points near the corners lie outside the rounded ends, so they show only the background.
    EXPECT_LE (channelDistance (image.getPixelAt (3, 3), background), 6) << "corner outside the pill";
    EXPECT_LE (channelDistance (image.getPixelAt (116, 29), background), 6) << "corner outside the pill";
    // The brightest pixel in the text area is a glyph's core, which must be the text colour.
    EXPECT_LE (channelDistance (brightestIn (image, { 30, 8, 60, 16 }), juce::Colour (palette::text)), 12);

    // Lit: the accent's hue, with ink text.
    button.setToggleState (true, juce::dontSendNotification);
    image = renderComponent (button);
    savePng (image, "glass_button_on.png");
    const auto body = image.getPixelAt (10, 16);
    EXPECT_LT (hueGap (hueDegrees (body), hueDegrees (juce::Colour (palette::accent))), 12.0f);
    EXPECT_GT (body.getSaturation(), 0.5f);

    // The lit button's text is its darkest pixel, searched over the same 60 x 16 text area.
    auto darkest = image.getPixelAt (60, 16);
    for (int y = 8; y < 24; ++y)
        for (int x = 30; x < 90; ++x)
            if (image.getPixelAt (x, y).getBrightness() < darkest.getBrightness())
                darkest = image.getPixelAt (x, y);

    EXPECT_LE (channelDistance (darkest, juce::Colour (palette::ink)), 16);

    button.setLookAndFeel (nullptr);
}

TEST_F (GlassLook, DisabledControlsKeepTheirGeometryAtOpacity038)
{
    // No text: each call of the look-and-feel fades on its own, so text over a faded body is
    // not the same as the whole button faded at once.
    juce::TextButton lit, resting;
    lit.setToggleState (true, juce::dontSendNotification);
    juce::Slider horizontal (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    juce::Slider vertical (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    horizontal.setValue (0.6);
    vertical.setValue (0.3);

    // Four controls, two lit or set part way, so the fade is checked on the accent, the track and
    // the thumb.
    struct Case { const char* what; juce::Component& control; int w, h; };
    const std::vector<Case> cases {
        { "lit button", lit, 100, 30 },
        { "resting button", resting, 100, 30 },
        { "horizontal slider", horizontal, 200, 32 },
        { "vertical slider", vertical, 32, 160 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Disabled through a parent, as a whole disabled section is.
        juce::Component parent;
        // A fresh parent each pass. The control is removed again at the end, before that parent is
        // destroyed.
        parent.addAndMakeVisible (c.control);
        c.control.setLookAndFeel (&lookAndFeel);
        c.control.setBounds (0, 0, c.w, c.h);

        const auto enabled = renderComponent (c.control);
        parent.setEnabled (false);
        const auto disabled = renderComponent (c.control);
        savePng (disabled, juce::String ("glass_disabled_") + juce::String (c.what).replaceCharacter (' ', '_') + ".png");

        // The enabled render must differ from a blank one by more than 40, so that the fade check
        // below cannot pass on an empty image.
        EXPECT_GT (largestDifference (enabled, blankImage (c.w, c.h, background)), 40) << "something is drawn";
        // Within 2 levels of a 0.38 blend with the background. For a background channel of 8 and a
        // full channel of 255 that is 8 + 0.38 x 247 = about 102.
        EXPECT_LE (largestFadeError (enabled, disabled, background, 0.38f), 2);

        c.control.setLookAndFeel (nullptr);
        parent.removeChildComponent (&c.control);
    }
}

TEST_F (GlassLook, DisabledSliderValueTextIsDimmed)
{
    juce::Component parent;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxBelow);
    parent.addAndMakeVisible (slider);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setRange (0.0, 100.0, 1.0);
    slider.setValue (88.0);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 22);
    slider.setBounds (0, 0, 200, 60);

    auto* label = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    label->setBounds (label->getBounds()); // already laid out by the slider
    // The label's bounds are in slider coordinates. The slider sits at the origin, so they are
    // also image coordinates.
    const auto textArea = label->getBounds();

    const auto enabled = brightestIn (renderComponent (slider), textArea);
    // Enabled value text is drawn in the bright text colour.
    EXPECT_LE (channelDistance (enabled, juce::Colour (palette::textBright)), 10);

    // Disabled on the slider itself, not through a parent.
    slider.setEnabled (false);
    const auto disabledImage = renderComponent (slider);
    savePng (disabledImage, "glass_slider_disabled_value.png");
    const auto disabled = brightestIn (disabledImage, textArea);
    // Text alpha 102/255 over the window background (only the label, not the track, is in the area).
    const auto expected = background.interpolatedWith (juce::Colour (palette::textBright), 102.0f / 255.0f);
    EXPECT_LE (channelDistance (disabled, expected), 8);

    slider.setLookAndFeel (nullptr);
}

TEST_F (GlassLook, FocusRingsFollowKeyboardFocusEvenOnATinyButton)
{
    juce::TextButton tiny; // no text, so that only the ring and the body are drawn
    tiny.setLookAndFeel (&lookAndFeel);
    tiny.setWantsKeyboardFocus (true);
    tiny.setBounds (10, 10, 60, 4); // glass body of zero height, corner 0

    // A second focusable button gives focus somewhere else first, so the unfocused render really
    // has no ring.
    juce::TextButton other ("Y");
    other.setWantsKeyboardFocus (true);
    other.setBounds (10, 100, 60, 30);

    FocusWindow window (tiny);
    window.addAndMakeVisible (other);

    // Focus moves to the other button first, then to the tiny one, and each is rendered in turn.
    ASSERT_TRUE (FocusWindow::focus (other));
    const auto unfocused = renderComponent (tiny);
    ASSERT_TRUE (FocusWindow::focus (tiny));
    const auto focused = renderComponent (tiny);
    savePng (focused, "glass_tiny_button_focused.png");

    // The ring is 2.8 px larger than the (empty) body: its top edge crosses row 0 to row 1.
    const auto ringPixel = brightestIn (focused, { 20, 0, 20, 1 });
    // The brightest pixel of row 0 belongs to the ring and must carry the accent's hue and colour.
    EXPECT_LT (hueGap (hueDegrees (ringPixel), hueDegrees (juce::Colour (palette::accent))), 15.0f);
    EXPECT_GT (ringPixel.getSaturation(), 0.4f);
    // The ring changes some pixels by more than 60, so it is plainly visible even with no body.
    EXPECT_GT (largestDifference (focused, unfocused), 60);

    tiny.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (GlassLook, LinearSlidersClampTheThumbAndSpanToTheTrack)
{
    // The slider only supplies its style and properties. Each render calls drawLinearSlider
    // directly with an explicit thumb position.
    juce::Slider slider;
    slider.setBounds (0, 0, 200, 40);

    // The min and max positions are passed as 0 for these single-value styles.
    const auto draw = [&] (juce::Slider::SliderStyle style, int w, int h, float pos)
    {
        return paintInto (w, h, background, [&] (juce::Graphics& g)
        {
            lookAndFeel.drawLinearSlider (g, 0, 0, w, h, pos, 0.0f, 0.0f, style, slider);
        });
    };

    // Horizontal track: x from 4 to 196, centre line y 20.
    const auto atEnd = draw (juce::Slider::LinearHorizontal, 200, 40, 196.0f);
    // A position of 500 lies past the track end at 196, so it must render exactly like 196.
    EXPECT_EQ (largestDifference (draw (juce::Slider::LinearHorizontal, 200, 40, 500.0f), atEnd), 0);
    const auto atStart = draw (juce::Slider::LinearHorizontal, 200, 40, 4.0f);
    // A position of -80 must render exactly like the start at 4, yet the two ends must differ
    // strongly.
    EXPECT_EQ (largestDifference (draw (juce::Slider::LinearHorizontal, 200, 40, -80.0f), atStart), 0);
    EXPECT_GT (largestDifference (atStart, atEnd), 100);

    // 100.5 sits near the middle of the track from 4 to 196 (midpoint 100).
    const auto middle = draw (juce::Slider::LinearHorizontal, 200, 40, 100.5f);
    savePng (middle, "glass_linear_horizontal.png");
    EXPECT_LE (channelDistance (middle.getPixelAt (8, 20), juce::Colour (palette::accent)), 14) << "span starts in the accent";
    EXPECT_LE (channelDistance (middle.getPixelAt (170, 20), juce::Colour (palette::track)), 3) << "track beyond the thumb";
    EXPECT_LE (channelDistance (middle.getPixelAt (100, 20), juce::Colour (palette::textBright)), 30) << "thumb mark";
    // A 20 px thumb centred on row 20 covers rows 10 to 30, so row 2 stays background.
    EXPECT_LE (channelDistance (middle.getPixelAt (100, 2), background), 3) << "thumb of 20 px stays inside";

    // Vertical track: y from 4 to 156, the span grows from the bottom.
    const auto bottom = draw (juce::Slider::LinearVertical, 40, 160, 156.0f);
    // 400 clamps to the bottom at 156, and -1 clamps to the top at 4.
    EXPECT_EQ (largestDifference (draw (juce::Slider::LinearVertical, 40, 160, 400.0f), bottom), 0);
    const auto top = draw (juce::Slider::LinearVertical, 40, 160, 4.0f);
    EXPECT_EQ (largestDifference (draw (juce::Slider::LinearVertical, 40, 160, -1.0f), top), 0);

    // 80 is the middle of 4 to 156. Row 152 near the bottom is inside the accent span, and row 20
    // above the thumb is bare track.
    const auto vertical = draw (juce::Slider::LinearVertical, 40, 160, 80.0f);
    savePng (vertical, "glass_linear_vertical.png");
    EXPECT_LE (channelDistance (vertical.getPixelAt (20, 152), juce::Colour (palette::accent)), 14);
    EXPECT_LE (channelDistance (vertical.getPixelAt (20, 20), juce::Colour (palette::track)), 3);
}

TEST_F (GlassLook, OtherSliderStylesAreDrawnByTheBaseClass)
{
    juce::Slider slider;
    slider.setBounds (0, 0, 200, 40);

    // Bar and multi-value styles must be drawn exactly as LookAndFeel_V4 draws them.
    for (const auto style : { juce::Slider::LinearBar, juce::Slider::LinearBarVertical,
                              juce::Slider::TwoValueHorizontal, juce::Slider::ThreeValueVertical })
    {
        slider.setSliderStyle (style);
        const auto mine = paintInto (200, 40, background, [&] (juce::Graphics& g)
        { lookAndFeel.drawLinearSlider (g, 0, 0, 200, 40, 120.0f, 40.0f, 160.0f, style, slider); });
        // The qualified name skips virtual dispatch and calls the base class's drawLinearSlider
        // directly, as the reference.
        const auto base = paintInto (200, 40, background, [&] (juce::Graphics& g)
        { lookAndFeel.juce::LookAndFeel_V4::drawLinearSlider (g, 0, 0, 200, 40, 120.0f, 40.0f, 160.0f, style, slider); });

        EXPECT_EQ (largestDifference (mine, base), 0) << "style " << (int) style;
    }
}

TEST_F (GlassLook, ComboBoxIsAGlassFieldWithAChevron)
{
    juce::ComboBox combo;
    combo.setLookAndFeel (&lookAndFeel);
    combo.addItem ("Default", 1);
    combo.setSelectedId (1, juce::dontSendNotification);
    combo.setBounds (0, 0, 160, 28);

    const auto image = renderComponent (combo);
    savePng (image, "glass_combo.png");

    // Chevron tip at (r - 14, cy + 3) with r = 159.2 and cy = 14.
    EXPECT_LE (channelDistance (image.getPixelAt (145, 16), juce::Colour (palette::textMuted)), 30);
    // A corner radius of 8 leaves (1, 1) outside the field, while (8, 8) is inside the body.
    EXPECT_LE (channelDistance (image.getPixelAt (1, 1), background), 6) << "corner 8 leaves the corner empty";
    EXPECT_GT (channelDistance (image.getPixelAt (8, 8), background), 10) << "body inside";

    combo.setLookAndFeel (nullptr);
}

TEST_F (GlassLook, KnobBodiesAreSizedForTheirPadAndScaleAndReused)
{
    struct Case { int diameter; float scale; int pixels; };
    // side = max(8, d) + 2 ceil(0.3 max(8, d)), times the scale, rounded up.
    const std::vector<Case> cases { { 16, 1.0f, 26 }, { 16, 2.0f, 52 }, { 4, 1.0f, 14 }, { 20, 1.5f, 48 } };

    for (const auto& c : cases)
    {
        // For example, diameter 16 at scale 1: 16 + 2 x ceil(4.8) = 26. Diameter 4 is raised to 8:
        // 8 + 2 x ceil(2.4) = 14. Diameter 20 at scale 1.5: (20 + 2 x 6) x 1.5 = 48.
        const auto& image = lookAndFeel.getKnobImage (c.diameter, c.scale);
        EXPECT_EQ (image.getWidth(), c.pixels) << c.diameter << " at " << c.scale;
        EXPECT_EQ (image.getHeight(), c.pixels);
        // Opaque body at the centre, transparent corners.
        EXPECT_EQ (image.getPixelAt (c.pixels / 2, c.pixels / 2).getAlpha(), 255);
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    }

    // A second request with the same diameter and scale returns the same pixel data, so a cached
    // image is reused rather than redrawn.
    const auto* firstPixels = lookAndFeel.getKnobImage (16, 2.0f).getPixelData();
    EXPECT_EQ (lookAndFeel.getKnobImage (16, 2.0f).getPixelData(), firstPixels) << "a hit draws nothing anew";
}

//==============================================================================
TEST (GlassEasing, EaseOutCubicIsTheBezierCurveClampedToItsEnds)
{
    // The cubic Bezier (0,0) (0.16,1) (0.3,1) (1,1), solved here by bisection.
    const auto reference = [] (double p)
    {
        // The x control points 0, 0.16, 0.3 and 1 rise, so x(t) is monotonic and bisection finds
        // the t with x(t) = p. Sixty halvings go below double precision.
        double lo = 0.0, hi = 1.0;

        for (int i = 0; i < 60; ++i)
        {
            const auto t = 0.5 * (lo + hi);
            const auto x = 3 * (1 - t) * (1 - t) * t * 0.16 + 3 * (1 - t) * t * t * 0.3 + t * t * t;
            (x < p ? lo : hi) = t;
        }

        const auto t = 0.5 * (lo + hi);
        // y(t) for the control values 0, 1, 1, 1.
        return 3 * (1 - t) * (1 - t) * t + 3 * (1 - t) * t * t + t * t * t;
    };

    // Interior points 0.01 to 0.99 must match the reference curve within 2e-4.
    for (int i = 1; i < 100; ++i)
    {
        const auto p = (double) i / 100.0;
        EXPECT_NEAR (glass::easeOutCubic ((float) p), reference (p), 2.0e-4) << "p " << p;
    }

    // At and below 0 the result is exactly 0, and at and above 1 it is within 1e-6 of 1.
    for (const auto p : { -5.0f, -0.001f, 0.0f })
        EXPECT_EQ (glass::easeOutCubic (p), 0.0f) << p;

    for (const auto p : { 1.0f, 1.001f, 7.0f })
        EXPECT_NEAR (glass::easeOutCubic (p), 1.0f, 1.0e-6f) << p;

    // The curve crosses 0.5 between p = 0.08 and p = 0.12.
    EXPECT_GT (glass::easeOutCubic (0.12f), 0.5f) << "steep start: half way well before p = 0.2";
    EXPECT_LT (glass::easeOutCubic (0.08f), 0.5f);

    // Over 1001 samples the curve never goes down.
    auto previous = 0.0f;
    for (int i = 0; i <= 1000; ++i)
    {
        const auto v = glass::easeOutCubic ((float) i / 1000.0f);
        EXPECT_GE (v, previous) << i;
        previous = v;
    }
}

TEST (GlassHueRules, WarmAccentPullsYellowToGreenTowardsOrange)
{
    // f is the strength of the pull: the hue moves 9.5 f degrees, the saturation grows by 16 f %.
    struct Case { float hue, saturation; float f, expectedSaturation; };
    // For 55 degrees at saturation 0.5 and f = 1, the hue goes to 45.5 and the saturation to 0.5 x
    // 1.16 = 0.58. At 60 degrees the same factor gives 1.16, which is capped at 1. With f = 0.8
    // the factor is 1 + 0.16 x 0.8 = 1.128, and with k = 0.5 it is 1.08.
    const std::vector<Case> cases {
        { 60.0f, 1.0f, 1.0f, 1.0f },           // full weight, saturation capped at 1
        { 55.0f, 0.5f, 1.0f, 0.58f },
        { 60.0f, 0.2f, 0.8f, 0.2f * 1.128f },  // weak saturation: f = 4 x 0.2
        { 36.0f, 0.8f, 0.5f, 0.8f * 1.08f },   // rising edge: k = 0.5
        { 85.0f, 0.8f, 0.5f, 0.8f * 1.08f },   // falling edge: k = 0.5
    };

    for (const auto& c : cases)
    {
        // Built from hue, saturation and brightness in 0 to 1, with alpha 200, which must come
        // through unchanged.
        const auto in = juce::Colour (c.hue / 360.0f, c.saturation, 1.0f, (juce::uint8) 200);
        const auto out = glass::warmAccent (in);
        // 8-bit channels move a weakly saturated hue by up to about a degree.
        EXPECT_NEAR (hueDegrees (out), hueDegrees (in) - 9.5f * c.f, c.saturation < 0.5f ? 1.5f : 0.6f) << c.hue;
        EXPECT_NEAR (out.getSaturation(), c.expectedSaturation, 0.012f) << c.hue;
        // Only hue and saturation move; brightness stays within 0.005.
        EXPECT_NEAR (out.getBrightness(), in.getBrightness(), 0.005f);
        EXPECT_EQ (out.getAlpha(), 200);
    }

    // Reds, oranges below 32 degrees, greens from 100 degrees, blues and greys pass unchanged.
    for (const auto argb : { 0xffff0000u, 0xffff8800u, 0xff2b8cffu, 0xff00ff00u, 0xff808080u, 0x80ffffffu, 0xff7f00ffu })
        EXPECT_EQ (glass::warmAccent (juce::Colour (argb)).getARGB(), argb) << std::hex << argb;
}

TEST (GlassHueRules, GlassTintTakesAWarmReferencesHueAndLiftsSaturation)
{
    // A cool colour at half alpha. The tint takes its brightness of 0.6 but returns full alpha.
    const auto colour = juce::Colour (200.0f / 360.0f, 0.3f, 0.6f, (juce::uint8) 128);

    struct Case { float referenceHue, referenceSaturation; float expectedSaturation; };
    // The expected saturations work out to 1, 0.3 + 0.105 x 0.4 = 0.342, and 0.3 + 0.51 x 0.5 =
    // 0.555 for both edge cases.
    const std::vector<Case> cases {
        { 20.0f, 0.8f, 1.0f },              // target min(1, 1.35 x 0.8), full weight
        { 20.0f, 0.1f, 0.3f + (0.405f - 0.3f) * 0.4f }, // f = 4 x 0.1; target 1.35 x 0.3
        { 85.0f, 0.6f, 0.3f + (0.81f - 0.3f) * 0.5f },  // k = 0.5 between 70 and 100 degrees
        { 340.0f, 0.6f, 0.3f + (0.81f - 0.3f) * 0.5f }, // k = 0.5 between 320 and 360 degrees
    };

    for (const auto& c : cases)
    {
        const auto reference = juce::Colour (c.referenceHue / 360.0f, c.referenceSaturation, 1.0f, 1.0f);
        const auto out = glass::glassTint (reference, colour);
        // The output takes the reference's hue to within a degree.
        EXPECT_NEAR (hueDegrees (out), hueDegrees (reference), 1.0f) << c.referenceHue;
        EXPECT_NEAR (out.getSaturation(), c.expectedSaturation, 0.012f) << c.referenceHue;
        EXPECT_NEAR (out.getBrightness(), 0.6f, 0.005f);
        EXPECT_EQ (out.getAlpha(), 255) << "full opacity";
    }

    // For these references the colour comes back unchanged, including its alpha of 128, unlike the
    // full alpha above.
    for (const auto reference : { 0xff808080u, 0xff2b8cffu, 0xff00ff00u, 0xff000000u })
        EXPECT_EQ (glass::glassTint (juce::Colour (reference), colour), colour) << std::hex << reference;
}

//==============================================================================
TEST (GlassSurfaces, CornersBeyondHalfTheHeightAreHalfTheHeight)
{
    // The area is 24 high, so any corner of 12 or more must draw the same as 12.
    const juce::Rectangle<float> area (10.0f, 8.0f, 120.0f, 24.0f);
    const juce::Colour a (0xffff4a2b), b (0xffff7861);

    for (const auto down : { false, true })
    {
        const auto pill = [&] (float corner) { return paintInto (140, 40, background, [&] (juce::Graphics& g)
        { glass::paintGlassButton (g, area, a, b, corner, down); }); };
        const auto surface = [&] (float corner) { return paintInto (140, 40, background, [&] (juce::Graphics& g)
        { glass::paintGlassSurface (g, area, corner, true, down); }); };

        EXPECT_EQ (largestDifference (pill (400.0f), pill (12.0f)), 0) << "down " << down;
        EXPECT_EQ (largestDifference (surface (400.0f), surface (12.0f)), 0) << "down " << down;
        // A corner of 4, below half the height, gives a visibly different shape.
        EXPECT_GT (largestDifference (pill (4.0f), pill (12.0f)), 20) << "a smaller corner is honoured";
    }

    // Pressed surfaces are darker at the top than resting ones.
    const auto resting = paintInto (140, 40, background, [&] (juce::Graphics& g) { glass::paintGlassSurface (g, area, 8.0f, false, false); });
    const auto pressed = paintInto (140, 40, background, [&] (juce::Graphics& g) { glass::paintGlassSurface (g, area, 8.0f, false, true); });
    // Row 11 is 3 px inside the top edge at y 8, where the pressed surface must be darker.
    EXPECT_LT (pressed.getPixelAt (70, 11).getBrightness(), resting.getPixelAt (70, 11).getBrightness());

    // Degenerate areas draw without failing.
    paintInto (20, 20, background, [&] (juce::Graphics& g)
    {
        // Zero width, zero height, and a sheen narrower than its corner radius must all paint
        // without failing.
        glass::paintGlassButton (g, { 2.0f, 2.0f, 0.0f, 0.0f }, a, b, 5.0f, false);
        glass::paintGlassButton (g, { 2.0f, 2.0f, 10.0f, 0.0f }, a, b, 5.0f, true);
        glass::paintGlassSurface (g, { 2.0f, 2.0f, 0.0f, 0.0f }, 5.0f, true, false);
        glass::paintGlassSurface (g, { 2.0f, 2.0f, 10.0f, 0.0f }, 5.0f, false, true);
        glass::paintTopSheen (g, { 2.0f, 2.0f, 1.5f, 5.0f }, 2.0f, 0.5f);
    });
}

TEST (GlassSurfaces, TopSheenLightsOnlyTheTopInsideEdge)
{
    const auto grey = juce::Colour (0xff404040);
    const auto sheen = paintInto (100, 40, grey, [] (juce::Graphics& g)
    { glass::paintTopSheen (g, { 0.0f, 10.0f, 100.0f, 20.0f }, 6.0f, 0.5f); });

    // Row 11 is the lit line; full alpha 0.5 between 15 % and 85 % of the width, fading to the ends.
    EXPECT_LE (channelDistance (sheen.getPixelAt (50, 11), grey.interpolatedWith (juce::Colours::white, 0.5f)), 3);
    // x = 4 lies in the first 15 % of the width (15 px), where the sheen is still fading in.
    EXPECT_LT (sheen.getPixelAt (4, 11).getBrightness(), sheen.getPixelAt (50, 11).getBrightness());
    // Rows above the area and further inside it stay untouched; only row 11 is lit.
    for (const auto y : { 9, 10, 12, 20 })
        EXPECT_EQ (sheen.getPixelAt (50, y), grey) << "row " << y;

    // Zero and negative alpha draw nothing at all.
    for (const auto alpha : { 0.0f, -1.0f })
        EXPECT_EQ (largestDifference (paintInto (100, 40, grey, [alpha] (juce::Graphics& g)
                   { glass::paintTopSheen (g, { 0.0f, 10.0f, 100.0f, 20.0f }, 6.0f, alpha); }), blankImage (100, 40, grey)), 0);
}

TEST (GlassSurfaces, DisabledFadeLeavesEnabledDrawingAlone)
{
    juce::Component parent, child;
    parent.addAndMakeVisible (child);
    const auto white = juce::Colour (0xffffffff);

    const auto paintRed = [&] { return paintInto (10, 10, white, [&] (juce::Graphics& g)
    {
        // The fade applies only while the component is disabled, here through its parent.
        glass::ScopedDisabledFade fade (g, child);
        g.fillAll (juce::Colours::red);
    }); };

    EXPECT_EQ (paintRed().getPixelAt (5, 5), juce::Colours::red);

    parent.setEnabled (false);
    const auto faded = paintRed().getPixelAt (5, 5);
    // Red at 0.38 opacity over white keeps red at 255 and gives green 255 x (1 - 0.38) = about
    // 158.
    EXPECT_EQ (faded.getRed(), 255);
    EXPECT_NEAR (faded.getGreen(), 255 * 0.62, 1.5);

    // The graphics state is whole again after the scope: later drawing is at full strength.
    const auto after = paintInto (10, 10, white, [&] (juce::Graphics& g)
    {
        { glass::ScopedDisabledFade fade (g, child); g.fillAll (juce::Colours::red); }
        g.setColour (juce::Colours::blue);
        g.fillRect (0, 0, 5, 5);
    });
    // Blue comes out exact at (2, 2), so no fade outlives the scope.
    EXPECT_EQ (after.getPixelAt (2, 2), juce::Colours::blue);
}

//==============================================================================
TEST (GlassPanels, VignetteDarkensOnlyTheCornersAndIsCappedAt02)
{
    const auto white = juce::Colour (0xffffffff);
    const juce::Rectangle<float> area (0.0f, 0.0f, 200.0f, 100.0f);
    const auto vignette = [&] (float strength)
    { return paintInto (200, 100, white, [&] (juce::Graphics& g) { glass::paintVignette (g, area, strength); }); };

    // Strengths are capped at 0.2: 0.9 and 5.0 draw the same as 0.2, while 0.1 draws lighter.
    const auto capped = vignette (0.2f);
    savePng (capped, "glass_vignette.png");
    EXPECT_EQ (largestDifference (vignette (0.9f), capped), 0);
    EXPECT_EQ (largestDifference (vignette (5.0f), capped), 0);
    EXPECT_GT (largestDifference (vignette (0.1f), capped), 5);

    // Black at alpha 0.2 at each corner; nothing beyond 0.2 of the diagonal from a corner.
    for (const auto corner : { juce::Point<int> (0, 0), { 199, 0 }, { 0, 99 }, { 199, 99 } })
        EXPECT_NEAR (capped.getPixelAt (corner.x, corner.y).getRed(), 255 * 0.8, 4.0) << corner.toString();

    // The centre of the area is untouched.
    EXPECT_EQ (capped.getPixelAt (100, 50), white);
    // The diagonal is the square root of 200 squared plus 100 squared, about 223.6, and 0.2 of it
    // is 44.7.
    EXPECT_EQ (capped.getPixelAt (50, 0), white) << "50 px from the corner is past the radius of 44.7";

    // Zero and negative strengths draw nothing.
    for (const auto strength : { 0.0f, -0.5f })
        EXPECT_EQ (largestDifference (vignette (strength), blankImage (200, 100, white)), 0);
}

TEST (GlassPanels, GrainTileIsFixedBlackAndWhiteAtMiddlingAlpha)
{
    // Two calls give identical tiles, so the grain is fixed rather than drawn afresh each time.
    const auto tile = glass::detail::makeNoiseTile();
    ASSERT_EQ (tile.getWidth(), 128);
    ASSERT_EQ (tile.getHeight(), 128);
    EXPECT_EQ (largestDifference (glass::detail::makeNoiseTile(), tile), 0);

    int whites = 0, lowest = 255, highest = 0;
    double alphaSum = 0.0;
    std::set<juce::uint32> distinctRows;

    for (int y = 0; y < 128; ++y)
    {
        juce::uint32 rowHash = 0;

        for (int x = 0; x < 128; ++x)
        {
            const auto p = tile.getPixelAt (x, y);
            const auto a = p.getAlpha();
            lowest = juce::jmin (lowest, (int) a);
            highest = juce::jmax (highest, (int) a);
            alphaSum += a;
            const auto isWhite = p.getRed() > 250 && p.getGreen() > 250 && p.getBlue() > 250;
            const auto isBlack = p.getRed() == 0 && p.getGreen() == 0 && p.getBlue() == 0;
            EXPECT_TRUE (isWhite || isBlack) << x << "," << y;
            whites += isWhite ? 1 : 0;
            // A hash of each row, used to check that no row repeats.
            rowHash = rowHash * 31u + p.getARGB();
        }

        distinctRows.insert (rowHash);
    }

    // Alpha 255 x ((q3 + q2)/4 + 0.25), q uniform in 0..1: between 64 and 191, mean 127.5.
    EXPECT_GE (lowest, 64);
    EXPECT_LE (highest, 191);
    EXPECT_LE (lowest, 70);
    EXPECT_GE (highest, 185);
    // 16384 is the 128 x 128 pixels, and their mean alpha should be 255 x 0.5 = 127.5.
    EXPECT_NEAR (alphaSum / 16384.0, 127.5, 1.5);
    // About half of the 16384 pixels, 8192, are white.
    EXPECT_NEAR (whites, 8192, 300);
    EXPECT_EQ (distinctRows.size(), 128u) << "no row repeats";
}

TEST (GlassPanels, GrainIsFaintRepeatableAndAnchoredToTheArea)
{
    const auto grey = juce::Colour (0xff808080);
    const auto noise = [&] (juce::Rectangle<float> area, float amount)
    { return paintInto (160, 160, grey, [&] (juce::Graphics& g) { glass::paintNoise (g, area, amount); }); };

    const juce::Rectangle<float> area (0.0f, 0.0f, 140.0f, 140.0f);
    const auto full = noise (area, 0.012f);
    // Amounts above 0.012 draw the same as 0.012.
    EXPECT_EQ (largestDifference (noise (area, 1.0f), full), 0) << "never above opacity 0.012";
    EXPECT_EQ (largestDifference (noise (area, 0.012f), full), 0) << "the same grain every call";
    // The grain stays within 2 levels of the grey. A tile alpha of at most 0.75 at opacity 0.012
    // over a channel gap of about 128 is near 1.2 levels.
    EXPECT_LE (largestDifference (full, blankImage (160, 160, grey)), 2);
    EXPECT_GT (largestDifference (full, blankImage (160, 160, grey)), 0);
    EXPECT_EQ (largestDifference (noise (area, 0.0f), blankImage (160, 160, grey)), 0);

    // Anchored at the area's floored origin: a shifted area shows the same grain shifted.
    const auto shifted = noise ({ 9.6f, 17.2f, 140.0f, 140.0f }, 0.012f);
    int mismatches = 0;

    for (int y = 20; y < 140; ++y)
        for (int x = 12; x < 140; ++x)
            mismatches += shifted.getPixelAt (x, y) != full.getPixelAt (x - 9, y - 17) ? 1 : 0;

    EXPECT_EQ (mismatches, 0);
}

TEST (GlassPanels, PanelAtIntensityZeroStillHasVignetteAndGrain)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 240.0f, 120.0f);
    const juce::Colour colour (0xffff4a2b);
    const auto white = juce::Colour (0xffffffff);

    glass::GlassPanelStyle style;
    style.wash = 0.5f;
    style.glow = 0.8f;
    style.hotSpot = 0.6f;
    style.tintGlow = 0.5f;
    style.tintHueShift = 0.9f;
    style.floorGlow = 0.5f;
    style.glowX = 0.5f;
    style.glowY = 0.3f;
    style.vignette = 0.6f;
    style.grain = 0.02f;

    const auto panel = [&] (float intensity)
    { return paintInto (240, 120, white, [&] (juce::Graphics& g) { glass::paintGlassPanel (g, area, colour, style, intensity); }); };
    const auto vignetteAndGrain = paintInto (240, 120, white, [&] (juce::Graphics& g)
    {
        glass::paintVignette (g, area, style.vignette);
        glass::paintNoise (g, area, style.grain);
    });

    // At intensity 0 or below, only the vignette and the grain remain, exactly as when drawn
    // alone.
    EXPECT_EQ (largestDifference (panel (0.0f), vignetteAndGrain), 0);
    EXPECT_EQ (largestDifference (panel (-3.0f), vignetteAndGrain), 0);
    EXPECT_EQ (largestDifference (panel (4.0f), panel (1.0f)), 0) << "intensity is clamped to 1";
    // At full intensity the wash and glows change some pixels by more than 60.
    EXPECT_GT (largestDifference (panel (1.0f), vignetteAndGrain), 60);

    // Strengths past 1 saturate instead of tripping JUCE's alpha checks.
    auto strong = style;
    strong.wash = strong.glow = strong.hotSpot = strong.tintGlow = strong.floorGlow = 3.0f;
    const auto saturated = paintInto (240, 120, white, [&] (juce::Graphics& g) { glass::paintGlassPanel (g, area, colour, strong, 1.0f); });
    // Strengths of 3 are not cut back to what full intensity draws with the usual style; the
    // result differs by more than 10.
    EXPECT_GT (largestDifference (saturated, panel (1.0f)), 10);

    // Nothing at all for an empty area.
    EXPECT_EQ (largestDifference (paintInto (240, 120, white, [&] (juce::Graphics& g)
              { glass::paintGlassPanel (g, { 10.0f, 10.0f, 0.0f, 50.0f }, colour, style, 1.0f); }), blankImage (240, 120, white)), 0);
}

TEST (GlassPanels, GlowIsBrightestAtItsCentreAndKeepsThePanelsHue)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 300.0f, 200.0f);
    const juce::Colour colour (0xffff4a2b);

    glass::GlassPanelStyle style;
    style.glow = 0.7f;
    style.glowX = 0.7f;
    style.glowY = 0.4f;

    // The glow centre is at glowX x 300 = 210 and glowY x 200 = 80, the first pixel read below.
    const auto image = paintInto (300, 200, background, [&] (juce::Graphics& g) { glass::paintGlassPanel (g, area, colour, style, 1.0f); });
    savePng (image, "glass_panel_glow.png");

    const auto centre = image.getPixelAt (210, 80);
    // Brightness falls from the centre to (150, 80) and further to (20, 180).
    EXPECT_GT (centre.getBrightness(), image.getPixelAt (150, 80).getBrightness());
    EXPECT_GT (image.getPixelAt (150, 80).getBrightness(), image.getPixelAt (20, 180).getBrightness());
    EXPECT_LT (hueGap (hueDegrees (centre), hueDegrees (colour)), 10.0f);
    EXPECT_LE (channelDistance (image.getPixelAt (2, 198), background), 1) << "past 0.7 of the radius the glow is gone";
}

//==============================================================================
TEST_F (GlassLook, ScreenshotOfARepresentativePanel)
{
    juce::Component panel;
    panel.setSize (560, 300);

    // Paints the window background, a sheet-filled rounded panel inset by 10 px, the glass panel
    // over it, a top sheen and an edge line. The controls added to it draw on top.
    struct Backdrop : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (palette::windowBackground));
            glass::GlassPanelStyle style;
            style.wash = 0.04f;
            style.glow = 0.22f;
            style.tintGlow = 0.12f;
            style.tintHueShift = 0.06f;
            style.floorGlow = 0.1f;
            style.vignette = 0.2f;
            style.grain = 0.012f;
            style.glowX = 0.65f;
            style.glowY = 0.25f;
            style.hotSpot = 0.15f;
            const auto area = getLocalBounds().toFloat().reduced (10.0f);
            g.setColour (juce::Colour (palette::sheet));
            g.fillRoundedRectangle (area, 12.0f);
            glass::paintGlassPanel (g, area, juce::Colour (palette::accent), style, 1.0f);
            glass::paintTopSheen (g, area, 12.0f, 0.18f);
            g.setColour (juce::Colour (palette::edge));
            g.drawRoundedRectangle (area, 12.0f, 1.0f);
        }
    } backdrop;

    backdrop.setBounds (panel.getLocalBounds());
    panel.addAndMakeVisible (backdrop);

    // The disabled button and slider are disabled on their own, not through a parent.
    juce::TextButton on ("LINK ALL"), off ("COPY"), disabled ("UNDO");
    on.setToggleState (true, juce::dontSendNotification);
    disabled.setEnabled (false);
    juce::ComboBox presets;
    presets.addItem ("Gentle Glue", 1);
    presets.setSelectedId (1, juce::dontSendNotification);
    juce::Slider mix (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    mix.setRange (0.0, 100.0, 1.0);
    mix.setValue (64.0);
    juce::Slider trim (juce::Slider::LinearVertical, juce::Slider::TextBoxBelow);
    trim.setRange (-24.0, 24.0, 0.1);
    trim.setValue (6.0);
    juce::Slider locked (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    locked.setValue (0.3);
    locked.setEnabled (false);

    const std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> layout {
        { &on, { 30, 30, 110, 32 } },      { &off, { 150, 30, 90, 32 } },    { &disabled, { 250, 30, 90, 32 } },
        { &presets, { 30, 80, 220, 28 } }, { &mix, { 30, 130, 320, 32 } }, { &locked, { 30, 180, 320, 32 } },
        { &trim, { 440, 30, 60, 230 } },
    };

    // Every control gets the kit's look-and-feel and becomes a child of the backdrop, so rendering
    // the panel paints the backdrop and then the controls.
    for (const auto& [component, bounds] : layout)
    {
        component->setLookAndFeel (&lookAndFeel);
        component->setBounds (bounds);
        backdrop.addAndMakeVisible (component);
    }

    const auto image = renderComponent (panel);
    savePng (image, "glass_look.png");

    // The lit button, the panel and the disabled slider all show up where they were put.
    EXPECT_LT (hueGap (hueDegrees (image.getPixelAt (40, 46)), hueDegrees (juce::Colour (palette::accent))), 12.0f);
    EXPECT_GT (largestDifference (image, blankImage (560, 300, background)), 100);

    // The look-and-feel is taken off every control before the controls and the fixture are
    // destroyed.
    for (const auto& entry : layout)
        entry.first->setLookAndFeel (nullptr);
}
