// The editor as it lands on the screen: the band status line's pixels and what lies over them, the
// areas a frame repaints when the status changes, the colour changes that follow a band switch,
// controls scaled with the window, dimmed controls that do not act, and a knob's open value box
// closed when the display edits the same threshold. The clock is held: every frame is handed over.
#include "EditorTestSupport.h"

#include "editor/BandColours.h"

namespace
{
using editortest::EditorFrameFixture;
using editortest::PaintProbe;

/** Pixels of an area no farther from a colour than the tolerance (summed over the channels). */
int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (editortest::colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
                ++count;

    return count;
}

/** The mean of each colour channel over an image. */
juce::Colour meanColour (const juce::Image& image)
{
    double r = 0, g = 0, b = 0;
    const auto n = (double) image.getWidth() * image.getHeight();

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
        }

    return juce::Colour ((juce::uint8) juce::roundToInt (r / n), (juce::uint8) juce::roundToInt (g / n),
                         (juce::uint8) juce::roundToInt (b / n));
}

constexpr int letterTolerance = 60;

class EditorScreen : public EditorFrameFixture
{
protected:
    void TearDown() override
    {
        for (auto* probe : { &statusProbe, &harmonicsProbe })
            if (probe->getParentComponent() != nullptr)
                probe->getParentComponent()->removeChildComponent (probe);

        juce::ModifierKeys::currentModifiers = {};
        EditorFrameFixture::TearDown();
    }

    juce::Image screen() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

    juce::Colour accentOf (int band) const { return juce::Colour (bandAccentColours[band]); }

    /** The mouse through the window's peer, where a person's hand would put it. */
    void mouse (juce::Point<float> at, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        mouseTime += 20;
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                             juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, mouseTime);
    }

    void clickAt (juce::Point<float> at)
    {
        mouse (at, {});
        mouse (at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        mouse (at, {});
        mouseTime += 1000;
    }

    void wheelAt (juce::Point<float> at, float deltaY)
    {
        mouse (at, {});
        juce::MouseWheelDetails wheel { 0.0f, deltaY, false, false, false };
        mouseTime += 20;
        editor->getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, mouseTime, wheel);
    }

    /** A point in editor pixels from a point in one of its children. */
    juce::Point<float> inEditor (juce::Component& child, juce::Point<float> local)
    {
        return editor->getLocalPoint (&child, local);
    }

    juce::Point<float> thresholdHandle (int band)
    {
        auto& display = editor->display;
        const auto [lo, hi] = display.bandEdges (band);
        const auto x = (display.xOf (lo) + display.xOf (hi)) * 0.5f + 20.0f;
        const auto y = display.yOfDb (plain (bandParamId (band, "thresh")));
        return inEditor (display, { x, y });
    }

    PaintProbe statusProbe, harmonicsProbe;
    juce::int64 mouseTime = 500000;
};
} // namespace

//==============================================================================
TEST_F (EditorScreen, TheBandStatusLineIsDrawnInTheAccentAndEveryOverlayCoversIt)
{
    editor->selectBand (4);
    finishAnimations();
    paintPending();
    const auto accent = accentOf (4);
    const auto area = editor->bandStatusArea;

    // The letters of "BAND 5 ..." in the band's colour, where the line belongs.
    const auto lit = pixelsNear (screen(), area, accent, letterTolerance);
    EXPECT_GT (lit, 40);

    const auto text = editor->bandStatusText;
    editor->bandStatusText = {};
    EXPECT_EQ (pixelsNear (screen(), area, accent, letterTolerance), 0) << "the lit pixels are the status line's";
    editor->bandStatusText = text;

    // The shortcut sheet dims the whole window, the status line with it.
    editor->showShortcutSheet();
    ASSERT_TRUE (editor->shortcutSheet->isVisible());
    EXPECT_EQ (pixelsNear (screen(), area, accent, letterTolerance), 0) << "the line shines through the sheet";
    editor->shortcutSheet->setVisible (false);
    EXPECT_EQ (pixelsNear (screen(), area, accent, letterTolerance), lit);

    // A tooltip card over the line hides the letters under it.
    editor->optionsMenu.setTooltipsEnabled (true);
    auto* tip = editor->optionsMenu.getTooltipWindow();
    ASSERT_NE (tip, nullptr);
    tip->displayTip (editor->localPointToGlobal (area.getCentre()), "THRESHOLD\nWhere the band starts to compress.");
    ASSERT_EQ (tip->getParentComponent(), editor);
    tip->setBounds (area.getX() - 6, area.getY() - 8, area.getWidth() / 2, area.getHeight() + 16);
    const auto underCard = tip->getBounds().reduced (3);
    const auto litUnderCard = [&]
    {
        editor->optionsMenu.setTooltipsEnabled (false);
        const auto count = pixelsNear (screen(), underCard, accent, letterTolerance);
        editor->optionsMenu.setTooltipsEnabled (true);
        return count;
    }();
    ASSERT_GT (litUnderCard, 10) << "the card must cover some letters for this to show anything";

    tip = editor->optionsMenu.getTooltipWindow();
    tip->displayTip (editor->localPointToGlobal (area.getCentre()), "THRESHOLD\nWhere the band starts to compress.");
    tip->setBounds (area.getX() - 6, area.getY() - 8, area.getWidth() / 2, area.getHeight() + 16);
    const auto covered = screen();
    editortest::writeSnapshot (covered, "status-line-under-a-tooltip.png");
    EXPECT_EQ (pixelsNear (covered, underCard, accent, letterTolerance), 0) << "the status line is drawn over the tooltip";
    editor->optionsMenu.setTooltipsEnabled (false);
}

TEST_F (EditorScreen, AFrameRepaintsTheStatusAreasWhenMutedOrCompOffChanges)
{
    finishAnimations();

    // The display under the band bar repaints itself on its own schedule; out of the way, only the
    // editor's own repaints reach the probes.
    editor->display.setVisible (false);
    editor->addAndMakeVisible (statusProbe);
    statusProbe.setBounds (editor->bandStatusArea.withWidth (40));
    editor->addAndMakeVisible (harmonicsProbe);
    harmonicsProbe.setBounds (editor->harmonicsArea.withHeight (20).removeFromRight (60));
    frames (3);
    paintPending();

    const struct
    {
        const char* what;
        const char* parameter;
        float value;
        const char* word;
    } changes[] = {
        { "muted", "band1_mute", 1.0f, "MUTED" },
        { "switched off while muted", "band1_on", 0.0f, "MUTED / COMP OFF" },
        { "unmuted while off", "band1_mute", 0.0f, "COMP OFF" },
        { "switched on", "band1_on", 1.0f, "DOWNWARD" },
    };

    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        statusProbe.paints = harmonicsProbe.paints = 0;
        frames (1);
        paintPending();
        EXPECT_EQ (statusProbe.paints, 0) << "a still frame repaints no status area";

        setPlain (c.parameter, c.value);
        frames (1);
        paintPending();
        EXPECT_TRUE (editor->bandStatusText.endsWith (c.word)) << editor->bandStatusText;
        EXPECT_GT (statusProbe.paints, 0) << "the band status line is not repainted";
        EXPECT_GT (harmonicsProbe.paints, 0) << "the harmonics status line is not repainted";
    }
}

TEST_F (EditorScreen, ABandSwitchCrossFadesTheDisplayAndReTintsTheHarmonicsRow)
{
    finishAnimations();
    paintPending();
    ASSERT_TRUE (editor->harmonicsBackdrop.isValid());
    const auto redRow = meanColour (editor->harmonicsBackdrop);

    editor->selectBand (4);
    EXPECT_FLOAT_EQ (editor->display.backgroundFade, 0.0f);

    // The display's background cross-fade runs on the frames after the switch.
    frames (1, 70.0f);
    const auto partWay = editor->display.backgroundFade;
    EXPECT_GT (partWay, 0.0f);
    EXPECT_LT (partWay, 1.0f);
    frames (1, 70.0f);
    EXPECT_GT (editor->display.backgroundFade, partWay);
    finishAnimations();
    EXPECT_FLOAT_EQ (editor->display.backgroundFade, 1.0f);

    // The harmonics row's glass takes the new band's tint when it is painted next.
    paintPending();
    const auto blueRow = meanColour (editor->harmonicsBackdrop);
    EXPECT_GT (editortest::colourDistance (redRow, blueRow), 3) << redRow.toString() << " " << blueRow.toString();
    EXPECT_GT (blueRow.getBlue() - blueRow.getRed(), redRow.getBlue() - redRow.getRed());

    editor->selectBand (0);
    finishAnimations();
    paintPending();
    EXPECT_LE (editortest::colourDistance (meanColour (editor->harmonicsBackdrop), redRow), 2);
}

TEST_F (EditorScreen, BandKnobsTakeTheWindowsScaleAtEverySize)
{
    const struct
    {
        int w, h;
        float scale;
    } sizes[] = { { 1400, 1000, 1.25f }, { 924, 660, 0.82f }, { 1680, 1200, 1.35f }, { 1120, 800, 1.0f } };

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (juce::String (size.w) + " x " + juce::String (size.h));
        editor->setSize (size.w, size.h);

        for (int band : { 0, 3 })
        {
            editor->selectBand (band);

            for (auto* knob : editortest::stripKnobs (editor->bandStrips[band]))
                EXPECT_FLOAT_EQ (knob->getScale(), size.scale) << "band " << band + 1 << " " << knob->caption.getText();
        }

        EXPECT_FLOAT_EQ (editor->outputKnob->getScale(), size.scale);
    }
}

TEST_F (EditorScreen, DimmedSelectorsTakeNoClickWheelOrKey)
{
    finishAnimations();
    paintPending();

    // DET ONLY (the default): OS is stored, not used; a click on 2X changes nothing.
    ASSERT_LT (plain ("harmInMode"), 0.5f);
    auto& os = *editor->osSelector;
    ASSERT_FALSE (os.isEnabled());
    const auto osBefore = plain ("harmOs");
    const auto twoX = inEditor (os, { os.getWidth() * 0.5f, os.getHeight() - 8.0f });
    ASSERT_EQ (os.segmentAt ((int) (os.getWidth() * 0.5f), os.getHeight() - 8), 1);

    clickAt (twoX);
    wheelAt (twoX, -1.0f);
    os.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (plain ("harmOs"), osBefore);

    // A band switched off: its DETECT and MODE selectors are dimmed and stay put.
    setPlain ("band1_on", 0.0f);
    frames (1);
    auto& strip = editor->bandStrips[0];

    for (auto* selector : { strip.detectSelector.get(), strip.modeSelector.get() })
    {
        SCOPED_TRACE (selector->caption);
        ASSERT_FALSE (selector->isEnabled());
        const auto id = bandParamId (0, selector == strip.detectSelector.get() ? "detector" : "mode");
        const auto before = plain (id);
        const auto lower = inEditor (*selector, { selector->getWidth() * 0.5f, selector->getHeight() - 4.0f });
        clickAt (lower);
        wheelAt (lower, -1.0f);
        selector->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        EXPECT_EQ (plain (id), before);
    }

    // Switched on again, the same click chooses.
    setPlain ("band1_on", 1.0f);
    frames (1);
    auto& mode = *strip.modeSelector;
    ASSERT_TRUE (mode.isEnabled());
    clickAt (inEditor (mode, { mode.getWidth() * 0.5f, mode.getHeight() - 4.0f }));
    EXPECT_EQ (plain ("band1_mode"), 1.0f);
}

TEST_F (EditorScreen, ADisplayDragOrWheelOnAThresholdClosesThatKnobsOpenBox)
{
    finishAnimations();
    paintPending();
    auto& box = editor->bandStrips[0].thresholdKnob->readout;

    // A drag of the band's threshold on the display.
    box.beginEditing();
    ASSERT_TRUE (box.isEditing());
    const auto handle = thresholdHandle (0);
    ASSERT_EQ (editor->display.hitTestAt (editor->display.getLocalPoint (editor, handle)).first, DisplayTarget::threshold);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    mouse (handle, {});
    mouse (handle, left);
    EXPECT_FALSE (box.isEditing()) << "the box and the drag would both write the threshold";
    mouse (handle.translated (0.0f, 12.0f), left);
    mouse (handle.translated (0.0f, 12.0f), {});
    mouseTime += 1000;
    EXPECT_FALSE (box.isEditing());

    // A wheel notch on it.
    box.beginEditing();
    ASSERT_TRUE (box.isEditing());
    const auto before = plain ("band1_thresh");
    wheelAt (thresholdHandle (0), 1.0f);
    EXPECT_FALSE (box.isEditing());
    EXPECT_NE (plain ("band1_thresh"), before);
    editor->display.endInteraction();
}
