// Band selection on the real editor: one strip shown at a time, the accent colour carried to every
// control over its transition, and the status lines, tooltips and enablement that follow the parameters.
#include "EditorTestSupport.h"

#include "editor/BandColours.h"

#include <array>
#include <functional>

namespace
{
using editortest::EditorFrameFixture;

// This is the tooltip that the RANGE slider and its readout both show once the band's mode
// parameter is 1, the upward lift.
const juce::String rangeUpTip = "RANGE caps upward lift. The existing engine ceiling is 30 dB, even when the stored range is larger or MAX.";
// This is the tooltip for mode 0, the downward default, which a strip shows before any mode
// change.
const juce::String rangeDownTip = "RANGE caps downward gain reduction. MAX preserves the original 60 dB limit.";

// It returns all thirteen controls of a strip (knobs, selectors and switches), so the visibility
// check covers every control and not just the knobs.
std::array<juce::Component*, 13> controlsOf (BandStrip& s)
{
    return { s.thresholdKnob.get(), s.ratioKnob.get(), s.kneeKnob.get(), s.attackKnob.get(), s.releaseKnob.get(),
             s.makeupKnob.get(), s.rangeKnob.get(), s.detHpfKnob.get(), s.detectSelector.get(), s.modeSelector.get(),
             s.onButton.get(), s.soloButton.get(), s.muteButton.get() };
}

// It returns only the eight knobs, the controls that a band switched off must disable while its
// switches stay usable.
std::array<kvoui::PrecisionKnob*, 8> knobsOf (BandStrip& s)
{
    return { s.thresholdKnob.get(), s.ratioKnob.get(), s.kneeKnob.get(), s.attackKnob.get(), s.releaseKnob.get(),
             s.makeupKnob.get(), s.rangeKnob.get(), s.detHpfKnob.get() };
}

// Each colour channel keeps 0.7407407 of its distance to white, and alpha is unchanged. The int
// cast truncates. For example, channel 0 gives 255 - 188.89 = 66.11, which becomes 66, while 255
// stays 255. The result is the expected second accent.
juce::Colour lifted (juce::Colour c)
{
    const auto lift = [] (juce::uint8 x) { return (juce::uint8) (int) (255.0 - (255.0 - x) * 0.7407407); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}

// The look-and-feel keeps its accent pair to itself; a subclass may name the members.
struct AccentPeek : kvoui::KvoLookAndFeel
{
    // The pointer to the protected member is formed through the derived class, as the language
    // requires, and is then applied to a base-class object that is not an AccentPeek.
    static juce::Colour first (const atrium5::glass::GlassLookAndFeel& l) { return juce::Colour (l.*(&AccentPeek::accentColour)); }
    static juce::Colour second (const atrium5::glass::GlassLookAndFeel& l) { return juce::Colour (l.*(&AccentPeek::accentColour2)); }
};

// The result is the largest absolute difference over red, green, blue and alpha, from 0 to 255.
// For example, (10, 20, 30, 255) against (12, 15, 30, 255) gives 5.
int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
}

class BandSelection : public EditorFrameFixture
{
protected:
    // Each of the six strips is checked: the chosen band's controls must be visible and every
    // other band's must be hidden. ASSERT_NE returns from the helper before a null control is
    // dereferenced.
    void expectOnlyStripShown (int band)
    {
        for (int i = 0; i < 6; ++i)
            for (auto* control : controlsOf (editor->bandStrips[i]))
            {
                ASSERT_NE (control, nullptr);
                EXPECT_EQ (control->isVisible(), i == band) << "band " << i + 1 << " control " << control->getTitle();
            }
    }

    juce::Colour lookAndFeelAccent() const { return AccentPeek::first (editor->editorLookAndFeel); }

    // The band switches, every band's mode and the first crossover are put back to their defaults
    // before each table case, so no case inherits a mute, solo or mode from the one before it.
    void resetBandSwitches()
    {
        for (int b = 0; b < 6; ++b)
        {
            setPlain (bandParamId (b, "on"), 1.0f);
            setPlain (bandParamId (b, "mute"), 0.0f);
            setPlain (bandParamId (b, "solo"), 0.0f);
            setPlain (bandParamId (b, "mode"), 0.0f);
        }

        // 120 Hz is the first band's default upper edge, as the status line "20 Hz - 120 Hz"
        // shows. One case moves it to 150 Hz.
        setPlain ("xover1", 120.0f);
    }
};
} // namespace

// Below 1 kHz the value is printed in Hz with a decimal kept only when one is present (999.5 Hz).
// From 1 kHz up it is printed in kHz with two decimals, rounded, so 3456 Hz becomes 3.46 kHz.
TEST (FormatFrequency, HertzBelowOneKilohertzAndTwoDecimalKilohertzFromThere)
{
    const struct
    {
        float hz;
        const char* text;
    } cases[] = {
        { 20.0f, "20 Hz" },          { 120.0f, "120 Hz" },           { 250.0f, "250 Hz" },
        { 999.5f, "999.5 Hz" },      { 1000.0f, "1.00 kHz" },        { 2500.0f, "2.50 kHz" },
        { 3456.0f, "3.46 kHz" },     { 10000.0f, "10.00 kHz" },      { 20000.0f, "20.00 kHz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatFrequency (c.hz), juce::String (c.text)) << c.hz;
}

TEST_F (BandSelection, SelectingABandShowsOnlyItsStripAndCarriesTheAccentOverTheTransition)
{
    // The opening animations are settled first, so the only running transition afterwards is the
    // one the selection starts.
    finishAnimations();
    paintPending(); // the display's background exists, so a new accent cross-fades
    expectOnlyStripShown (0);
    // Band 0 is selected at start, and the look-and-feel already holds its accent.
    EXPECT_EQ (lookAndFeelAccent(), juce::Colour (bandAccentColours[0]));

    // This selects the fourth band, whose strip, display and accent must all follow.
    editor->selectBand (3);

    expectOnlyStripShown (3);
    EXPECT_EQ (editor->selectedBand, 3);
    EXPECT_EQ (editor->display.selectedBand, 3);
    EXPECT_EQ (editor->display.accentColour, bandAccentColours[3]);
    EXPECT_FLOAT_EQ (editor->display.backgroundFade, 0.0f) << "the display cross-fades to its new background";
    EXPECT_TRUE (editor->display.previousBackground.isValid());
    EXPECT_TRUE (editor->backdrop.isFading());
    EXPECT_TRUE (editor->accentTransition.isRunning());
    // At the start of the transition the accent is still within one step of the old colour.
    EXPECT_LE (channelDistance (lookAndFeelAccent(), juce::Colour (bandAccentColours[0])), 1) << "the change starts from the old colour";

    // After one 140 frame the accent is between the two colours: more than 20 steps from the old
    // one and more than 5 from the new one. Every control must carry that same in-between value,
    // not its own.
    editor->onFrame (140.0f);

    const auto halfway = lookAndFeelAccent();
    EXPECT_GT (channelDistance (halfway, juce::Colour (bandAccentColours[0])), 20);
    EXPECT_GT (channelDistance (halfway, juce::Colour (bandAccentColours[3])), 5);
    EXPECT_EQ (editor->bandStrips[3].detectSelector->accent, halfway);
    EXPECT_EQ (editor->osSelector->accent, halfway);
    EXPECT_EQ (editor->bandStrips[3].thresholdKnob->readout.accentColour, halfway);

    // A second frame of the same length completes the transition, so the final colours can be
    // compared exactly.
    editor->onFrame (140.0f);

    const auto c = juce::Colour (bandAccentColours[3]);
    EXPECT_FALSE (editor->accentTransition.isRunning());
    EXPECT_EQ (lookAndFeelAccent(), c);
    EXPECT_EQ (AccentPeek::second (editor->editorLookAndFeel), lifted (c));

    // The selectors both outside and inside the strip take the primary accent and its lifted
    // second accent.
    for (auto* selector : { editor->harmModeSelector.get(), editor->osSelector.get(),
                            editor->bandStrips[3].detectSelector.get(), editor->bandStrips[3].modeSelector.get() })
    {
        EXPECT_EQ (selector->accent, c);
        EXPECT_EQ (selector->secondAccent, lifted (c));
    }

    // Knob readouts take the accent, but their background and label text keep fixed palette
    // colours.
    for (auto* knob : { editor->bandStrips[3].rangeKnob.get(), editor->inDriveKnob.get(), editor->outputKnob.get() })
    {
        EXPECT_EQ (knob->readout.accentColour, c);
        EXPECT_EQ (knob->readout.backgroundColour, juce::Colour (0xff15181du));
        EXPECT_EQ (knob->findColour (juce::Label::textColourId), juce::Colour (atrium5::glass::palette::textMuted));
    }

    // The meters take a quarter of the accent; the band's colour is far from their own blue.
    EXPECT_NE (editor->inputMeter.barColour, juce::Colour (atrium5::glass::FlatMeter::baseBarColour));
    // Both meters derive their bar colour from the accent in the same way, so they must match each
    // other.
    EXPECT_EQ (editor->inputMeter.barColour, editor->outputMeter.barColour);
}

TEST_F (BandSelection, AClickOnTheDisplaysBandSelectsItInTheEditor)
{
    // A selection made on the display reaches the editor, the strip visibility and the status
    // line. startsWith leaves the status word out of the check.
    editor->display.selectBand (4);

    EXPECT_EQ (editor->selectedBand, 4);
    expectOnlyStripShown (4);
    EXPECT_TRUE (editor->bandStatusText.startsWith ("BAND 5   3.50 kHz - 10.00 kHz")) << editor->bandStatusText;
}

TEST_F (BandSelection, OutOfRangeBandsAreClamped)
{
    // Indices above the last band become 5 and negative ones become 0.
    editor->selectBand (9);
    EXPECT_EQ (editor->selectedBand, 5);
    expectOnlyStripShown (5);

    editor->selectBand (-3);
    EXPECT_EQ (editor->selectedBand, 0);
    expectOnlyStripShown (0);
}

TEST_F (BandSelection, AHiddenEditorTakesTheNewColoursAtOnce)
{
    finishAnimations();
    paintPending();
    // While the editor is hidden, nothing animates: the accent, the display background and the
    // backdrop tint change at once.
    editor->setVisible (false);

    editor->selectBand (2);

    EXPECT_FALSE (editor->accentTransition.isRunning());
    EXPECT_EQ (lookAndFeelAccent(), juce::Colour (bandAccentColours[2]));
    EXPECT_EQ (editor->display.accentColour, bandAccentColours[2]);
    EXPECT_FLOAT_EQ (editor->display.backgroundFade, 1.0f);
    EXPECT_FALSE (editor->backdrop.isFading());
    // The backdrop tint is warmAccent() of the band colour, not the raw colour.
    EXPECT_EQ (editor->backdrop.currentTint, atrium5::glass::warmAccent (juce::Colour (bandAccentColours[2])));
}

// These bands cover the lowest edge (20 Hz), a middle band and the top edge (20 kHz). The fields
// of a status line are separated by three spaces.
TEST_F (BandSelection, DefaultStatusLinesOfTheLowestMiddleAndTopBand)
{
    const struct
    {
        int band;
        const char* text;
    } cases[] = {
        { 0, "BAND 1   20 Hz - 120 Hz   DOWNWARD" },
        { 2, "BAND 3   350 Hz - 1.00 kHz   DOWNWARD" },
        { 5, "BAND 6   10.00 kHz - 20.00 kHz   DOWNWARD" },
    };

    for (const auto& c : cases)
    {
        editor->selectBand (c.band);
        EXPECT_EQ (editor->bandStatusText, juce::String (c.text));
    }

    // With harmInMode at its default the harmonics line reports the detector drive, and OS and
    // input COMP as stored.
    EXPECT_EQ (editor->harmonicsStatusText, "DETECTOR DRIVE  /  OS + INPUT COMP STORED");
}

// Parameter ids number bands from 1, so selecting band 1 shows BAND 2 and the band2_ parameters. A
// band's own mute wins over the other words, COMP OFF is added after a slash, and a solo elsewhere
// excludes the band unless the band is soloed too.
TEST_F (BandSelection, StatusWordFollowsMuteSoloOnAndModeOnTheNextFrame)
{
    editor->selectBand (1);

    const struct
    {
        const char* what;
        std::function<void (BandSelection&)> set;
        const char* text;
    } cases[] = {
        { "defaults", [] (BandSelection&) {}, "BAND 2   120 Hz - 350 Hz   DOWNWARD" },
        { "muted", [] (BandSelection& t) { t.setPlain ("band2_mute", 1.0f); }, "BAND 2   120 Hz - 350 Hz   MUTED" },
        { "muted and off",
          [] (BandSelection& t)
          {
              t.setPlain ("band2_mute", 1.0f);
              t.setPlain ("band2_on", 0.0f);
          },
          "BAND 2   120 Hz - 350 Hz   MUTED / COMP OFF" },
        { "another band soloed", [] (BandSelection& t) { t.setPlain ("band5_solo", 1.0f); },
          "BAND 2   120 Hz - 350 Hz   SOLO EXCLUDED" },
        { "another band soloed, this one off",
          [] (BandSelection& t)
          {
              t.setPlain ("band5_solo", 1.0f);
              t.setPlain ("band2_on", 0.0f);
          },
          "BAND 2   120 Hz - 350 Hz   SOLO EXCLUDED / COMP OFF" },
        { "soloed itself beside another",
          [] (BandSelection& t)
          {
              t.setPlain ("band5_solo", 1.0f);
              t.setPlain ("band2_solo", 1.0f);
          },
          "BAND 2   120 Hz - 350 Hz   DOWNWARD" },
        { "off", [] (BandSelection& t) { t.setPlain ("band2_on", 0.0f); }, "BAND 2   120 Hz - 350 Hz   COMP OFF" },
        { "upward", [] (BandSelection& t) { t.setPlain ("band2_mode", 1.0f); }, "BAND 2   120 Hz - 350 Hz   UPWARD LIFT" },
        { "lower crossover moved", [] (BandSelection& t) { t.setPlain ("xover1", 150.0f); },
          "BAND 2   150 Hz - 350 Hz   DOWNWARD" },
    };

    for (const auto& c : cases)
    {
        // Each case starts from the defaults, and the frame that follows is what rebuilds the
        // status text.
        resetBandSwitches();
        c.set (*this);
        editor->onFrame (16.0f);
        EXPECT_EQ (editor->bandStatusText, juce::String (c.text)) << c.what;
    }
}

// With harmInMode at 0, OS and COMP are both disabled whatever lowLatency is. With harmInMode at
// 1, COMP is enabled and OS is disabled only by Low Latency. A disabled OS selector sits at alpha
// 0.42.
TEST_F (BandSelection, HarmonicsLineOsAndCompFollowModeAndLowLatency)
{
    const juce::String osStored = "OS is stored while Detector Only mode is selected. It applies to audible pre-saturation.";
    const juce::String osSuppressed = "OS is suppressed by Low Latency in Options. Lookahead remains active and still adds latency.";
    const juce::String osActive = "OS oversamples audible pre-saturation 2x/4x, reducing aliasing with added latency.";
    const juce::String compActive = "COMP trims audible pre-saturation by a fixed 6 dB x IN DRIVE (-6 dB at 100 %). It is not a "
                                    "loudness match: driven bands still get louder. The output exciter has its own auto-matching.";
    const juce::String compStored = "COMP is stored while Detector Only mode is selected. It trims audible pre-saturation only; "
                                    "output exciter auto-matching is independent.";

    const struct
    {
        float audible, lowLatency;
        const char* text;
        bool osEnabled;
        float osAlpha;
        bool compEnabled;
        juce::String osTip, compTip;
    } cases[] = {
        { 0, 0, "DETECTOR DRIVE  /  OS + INPUT COMP STORED", false, 0.42f, false, osStored, compStored },
        { 0, 1, "DETECTOR DRIVE  /  OS + INPUT COMP STORED", false, 0.42f, false, osStored, compStored },
        { 1, 0, "AUDIBLE PRE-SAT  /  OUT EXCITER AUTO-MATCHED", true, 1.0f, true, osActive, compActive },
        { 1, 1, "AUDIBLE PRE-SAT  /  OS OFF: LOW LATENCY", false, 0.42f, true, osSuppressed, compActive },
    };

    // Out of the opening reveal, which fades every control of the row in to full opacity.
    finishAnimations();
    // The tolerance is half of one 8-bit alpha step.
    EXPECT_NEAR (editor->osSelector->getAlpha(), 0.42f, 0.5f / 255.0f) << "disabled by default, so dimmed";

    for (const auto& c : cases)
    {
        setPlain ("harmInMode", c.audible);
        setPlain ("lowLatency", c.lowLatency);
        editor->onFrame (16.0f);

        // Failures inside the loop are labelled with the expected line, since that text names the
        // case.
        SCOPED_TRACE (c.text);
        EXPECT_EQ (editor->harmonicsStatusText, juce::String (c.text));
        EXPECT_EQ (editor->osSelector->isEnabled(), c.osEnabled);
        EXPECT_NEAR (editor->osSelector->getAlpha(), c.osAlpha, 0.5f / 255.0f);
        EXPECT_EQ (editor->compButton.isEnabled(), c.compEnabled);
        EXPECT_EQ (editor->osSelector->getTooltip(), c.osTip);
        EXPECT_EQ (editor->compButton.getTooltip(), c.compTip);
    }

    // As drawn, with its alpha, on a transparent image: the most opaque pixel (inside the lit pill)
    // shows how far the whole selector is dimmed. One dimming, not the selector's own fade on top.
    const auto mostOpaque = [this]
    {
        auto& os = *editor->osSelector;
        juce::Image image (juce::Image::ARGB, os.getWidth(), os.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        os.paintEntireComponent (g, false);
        // The maximum alpha over all pixels is the level of the lit pill, which is the most opaque
        // part of the selector.
        int alpha = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                alpha = juce::jmax (alpha, (int) image.getPixelAt (x, y).getAlpha());

        return alpha;
    };

    setPlain ("harmInMode", 1.0f);
    setPlain ("lowLatency", 0.0f);
    editor->onFrame (16.0f);
    const auto enabledAlpha = mostOpaque();
    // Enabled, the pill is fully opaque, which is the baseline for the dimmed check below.
    ASSERT_EQ (enabledAlpha, 255);

    setPlain ("lowLatency", 1.0f);
    editor->onFrame (16.0f);
    ASSERT_FALSE (editor->osSelector->isEnabled());
    // 0.42 x 255 is about 107. Dimming applied twice would give about 41.
    EXPECT_NEAR (mostOpaque(), 0.42f * 255.0f, 2.0f) << "not 0.42 x 0.38";
}

TEST_F (BandSelection, SwitchingTheBandOffDisablesItsKnobsAndSelectorsAfterClosingAnOpenBox)
{
    finishAnimations();
    auto& strip = editor->bandStrips[0];
    auto& rangeBox = strip.rangeKnob->readout;
    // An open edit box on the readout must be closed by the switch-off, and its gesture ended with
    // it.
    rangeBox.beginEditing();
    ASSERT_TRUE (rangeBox.isEditing());

    setPlain ("band1_on", 0.0f);
    editor->onFrame (16.0f);

    EXPECT_FALSE (rangeBox.isEditing());
    EXPECT_FALSE (rangeBox.getCoalescer().isGestureOpen());

    // All eight knobs and both selectors are disabled. The on, solo and mute buttons stay enabled,
    // so the band can still be switched back on.
    for (auto* knob : knobsOf (strip))
        EXPECT_FALSE (knob->isEnabled()) << knob->caption.getText();

    EXPECT_FALSE (strip.detectSelector->isEnabled());
    EXPECT_FALSE (strip.modeSelector->isEnabled());
    EXPECT_TRUE (strip.onButton->isEnabled());
    EXPECT_TRUE (strip.soloButton->isEnabled());
    EXPECT_TRUE (strip.muteButton->isEnabled());

    // Switching the band back on enables all of those controls again.
    setPlain ("band1_on", 1.0f);
    editor->onFrame (16.0f);

    for (auto* knob : knobsOf (strip))
        EXPECT_TRUE (knob->isEnabled()) << knob->caption.getText();

    EXPECT_TRUE (strip.detectSelector->isEnabled());
    EXPECT_TRUE (strip.modeSelector->isEnabled());
}

TEST_F (BandSelection, RangeAndOnTooltipsFollowTheBandsMode)
{
    auto& strip = editor->bandStrips[0];
    // In the default downward mode, the slider and the readout show the same downward tooltip.
    EXPECT_EQ (strip.rangeKnob->slider.getTooltip(), rangeDownTip);
    EXPECT_EQ (strip.rangeKnob->readout.getTooltip(), rangeDownTip);
    EXPECT_EQ (strip.onButton->getTooltip(),
               "ON engages this band's compressor. Audible pre-saturation and the output exciter can still process when COMP OFF.");

    setPlain ("band1_mode", 1.0f);
    editor->onFrame (16.0f);

    EXPECT_EQ (strip.rangeKnob->slider.getTooltip(), rangeUpTip);
    EXPECT_EQ (strip.rangeKnob->readout.getTooltip(), rangeUpTip);
}

TEST_F (BandSelection, TextsAreRebuiltOnlyWhenAnInputChangedOrTheBandIsSelectedAgain)
{
    // A first frame takes in the current inputs. The texts are then overwritten so that a rebuild
    // can be seen.
    editor->onFrame (16.0f);
    editor->bandStatusText = "stale";
    editor->harmonicsStatusText = "stale";

    editor->onFrame (16.0f);
    EXPECT_EQ (editor->bandStatusText, "stale") << "nothing changed, so nothing is rebuilt";

    // A single changed input rebuilds both lines, including the harmonics line whose own inputs
    // did not change.
    setPlain ("band1_mute", 1.0f);
    editor->onFrame (16.0f);
    EXPECT_EQ (editor->bandStatusText, "BAND 1   20 Hz - 120 Hz   MUTED");
    EXPECT_EQ (editor->harmonicsStatusText, "DETECTOR DRIVE  /  OS + INPUT COMP STORED");

    // The shown band once more: nothing visible changes, but the texts are built afresh.
    editor->bandStatusText = "stale";
    // Selecting the band that is already shown rebuilds its text even though no parameter changed.
    editor->selectBand (0);
    EXPECT_EQ (editor->bandStatusText, "BAND 1   20 Hz - 120 Hz   MUTED");
    expectOnlyStripShown (0);
}

TEST_F (BandSelection, ScreenshotOfTheThirdBandMuted)
{
    editor->selectBand (2);
    setPlain ("band3_mute", 1.0f);
    setPlain ("harmInMode", 1.0f);
    finishAnimations();
    frames (2);
    paintPending();
    snapshot ("band-selection-band3-muted");

    EXPECT_EQ (editor->bandStatusText, "BAND 3   350 Hz - 1.00 kHz   MUTED");
    EXPECT_EQ (editor->harmonicsStatusText, "AUDIBLE PRE-SAT  /  OUT EXCITER AUTO-MATCHED");

    // The picture shows what the strings say: the band's status line in its own colour, and the
    // mode and OS selectors lit now that the harmonics are audible.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    // Only pixels inside the area, clipped to the image, are counted if they lie within the
    // tolerance of the colour.
    const auto countNear = [&image] (juce::Rectangle<int> area, juce::Colour c, int tolerance)
    {
        int n = 0;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (editortest::colourDistance (image.getPixelAt (x, y), c) <= tolerance)
                    ++n;

        return n;
    };
    const juce::Colour band3 (bandAccentColours[2]);
    // More than 40 pixels in the status area are near the third band's colour, and none are near
    // the first band's, which was the accent before the selection.
    EXPECT_GT (countNear (editor->bandStatusArea, band3, 60), 40);
    EXPECT_EQ (countNear (editor->bandStatusArea, juce::Colour (bandAccentColours[0]), 30), 0);
    EXPECT_TRUE (editor->osSelector->isEnabled());
    // With harmonics audible, the enabled OS pill must show at least 30 pixels near the accent.
    EXPECT_GT (countNear (editor->osSelector->getBounds(), band3, 90), 30) << "the OS pill is lit in the accent";
}

TEST_F (BandSelection, AHostThatClosesTheWindowWhenABoxsGestureEndsStopsTheFrameThere)
{
    // A host may close the window from inside a gesture's end; the frame must not touch it after.
    testsupport::HostClosingOnGesture host (processor, testsupport::HostClosingOnGesture::When::end);

    finishAnimations();
    auto& rangeBox = editor->bandStrips[0].rangeKnob->readout;
    // The gesture is open before the switch-off, so closing the box is what ends it.
    rangeBox.getCoalescer().setValue (30.0f); // a wheel run on the box holds a host gesture open
    ASSERT_TRUE (rangeBox.getCoalescer().isGestureOpen());

    // The host's gesture callback destroys the editor through its owning holder, in the middle of
    // the frame.
    host.onGesture = [this] { editorHolder.reset(); };

    setPlain ("band1_on", 0.0f);
    editor->onFrame (16.0f); // switching the band off closes the box, which ends the gesture

    // The holder is empty, so the editor was destroyed. The raw pointer is cleared because it
    // would otherwise still point at the destroyed editor.
    EXPECT_EQ (editorHolder, nullptr);
    editor = nullptr;
}
