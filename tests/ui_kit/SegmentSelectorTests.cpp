// The segmented choice control on real parameters: clicks, arrow keys and the wheel as host gestures
// and undo steps, values set from elsewhere, the pill's glide, accessibility, and what it draws.
#include "KitTestSupport.h"

#include "ui_kit/glass/SegmentSelector.h"
#include "ui_kit/glass/GlassPalette.h"

#include <cmath>
#include <thread>

using atrium5::glass::SegmentSelector;
using kittest::leftButton;
using kittest::mouseEvent;
using kittest::notch;
namespace palette = atrium5::glass::palette;

namespace
{
/** Choice parameters the way the band strip has them, plus a float one for values between segments. */
class ChoiceProcessor final : public testsupport::SilentProcessor
{
public:
    ChoiceProcessor()
        : SilentProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo())),
          state (*this, &undoManager, "PARAMETERS", createLayout())
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterChoice> (
            juce::ParameterID { "mode", 1 }, "Mode", juce::StringArray { "Down", "Up", "Gate" }, 0));
        layout.add (std::make_unique<juce::AudioParameterChoice> (
            juce::ParameterID { "wide", 1 }, "Wide", juce::StringArray { "A", "B", "C", "D", "E" }, 0));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "amount", 1 }, "Amount",
                                                                 juce::NormalisableRange<float> (0.0f, 4.0f), 0.0f));
        return layout;
    }

    juce::RangedAudioParameter& param (const juce::String& id) { return *state.getParameter (id); }

    float plain (const juce::String& id)
    {
        auto& p = param (id);
        return p.convertFrom0to1 (p.getValue());
    }

    void setPlain (const juce::String& id, float value)
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    void flushToTree() { state.copyState(); }

    const juce::String getName() const override { return "Selector test"; }

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState state;
};

const juce::StringArray threeLabels { "DOWN", "UP", "GATE" };

class SelectorTest : public ::testing::Test
{
protected:
    SelectorTest()
    {
        selector.setBounds (0, 0, 90, 24);
        selector.setWallClock ([this] { return wallNow; });
    }

    void click (int x, int y = 12) { selector.mouseDown (mouseEvent (selector, juce::Point<int> (x, y).toFloat(), leftButton)); }

    bool press (int keyCode, juce::ModifierKeys mods = {})
    {
        return selector.keyPressed (juce::KeyPress (keyCode, mods, 0));
    }

    void wheel (const juce::MouseWheelDetails& details)
    {
        selector.mouseWheelMove (mouseEvent (selector, { 45, 12 }, {}), details);
    }

    ChoiceProcessor processor;
    kittest::GestureCounter counter { processor };
    juce::RangedAudioParameter& mode = processor.param ("mode");
    std::int64_t wallNow = 5'000'000;
    SegmentSelector selector { mode, threeLabels, false, {} };
};

juce::MouseWheelDetails smooth (float deltaY)
{
    juce::MouseWheelDetails w {};
    w.deltaY = deltaY;
    w.isSmooth = true;
    return w;
}
} // namespace

//==============================================================================
TEST_F (SelectorTest, ClicksChooseTheSegmentUnderThePointer)
{
    // 90 pixels for three segments: the borders lie at 30 and 60.
    struct Case { int x; int expected; };

    for (const auto& c : { Case { 29, 0 }, Case { 30, 1 }, Case { 59, 1 }, Case { 60, 2 }, Case { 89, 2 }, Case { 0, 0 } })
    {
        EXPECT_EQ (selector.segmentAt (c.x, 12), c.expected) << "x = " << c.x;

        processor.setPlain ("mode", c.expected == 0 ? 2.0f : 0.0f);
        click (c.x);
        EXPECT_EQ (processor.plain ("mode"), (float) c.expected) << "x = " << c.x;
        EXPECT_EQ (selector.selected, c.expected) << "x = " << c.x;
    }

    for (const auto& outside : { juce::Point<int> { -1, 12 }, { 90, 12 }, { 45, -1 }, { 45, 24 } })
        EXPECT_EQ (selector.segmentAt (outside.x, outside.y), -1) << outside.toString();
}

TEST_F (SelectorTest, AClickIsOneCompleteHostGestureAndOneUndoStep)
{
    processor.flushToTree();
    processor.undoManager.clearUndoHistory();
    processor.undoManager.beginNewTransaction();

    click (75);
    EXPECT_EQ (counter.beginsOf (mode), 1);
    EXPECT_EQ (counter.changesOf (mode), 1);
    EXPECT_EQ (counter.endsOf (mode), 1);
    EXPECT_EQ (processor.plain ("mode"), 2.0f);

    // Clicking the chosen segment again reaches the host not at all.
    click (80);
    EXPECT_EQ (counter.beginsOf (mode), 1);
    EXPECT_EQ (counter.changesOf (mode), 1);

    processor.flushToTree();
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (processor.plain ("mode"), 0.0f);
    EXPECT_EQ (selector.selected, 0) << "an undo shows on the selector";
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (SelectorTest, WithACaptionTheTopSeventeenPixelsChooseNothing)
{
    SegmentSelector captioned (mode, threeLabels, false, "MODE");
    captioned.setBounds (0, 0, 90, 40);

    for (int y = 0; y < 17; ++y)
        EXPECT_EQ (captioned.segmentAt (75, y), -1) << "y = " << y;

    EXPECT_EQ (captioned.segmentAt (75, 17), 2);

    captioned.mouseDown (mouseEvent (captioned, { 75.0f, 10.0f }, leftButton));
    EXPECT_EQ (counter.beginsOf (mode), 0);
    EXPECT_EQ (processor.plain ("mode"), 0.0f);

    // A vertical selector divides what lies below the caption: 3 x 23 pixels from y = 17.
    SegmentSelector column (mode, threeLabels, true, "MODE");
    column.setBounds (0, 0, 40, 17 + 69);
    struct Case { int y; int expected; };

    for (const auto& c : { Case { 17, 0 }, Case { 39, 0 }, Case { 40, 1 }, Case { 62, 1 }, Case { 63, 2 }, Case { 85, 2 } })
        EXPECT_EQ (column.segmentAt (20, c.y), c.expected) << "y = " << c.y;

    // A selector too short for its caption has no segments to click.
    column.setBounds (0, 0, 40, 12);
    EXPECT_EQ (column.segmentAt (20, 11), -1);
}

TEST_F (SelectorTest, ValuesFromElsewhereSelectTheNearestSegmentWithinRange)
{
    auto& amount = processor.param ("amount");
    SegmentSelector bySlider (amount, threeLabels, false, {});
    struct Case { float value; int expected; };

    // Halves round away from zero; values past the last segment select the last.
    for (const auto& c : { Case { 1.5f, 2 }, Case { 1.49f, 1 }, Case { 0.5f, 1 }, Case { 0.2f, 0 }, Case { 3.7f, 2 },
                           Case { 4.0f, 2 } })
    {
        processor.setPlain ("amount", c.value);
        EXPECT_EQ (bySlider.selected, c.expected) << "value " << c.value;
    }

    // A five-choice parameter on a three-label selector stops at the last label.
    auto& wide = processor.param ("wide");
    SegmentSelector narrow (wide, threeLabels, false, {});
    processor.setPlain ("wide", 4.0f);
    EXPECT_EQ (narrow.selected, 2);

    // A value set before construction is shown at once, with the pill already on it.
    processor.setPlain ("mode", 1.0f);
    SegmentSelector late (mode, threeLabels, false, {});
    EXPECT_EQ (late.selected, 1);
    EXPECT_FLOAT_EQ (late.highlightPosition, 1.0f);
}

TEST_F (SelectorTest, AChangeFromAnotherThreadArrivesOnTheMessageThread)
{
    std::thread host ([this] { mode.setValueNotifyingHost (mode.convertTo0to1 (2.0f)); });
    host.join();

    EXPECT_TRUE (kittest::pumpUntil ([this] { return selector.selected == 2; }));
}

TEST_F (SelectorTest, ArrowKeysStepOneSegmentAndStopAtTheEnds)
{
    // At segment 0: Left and Up choose nothing but are consumed.
    EXPECT_TRUE (press (juce::KeyPress::leftKey));
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_EQ (counter.beginsOf (mode), 0);

    EXPECT_TRUE (press (juce::KeyPress::rightKey));
    EXPECT_EQ (processor.plain ("mode"), 1.0f);
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_EQ (processor.plain ("mode"), 2.0f);
    EXPECT_EQ (counter.beginsOf (mode), 2);
    EXPECT_EQ (counter.endsOf (mode), 2);

    EXPECT_TRUE (press (juce::KeyPress::rightKey));
    EXPECT_EQ (counter.beginsOf (mode), 2) << "Right at the last segment writes nothing";

    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_EQ (processor.plain ("mode"), 1.0f);

    // With a modifier, or another key, the key is left to the parent.
    for (const auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                             juce::ModifierKeys::altModifier })
        EXPECT_FALSE (press (juce::KeyPress::leftKey, juce::ModifierKeys (mods))) << mods;

    EXPECT_FALSE (press ('a'));
    EXPECT_FALSE (press (juce::KeyPress::returnKey));
    EXPECT_EQ (processor.plain ("mode"), 1.0f);
}

TEST_F (SelectorTest, EachKeyChoiceIsItsOwnGestureInTheOpenUndoTransaction)
{
    processor.flushToTree();
    processor.undoManager.clearUndoHistory();

    processor.undoManager.beginNewTransaction();
    press (juce::KeyPress::rightKey);
    processor.flushToTree();
    processor.undoManager.beginNewTransaction();
    press (juce::KeyPress::rightKey);
    processor.flushToTree();

    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (selector.selected, 1);
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (selector.selected, 0);
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (SelectorTest, WheelUpMovesToThePreviousSegment)
{
    processor.setPlain ("mode", 2.0f);
    counter.begins.clear();

    wheel (notch (0.42f));
    EXPECT_EQ (processor.plain ("mode"), 1.0f);
    EXPECT_EQ (counter.beginsOf (mode), 1);
    EXPECT_EQ (counter.endsOf (mode), 1);

    wheel (notch (-0.42f));
    EXPECT_EQ (processor.plain ("mode"), 2.0f);

    // Down at the last segment and a big flick past the first are clamped.
    wheel (notch (-0.42f));
    EXPECT_EQ (counter.beginsOf (mode), 2);
    wheel (notch (5.0f));
    EXPECT_EQ (processor.plain ("mode"), 0.0f);
}

TEST_F (SelectorTest, ASmoothScrollMovesOneSegmentPerSixHundredthsOfTravel)
{
    processor.setPlain ("mode", 2.0f);

    wheel (smooth (0.04f));
    EXPECT_EQ (processor.plain ("mode"), 2.0f);
    wallNow += 16;
    wheel (smooth (0.04f)); // 0.08 gathered: one segment, 0.02 carried
    EXPECT_EQ (processor.plain ("mode"), 1.0f);
    wallNow += 16;
    wheel (smooth (0.03f)); // 0.05: not yet
    EXPECT_EQ (processor.plain ("mode"), 1.0f);
    wallNow += 16;
    wheel (smooth (0.02f)); // 0.07: the next one
    EXPECT_EQ (processor.plain ("mode"), 0.0f);

    // The idle rule reads the selector's wall clock, not the event's time stamp (the same in every
    // event here): after more than 500 ms of that clock what was gathered is gone.
    processor.setPlain ("mode", 2.0f);
    wallNow += 1000;
    wheel (smooth (0.05f));
    wallNow += 501;
    wheel (smooth (0.05f));
    EXPECT_EQ (processor.plain ("mode"), 2.0f);
    wallNow += 100;
    wheel (smooth (0.02f));
    EXPECT_EQ (processor.plain ("mode"), 1.0f);
}

TEST_F (SelectorTest, ThePillGlidesToTheChosenSegmentAndStops)
{
    processor.setPlain ("mode", 2.0f);
    EXPECT_FLOAT_EQ (selector.highlightPosition, 0.0f);

    selector.animate();
    EXPECT_NEAR (selector.highlightPosition, 0.64f, 1e-5f);
    selector.animate();
    EXPECT_NEAR (selector.highlightPosition, 1.0752f, 1e-5f);

    int frames = 2;

    while (std::abs (2.0f - selector.highlightPosition) > 0.002f && frames < 100)
    {
        selector.animate();
        ++frames;
    }

    const auto settled = selector.highlightPosition;
    EXPECT_LT (frames, 100);
    EXPECT_GT (2.0f - settled, 0.0f) << "it stops short of the target rather than overshooting";
    EXPECT_LE (2.0f - settled, 0.002f);

    selector.animate();
    EXPECT_EQ (selector.highlightPosition, settled) << "once within 0.002 it does not move again";
}

TEST_F (SelectorTest, AccessibilityTitleAndDescription)
{
    EXPECT_EQ (selector.getTitle(), "Selector");
    EXPECT_EQ (selector.getDescription(), "DOWN, UP, GATE");
    EXPECT_TRUE (selector.getWantsKeyboardFocus());

    SegmentSelector captioned (mode, threeLabels, false, "MODE");
    EXPECT_EQ (captioned.getTitle(), "MODE");

    captioned.setTitleAndDescription ("Band 1 Mode", "Downward, upward or gate");
    EXPECT_EQ (captioned.getTitle(), "Band 1 Mode");
    EXPECT_EQ (captioned.getDescription(), "Downward, upward or gate");

    captioned.setTitleAndDescription ("Band 2 Mode", {});
    EXPECT_EQ (captioned.getTitle(), "Band 2 Mode");
    EXPECT_EQ (captioned.getDescription(), "Downward, upward or gate") << "an empty description keeps the old one";

    // What a screen reader is handed, once the selector is in a window, is what the component says.
    captioned.setBounds (0, 0, 120, 40);
    captioned.addToDesktop (0);
    auto* handler = captioned.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getTitle(), "Band 2 Mode");
    EXPECT_EQ (handler->getDescription(), "Downward, upward or gate");
    captioned.removeFromDesktop();
}

TEST_F (SelectorTest, HoverFollowsThePointerAndLeaves)
{
    selector.mouseMove (mouseEvent (selector, { 50.0f, 12.0f }, {}));
    EXPECT_EQ (selector.hovered, 1);
    selector.mouseMove (mouseEvent (selector, { 89.0f, 12.0f }, {}));
    EXPECT_EQ (selector.hovered, 2);
    selector.mouseExit (mouseEvent (selector, { 100.0f, 12.0f }, {}));
    EXPECT_EQ (selector.hovered, -1);
}

TEST (SegmentSelectorEdges, ASelectorWithoutLabelsIgnoresKeysAndWheel)
{
    ChoiceProcessor processor;
    kittest::GestureCounter counter { processor };
    auto& mode = processor.param ("mode");
    processor.setPlain ("mode", 2.0f);

    SegmentSelector empty (mode, {}, false, {});
    empty.setBounds (0, 0, 60, 20);
    EXPECT_EQ (empty.selected, 0);

    counter.begins.clear();
    EXPECT_TRUE (empty.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (empty.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    empty.mouseWheelMove (mouseEvent (empty, { 30, 10 }, {}), notch (-0.42f));
    EXPECT_EQ (counter.beginsOf (mode), 0);

    juce::Image image (juce::Image::ARGB, 60, 20, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    empty.paintEntireComponent (g, false);
}

//==============================================================================
namespace
{
juce::Image render (juce::Component& c) { return kittest::render (c, juce::Colour (palette::windowBackground)); }

using kittest::channelDistance;

/** How many pixels in an area are within a tolerance of a colour. */
int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (image.getPixelAt (x, y), colour) <= tolerance)
                ++count;

    return count;
}

float brightness (juce::Colour c) { return (float) (c.getRed() + c.getGreen() + c.getBlue()) / 3.0f; }

juce::Colour brightestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    auto best = image.getPixelAt (area.getX(), area.getY());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (brightness (image.getPixelAt (x, y)) > brightness (best))
                best = image.getPixelAt (x, y);

    return best;
}

/** Red-dominant pixels: the lit accent pill. */
int accentPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);

            if (p.getRed() > 150 && p.getRed() > p.getBlue() + 80)
                ++count;
        }

    return count;
}

/** A desktop window so that the selector can hold keyboard focus. */
struct FocusWindow : juce::Component
{
    explicit FocusWindow (juce::Component& child)
    {
        addAndMakeVisible (child);
        setBounds (60, 60, 300, 120);
        addToDesktop (0);
        setVisible (true);
        toFront (true);
    }

    ~FocusWindow() override { removeFromDesktop(); }
};
} // namespace

TEST_F (SelectorTest, TheChosenLabelReadsDarkOnThePillAndAHoveredOneBright)
{
    selector.setBounds (0, 0, 240, 26);
    processor.setPlain ("mode", 1.0f);

    for (int i = 0; i < 40; ++i)
        selector.animate();

    selector.mouseMove (mouseEvent (selector, { 200.0f, 13.0f }, {}));
    ASSERT_EQ (selector.hovered, 2);

    const auto image = render (selector);
    const juce::Rectangle<int> cell0 (0, 4, 80, 18), cell1 (80, 4, 80, 18), cell2 (160, 4, 80, 18);

    // The pill lights the middle cell only.
    EXPECT_GT (accentPixels (image, cell1.reduced (8, 0)), 300);
    EXPECT_EQ (accentPixels (image, cell0.reduced (8, 0)), 0);
    EXPECT_EQ (accentPixels (image, cell2.reduced (8, 0)), 0);

    // Text strokes: dark ink in the middle, the bright colour on the hovered right, muted on the left.
    EXPECT_GT (pixelsNear (image, cell1.reduced (20, 2), juce::Colour (palette::ink), 60), 10);
    EXPECT_LT (channelDistance (brightestIn (image, cell2), juce::Colour (palette::textBright)), 40);
    EXPECT_LT (channelDistance (brightestIn (image, cell0), juce::Colour (palette::textMuted)), 40);
    EXPECT_GT (channelDistance (brightestIn (image, cell0), juce::Colour (palette::textBright)), 80);

    kittest::snapshot (selector, "segment-selector.png");
}

TEST_F (SelectorTest, TheFocusRingShowsInTheCaptionGapWhileFocused)
{
    struct CountingSelector : SegmentSelector
    {
        using SegmentSelector::SegmentSelector;
        void paint (juce::Graphics& g) override { ++paints; SegmentSelector::paint (g); }
        int paints = 0;
    } captioned (mode, threeLabels, false, "MODE");
    captioned.setBounds (20, 20, 180, 45);
    captioned.accent = juce::Colour (0xff20d040); // green, so that the ring is told from the red-free track
    juce::TextButton other ("other");
    other.setBounds (20, 80, 60, 20);

    FocusWindow window (captioned);
    window.addAndMakeVisible (other);

    const auto ringPixels = [&]
    {
        const auto image = render (captioned);
        int count = 0;

        for (int x = 10; x < 170; ++x)
        {
            const auto p = image.getPixelAt (x, 15); // the ring's top edge runs at 15.6 in the 2-pixel gap

            if (p.getGreen() > 60 && p.getGreen() > p.getRed() + 30)
                ++count;
        }

        return count;
    };

    ASSERT_TRUE (kittest::pumpUntil ([&] { captioned.grabKeyboardFocus(); return captioned.hasKeyboardFocus (false); }));
    EXPECT_GT (ringPixels(), 100);

    // Losing focus repaints the window's selector on its own, so the ring does not linger on screen.
    kittest::pumpUntil ([] { return false; }, 200);
    const int paintsBefore = captioned.paints;
    ASSERT_TRUE (kittest::pumpUntil ([&] { other.grabKeyboardFocus(); return other.hasKeyboardFocus (false); }));
    EXPECT_TRUE (kittest::pumpUntil ([&] { return captioned.paints > paintsBefore; }));
    EXPECT_EQ (ringPixels(), 0);
}

TEST_F (SelectorTest, ADisabledSelectorTakesNoInputAndIsDrawnFaded)
{
    selector.setBounds (0, 0, 240, 26);
    processor.setPlain ("mode", 1.0f);

    for (int i = 0; i < 40; ++i)
        selector.animate();

    // The lit pill on a transparent image: its alpha shows the fade.
    const auto pillAlpha = [this]
    {
        juce::Image image (juce::Image::ARGB, selector.getWidth(), selector.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        selector.paintEntireComponent (g, false);
        return image.getPixelAt (100, 6).getAlpha(); // inside the middle segment's pill, above its label
    };
    const auto litAlpha = pillAlpha();
    ASSERT_GT (litAlpha, 200);

    selector.setEnabled (false);
    EXPECT_NEAR (pillAlpha(), litAlpha * 0.38f, 3.0f) << "the same fade as a disabled knob";

    // Neither the mouse, nor the keys, nor the wheel choose anything, and nothing lights on hover.
    counter.begins.clear();
    click (20);
    click (220);
    EXPECT_FALSE (press (juce::KeyPress::leftKey));
    EXPECT_FALSE (press (juce::KeyPress::downKey));
    wheel (kittest::notch (0.42f));
    wallNow += 1000;
    wheel (kittest::notch (-0.42f));
    selector.mouseMove (mouseEvent (selector, { 200.0f, 13.0f }, {}));
    EXPECT_EQ (selector.hovered, -1);
    EXPECT_EQ (counter.beginsOf (mode), 0);
    EXPECT_EQ (processor.plain ("mode"), 1.0f);

    // A disabled parent disables it too; enabled again, a click chooses at once.
    juce::Component parent;
    parent.addAndMakeVisible (selector);
    selector.setEnabled (true);
    parent.setEnabled (false);
    click (220);
    EXPECT_EQ (processor.plain ("mode"), 1.0f);
    parent.setEnabled (true);
    click (220);
    EXPECT_EQ (processor.plain ("mode"), 2.0f);
    EXPECT_EQ (pillAlpha(), litAlpha);
    parent.removeChildComponent (&selector);
}

TEST_F (SelectorTest, ScreenshotOfACaptionedRowAndAColumn)
{
    struct Sheet : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (palette::windowBackground)); }
    } sheet;
    sheet.setBounds (0, 0, 300, 120);

    processor.setPlain ("mode", 1.0f);
    SegmentSelector row (mode, threeLabels, false, "MODE");
    SegmentSelector column (mode, threeLabels, true, "SHAPE");
    row.setBounds (10, 20, 180, 45);
    column.setBounds (210, 4, 80, 110);
    sheet.addAndMakeVisible (row);
    sheet.addAndMakeVisible (column);

    processor.setPlain ("mode", 2.0f);

    // Mid-glide, as a frame shows it: the pill between the old and the new segment.
    for (int i = 0; i < 3; ++i)
    {
        row.animate();
        column.animate();
    }

    const auto image = kittest::snapshot (sheet, "segment-selectors-row-and-column.png");

    // The captions above the tracks, in the muted text colour.
    const auto near = [&] (juce::Rectangle<int> area, juce::Colour c, int tolerance) { return pixelsNear (image, area, c, tolerance); };
    EXPECT_GT (near ({ 80, 20, 40, 15 }, juce::Colour (palette::textMuted), 40), 5) << "row caption";
    EXPECT_GT (near ({ 230, 4, 40, 15 }, juce::Colour (palette::textMuted), 40), 5) << "column caption";

    // The pill is on its way from UP to GATE: part lit in both cells of the row and of the column,
    // none in DOWN's.
    const juce::Rectangle<int> rowCells[] = { { 10, 37, 60, 28 }, { 70, 37, 60, 28 }, { 130, 37, 60, 28 } };
    const auto columnTop = 4 + 17, columnCell = (110 - 17) / 3;
    const juce::Rectangle<int> columnCells[] = { { 210, columnTop, 80, columnCell },
                                                 { 210, columnTop + columnCell, 80, columnCell },
                                                 { 210, columnTop + 2 * columnCell, 80, columnCell } };

    for (const auto* cells : { rowCells, columnCells })
    {
        EXPECT_EQ (accentPixels (image, cells[0].reduced (4)), 0);
        EXPECT_GT (accentPixels (image, cells[1].reduced (4)), 40);
        EXPECT_GT (accentPixels (image, cells[2].reduced (4)), 40);
    }
}
