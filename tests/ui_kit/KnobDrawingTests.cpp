// Rotary knobs as drawn: the knob-body cache and its eviction, the glass knob's geometry (body, ring,
// scale ticks, track, value arc, pointer, end dot), the product's precision and utility faces, the
// hover halo, the held-slider value text, and a screenshot of the faces.
#include "KnobTestSupport.h"

#include "ui_kit/glass/GlassLookAndFeel.h"
#include "ui_kit/glass/GlassPalette.h"
#include "ui_kit/kvoui/KvoLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace glass = atrium5::glass;
namespace palette = atrium5::glass::palette;
using knobtest::brightness;
using knobtest::channelDistance;

namespace
{
const juce::Colour black { 0xff000000 };
constexpr float startAngle = -2.5f, endAngle = 2.5f;

/** Exposes the cache, so a test can see which body a paint asked for. */
template <typename LookAndFeel>
struct Probe : LookAndFeel
{
    using LookAndFeel::knobCache;

    const auto& mostRecentSlot() const
    {
        const auto* best = &knobCache.slots.front();

        for (const auto& slot : knobCache.slots)
            if (slot.lastUse > best->lastUse)
                best = &slot;

        return *best;
    }

    int slotsHolding (int diameter) const
    {
        int n = 0;

        for (const auto& slot : knobCache.slots)
            n += slot.diameter == diameter ? 1 : 0;

        return n;
    }

    /** The body's pixel buffer; the image is kept alive so that a new render can never reuse its address. */
    const void* pixelsOf (int diameter, float scale = 1.0f)
    {
        const auto& image = this->getKnobImage (diameter, scale);
        kept.add (image);
        return image.getPixelData();
    }

    juce::Array<juce::Image> kept;
};

using GlassProbe = Probe<glass::GlassLookAndFeel>;
using KvoProbe = Probe<kvoui::KvoLookAndFeel>;

enum class Face { plain, utility, precision };

void setFace (juce::Slider& slider, Face face)
{
    slider.getProperties().set ("harmonicUtility", face == Face::utility);
    slider.getProperties().set ("harmonicPrecision", face == Face::precision);
}

/** One call of drawRotarySlider into a black image of the slider's area, optionally under a scale. */
juce::Image drawKnob (juce::LookAndFeel_V4& lnf, juce::Slider& slider, int w, int h, float pos,
                      float start = startAngle, float end = endAngle, float contextScale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) w * contextScale)),
                       juce::jmax (1, juce::roundToInt ((float) h * contextScale)), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (black);
    g.addTransform (juce::AffineTransform::scale (contextScale));
    lnf.drawRotarySlider (g, 0, 0, w, h, pos, start, end, slider);
    return image;
}

juce::Point<int> polar (juce::Point<float> centre, float angle, float radius)
{
    return glass::GlassLookAndFeel::pointOnCircle (centre, angle, radius).roundToInt();
}

/** The brightest pixel within one pixel of a point (lines a pixel wide land across two pixels). */
juce::Colour brightestNear (const juce::Image& image, juce::Point<int> p)
{
    auto best = image.getPixelAt (p.x, p.y);

    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const auto c = image.getPixelAt (p.x + dx, p.y + dy);

            if (brightness (c) > brightness (best))
                best = c;
        }

    return best;
}

bool reddish (juce::Colour c) { return c.getRed() > 120 && c.getRed() - c.getBlue() > 70; }

/** Radii (about a centre) of every pixel that differs between two images. */
std::vector<float> radiiOfDifferences (const juce::Image& a, const juce::Image& b, juce::Point<float> centre)
{
    std::vector<float> radii;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 3)
                radii.push_back (centre.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f }));

    return radii;
}

int countInBand (const std::vector<float>& radii, float from, float to)
{
    return (int) std::count_if (radii.begin(), radii.end(), [=] (float r) { return r >= from && r <= to; });
}
} // namespace

//==============================================================================
TEST (KnobCache, FillsEmptySlotsFirstThenEvictsTheLeastRecentlyUsed)
{
    GlassProbe lnf;
    std::map<int, const void*> pixels;

    for (int d = 10; d < 34; ++d) // 24 diameters: every one finds an empty slot
        pixels[d] = lnf.pixelsOf (d);

    for (int d = 10; d < 34; ++d)
        EXPECT_EQ (lnf.pixelsOf (d), pixels[d]) << "diameter " << d << " was evicted while slots were free";

    // Touched in order 10..33 above, so 10 is now the least recently used; touch it again to make it 11.
    EXPECT_EQ (lnf.pixelsOf (10), pixels[10]);
    pixels[40] = lnf.pixelsOf (40); // the 25th diameter

    EXPECT_EQ (lnf.slotsHolding (11), 0) << "the least recently used body goes";
    EXPECT_EQ (lnf.slotsHolding (40), 1);

    for (int d = 12; d < 34; ++d)
        EXPECT_EQ (lnf.pixelsOf (d), pixels[d]) << "diameter " << d;

    EXPECT_EQ (lnf.pixelsOf (10), pixels[10]);
    EXPECT_NE (lnf.pixelsOf (11), pixels[11]) << "an evicted diameter is rendered anew";
    EXPECT_EQ (lnf.slotsHolding (40), 0) << "and in turn pushes out the oldest one, the 25th";

    std::set<int> held;

    for (const auto& slot : lnf.knobCache.slots)
        held.insert (slot.diameter);

    EXPECT_EQ (held.size(), 24u) << "one image per diameter, 24 in all";
}

TEST (KnobCache, AQuantisedAccentKeyAndThePixelScaleDecideARenderOfOnlyTheDiameterDrawn)
{
    GlassProbe lnf;
    const auto hsv = [] (float h, float s, float v) { return juce::Colour::fromHSV (h, s, v, 1.0f).getARGB(); };

    // On the key grid: hue 8/24, saturation 12/16, brightness 14/16.
    lnf.setAccentColours (hsv (8.0f / 24.0f, 0.75f, 0.875f), 0xffffffff);
    const auto small = lnf.pixelsOf (30);
    const auto large = lnf.pixelsOf (44);

    // Within half a grid step on every axis: the same key, so the same images.
    lnf.setAccentColours (hsv (8.0f / 24.0f + 0.015f, 0.75f + 0.025f, 0.875f - 0.025f), 0xffffffff);
    EXPECT_EQ (lnf.pixelsOf (30), small);
    EXPECT_EQ (lnf.pixelsOf (44), large);

    // One hue step further: a new key re-renders the body being drawn...
    lnf.setAccentColours (hsv (9.0f / 24.0f, 0.75f, 0.875f), 0xffffffff);
    const auto recoloured = lnf.pixelsOf (30);
    EXPECT_NE (recoloured, small);

    // ...and only that one: back on the first key, the untouched body is still the old image.
    lnf.setAccentColours (hsv (8.0f / 24.0f, 0.75f, 0.875f), 0xffffffff);
    EXPECT_EQ (lnf.pixelsOf (44), large);
    EXPECT_EQ (lnf.slotsHolding (30), 1);
    EXPECT_EQ (lnf.slotsHolding (44), 1);

    // A new pixel scale re-renders in place.
    const auto& sharp = lnf.getKnobImage (30, 2.0f);
    EXPECT_EQ (sharp.getWidth(), 2 * (30 + 2 * 9));
    EXPECT_EQ (lnf.slotsHolding (30), 1);
    EXPECT_NE (lnf.pixelsOf (30, 1.0f), recoloured);
}

TEST (KnobDrawing, EachFaceAsksForTheBodyItsGeometryGives)
{
    struct Case { const char* what; bool product; Face face; int w, h; float contextScale; int diameter; float scale; };

    // Glass: size = min(w, h) - 12, ringR = size/2 - 4.5, body = max(10, round(2 x 0.66 ringR)).
    // Utility: the area grows by 12 first. Precision: R = min/2 - 3, kr = max(8, R - 7), body = round(2 kr).
    const std::vector<Case> cases {
        { "glass 100", false, Face::plain, 100, 100, 1.0f, 52, 1.0f },
        { "glass wide", false, Face::plain, 160, 100, 1.0f, 52, 1.0f },
        { "glass tiny", false, Face::plain, 20, 20, 1.0f, 10, 1.0f },
        { "glass at 2x", false, Face::plain, 100, 100, 2.0f, 52, 2.0f },
        { "glass at 0.5x", false, Face::plain, 100, 100, 0.5f, 52, 1.0f },
        { "product plain", true, Face::plain, 100, 100, 1.0f, 52, 1.0f },
        { "product utility", true, Face::utility, 100, 100, 1.0f, 60, 1.0f },
        { "product precision", true, Face::precision, 100, 100, 1.0f, 80, 1.0f },
        { "product precision tiny", true, Face::precision, 10, 10, 1.0f, 16, 1.0f },
        { "product precision tall", true, Face::precision, 60, 200, 1.0f, 40, 1.0f },
    };

    for (const auto& c : cases)
    {
        GlassProbe glassLnf;
        KvoProbe kvoLnf;
        juce::Slider slider;
        setFace (slider, c.face);

        drawKnob (c.product ? (juce::LookAndFeel_V4&) kvoLnf : (juce::LookAndFeel_V4&) glassLnf, slider, c.w, c.h, 0.5f,
                  startAngle, endAngle, c.contextScale);

        const auto& slot = c.product ? kvoLnf.mostRecentSlot() : glassLnf.mostRecentSlot();
        EXPECT_EQ (slot.diameter, c.diameter) << c.what;
        EXPECT_FLOAT_EQ (slot.scale, c.scale) << c.what;
        const auto side = juce::jmax (8, c.diameter) + 2 * (int) std::ceil (0.3 * juce::jmax (8, c.diameter));
        EXPECT_EQ (slot.image.getWidth(), (int) std::ceil ((float) side * c.scale)) << c.what;
    }
}

TEST (KnobDrawing, GlassPointerDotArcAndTrackFollowTheValue)
{
    glass::GlassLookAndFeel lnf;
    const auto accent2 = juce::Colour (0xffff7861);
    const auto track = juce::Colour (palette::edge).withAlpha ((juce::uint8) 230);
    const auto trackOnBlack = black.overlaidWith (track);

    // 100 x 100: centre (50, 50), ring radius 39.5, body radius 26.07.
    const juce::Point<float> centre (50.0f, 50.0f);
    constexpr float ringR = 39.5f, knobR = 0.66f * 39.5f;

    for (const auto pos : { 0.2f, 0.5f, 0.8f })
    {
        juce::Slider slider;
        const auto image = drawKnob (lnf, slider, 100, 100, pos);
        const auto a = startAngle + pos * (endAngle - startAngle);
        SCOPED_TRACE (pos);

        EXPECT_GT (brightness (brightestNear (image, polar (centre, a, 0.66f * knobR))), 200) << "pointer";
        EXPECT_LT (brightness (brightestNear (image, polar (centre, a + 1.2f, 0.66f * knobR))), 110) << "body off the pointer";
        EXPECT_LE (channelDistance (image.getPixelAt (polar (centre, a, ringR).x, polar (centre, a, ringR).y), accent2), 12)
            << "end dot";

        const auto arc = image.getPixelAt (polar (centre, (startAngle + a) / 2.0f, ringR).x,
                                           polar (centre, (startAngle + a) / 2.0f, ringR).y);
        EXPECT_TRUE (reddish (arc)) << "value arc " << arc.toDisplayString (false);

        EXPECT_LE (channelDistance (brightestNear (image, polar (centre, (a + endAngle) / 2.0f, ringR)), trackOnBlack), 8)
            << "track beyond the value";
    }

    // A disabled knob is the same drawing at opacity 0.38.
    juce::Slider enabled, disabled;
    disabled.setEnabled (false);
    const auto full = drawKnob (lnf, enabled, 100, 100, 0.5f);
    const auto faded = drawKnob (lnf, disabled, 100, 100, 0.5f);
    const auto pointer = polar (centre, 0.0f, 0.66f * knobR);
    EXPECT_NEAR (brightness (faded.getPixelAt (pointer.x, pointer.y)),
                 0.38f * (float) brightness (full.getPixelAt (pointer.x, pointer.y)), 4.0f);
}

TEST (KnobDrawing, AtOrBelowPosition0004ThereIsNoValueArcButPointerAndDotStay)
{
    glass::GlassLookAndFeel lnf;
    const juce::Point<float> centre (50.0f, 50.0f);
    constexpr float ringR = 39.5f, knobR = 0.66f * 39.5f;

    // A huge travel puts the angle of a tiny position far from the start, where an arc would show.
    constexpr float start = -2.5f, end = start + 500.0f;

    for (const auto pos : { 0.0f, 0.003f, 0.004f, 0.0041f, 0.0045f })
    {
        juce::Slider slider;
        const auto image = drawKnob (lnf, slider, 100, 100, pos, start, end);
        const auto a = start + pos * (end - start);
        SCOPED_TRACE (pos);

        int arcPixels = 0;

        for (auto t = start + 0.2f; t < a - 0.3f; t += 0.05f)
        {
            const auto p = polar (centre, t, ringR);
            arcPixels += reddish (image.getPixelAt (p.x, p.y)) ? 1 : 0;
        }

        if (pos > 0.004f)
            EXPECT_GT (arcPixels, 10);
        else
            EXPECT_EQ (arcPixels, 0);

        if (pos > 0.0f)
        {
            EXPECT_GT (brightness (brightestNear (image, polar (centre, a, 0.66f * knobR))), 200) << "pointer";
            EXPECT_TRUE (reddish (image.getPixelAt (polar (centre, a, ringR).x, polar (centre, a, ringR).y))) << "end dot";
        }
    }
}

TEST (KnobDrawing, GlassScaleTicksNeedTenAndAHalfPixelsOutsideTheBody)
{
    glass::GlassLookAndFeel lnf;
    constexpr float zoom = 4.0f; // drawn four times larger, so a 1 px tick is solid where it is sampled

    // 83 x 83: size 71, ringR 31, body radius 20.46: 10.54 px between them, so 21 ticks at radii 22.96..26.
    // 82 x 82: size 70, ringR 30.5, body radius 20.13: 10.37 px, no ticks.
    for (const auto side : { 83, 82 })
    {
        juce::Slider slider;
        const auto image = drawKnob (lnf, slider, side, side, 0.0f, startAngle, endAngle, zoom);
        const auto c = zoom * (6.0f + (float) (side - 12) / 2.0f);
        const juce::Point<float> centre (c, c);
        SCOPED_TRACE (side);

        for (int i = 0; i <= 20; ++i)
        {
            const auto t = startAngle + (float) i * (endAngle - startAngle) / 20.0f;
            const auto onTick = polar (centre, t, zoom * 24.5f);
            const auto between = polar (centre, t + 0.125f, zoom * 24.5f);
            const auto lit = brightness (image.getPixelAt (onTick.x, onTick.y));

            if (side == 82)
            {
                EXPECT_LT (lit, 6) << "tick " << i;
                continue;
            }

            // textFaint (brightness 95) at 0.55 for every fifth tick, 0.32 for the others.
            EXPECT_NEAR (lit, i % 5 == 0 ? 52 : 30, 5) << "tick " << i;
            EXPECT_LT (brightness (image.getPixelAt (between.x, between.y)), 6) << "between ticks " << i;
            EXPECT_LT (brightness (image.getPixelAt (polar (centre, t, zoom * 21.5f).x, polar (centre, t, zoom * 21.5f).y)), 40)
                << "tick " << i << " starts 2.5 px outside the body";
        }
    }
}

TEST (KnobDrawing, ProductFacesUtilityFillsItsAreaAndPrecisionIsFiner)
{
    kvoui::KvoLookAndFeel lnf;
    const juce::Point<float> centre (50.0f, 50.0f);
    const auto trackColour = [] (int alpha) { return black.overlaidWith (juce::Colour (palette::edge).withAlpha ((juce::uint8) alpha)); };

    // Twelve o'clock is on the track and beyond the value at position 0.2.
    juce::Slider plain, utility;
    setFace (utility, Face::utility);
    const auto plainImage = drawKnob (lnf, plain, 100, 100, 0.2f);
    const auto utilityImage = drawKnob (lnf, utility, 100, 100, 0.2f);

    EXPECT_LE (channelDistance (plainImage.getPixelAt (50, 50 - 40), trackColour (230)), 10) << "plain ring at 39.5";
    EXPECT_LE (channelDistance (utilityImage.getPixelAt (50, 50 - 46), trackColour (230)), 10) << "utility ring at 45.5";
    EXPECT_LT (brightness (utilityImage.getPixelAt (50, 50 - 40)), brightness (plainImage.getPixelAt (50, 50 - 40)))
        << "nothing of the utility ring where the plain one is";

    // Precision: R = 47, kr = 40, 17 ticks reaching the ring, every fourth one longer and brighter.
    // Drawn four times larger at position 0 (no value arc) so that the tick ends are clear.
    juce::Slider precision;
    setFace (precision, Face::precision);
    constexpr float R = 47.0f, kr = 40.0f, zoom = 4.0f;
    {
        const auto ticks = drawKnob (lnf, precision, 100, 100, 0.0f, startAngle, endAngle, zoom);
        const auto zoomed = centre * zoom;
        const auto at = [&] (float t, float radius) { const auto p = polar (zoomed, t, zoom * radius); return brightness (ticks.getPixelAt (p.x, p.y)); };

        for (int i = 0; i <= 16; ++i)
        {
            const auto t = startAngle + (float) i * (endAngle - startAngle) / 16.0f;
            const auto major = i % 4 == 0;

            // textMuted (brightness 140) at 0.55 on the long ticks, 0.24 on the short ones.
            EXPECT_NEAR (at (t, R - 1.2f), major ? 77 : 34, 6) << "tick " << i;
            EXPECT_NEAR (at (t, R - 2.6f), major ? 77 : 0, 6) << "tick " << i << (major ? " is long" : " starts at R - 1.7");
            EXPECT_LT (at (t + 0.08f, R - 2.6f), 6) << "between ticks " << i;
        }
    }

    const auto image = drawKnob (lnf, precision, 100, 100, 0.5f);

    const auto arc = polar (centre, -1.2f, R);
    EXPECT_LE (channelDistance (image.getPixelAt (arc.x, arc.y), juce::Colour (0xffff7861)), 40) << "value in accent 2";
    const auto rest = polar (centre, 1.3f, R);
    EXPECT_GT (channelDistance (image.getPixelAt (rest.x, rest.y), black), 15) << "track beyond the value";
    EXPECT_FALSE (reddish (image.getPixelAt (rest.x, rest.y)));
    EXPECT_GT (brightness (brightestNear (image, polar (centre, 0.0f, 0.66f * kr))), 200) << "pointer";
    EXPECT_LT (brightness (brightestNear (image, polar (centre, 0.0f, 0.3f * kr))), 110) << "pointer starts at 0.46 kr";
}

TEST (KnobDrawing, HoverHaloOnPlainAndUtilityKnobsOnlyAndNeverWhenDisabled)
{
    kvoui::KvoLookAndFeel lnf;
    juce::Slider slider;
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setBounds (10, 10, 100, 100);
    knobtest::DesktopWindow window (slider);
    knobtest::Mouse mouse;
    const juce::Point<float> centre (50.0f, 50.0f);
    constexpr float knobR = 0.66f * 39.5f;                // 26.07
    const auto e = juce::jmin (0.22f * knobR, 3.5f);       // 3.5
    const auto haloWidth = juce::jlimit (3.5f, 7.0f, 0.35f * knobR);

    const auto hoverDifferences = [&] (Face face, bool enabled)
    {
        setFace (slider, face);
        slider.setEnabled (enabled);
        mouse.leave (slider);
        const auto still = drawKnob (lnf, slider, 100, 100, 0.3f);
        mouse.move (slider, { 50.0f, 50.0f });
        EXPECT_TRUE (slider.isMouseOverOrDragging());
        const auto hovered = drawKnob (lnf, slider, 100, 100, 0.3f);
        mouse.leave (slider);
        return radiiOfDifferences (still, hovered, centre);
    };

    // Plain: the halo around the body (radius 26 + 3.5, 7 px wide) and the glass ring at 45.
    const auto plain = hoverDifferences (Face::plain, true);
    EXPECT_GT (countInBand (plain, knobR + e - haloWidth / 2.0f, knobR + e + haloWidth / 2.0f), 50);
    EXPECT_GT (countInBand (plain, 44.0f, 46.5f), 50);

    // Disabled: the glass ring still shows who is under the mouse; the halo does not.
    const auto disabled = hoverDifferences (Face::plain, false);
    EXPECT_EQ (countInBand (disabled, knobR + 4.0f, knobR + e + haloWidth / 2.0f), 0);
    EXPECT_GT (countInBand (disabled, 44.0f, 46.5f), 50);

    // Precision: only its own thin ring of diameter 2 kr (kr = 40), no halo.
    const auto precision = hoverDifferences (Face::precision, true);
    ASSERT_FALSE (precision.empty());
    EXPECT_EQ (precision.size(), (size_t) countInBand (precision, 38.5f, 41.5f));
}

TEST (KnobDrawing, GlassRingMarksFocusMoreStronglyThanHover)
{
    glass::GlassLookAndFeel lnf;
    juce::Slider slider, other;
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setWantsKeyboardFocus (true);
    other.setWantsKeyboardFocus (true);
    slider.setBounds (10, 10, 100, 100);
    other.setBounds (200, 10, 50, 50);
    knobtest::DesktopWindow window (slider);
    window.addAndMakeVisible (other);
    knobtest::Mouse mouse;
    mouse.leave (slider);

    // Ring: the circle through {5, 5, 90, 90}, i.e. radius 45 about the centre; drawn four times larger.
    const auto ringBrightness = [&]
    {
        const auto image = drawKnob (lnf, slider, 100, 100, 0.0f, startAngle, endAngle, 4.0f);
        return brightness (brightestNear (image, { 200, 20 }));
    };

    ASSERT_TRUE (knobtest::DesktopWindow::focus (other));
    EXPECT_LT (ringBrightness(), 5) << "no ring at rest";

    mouse.move (slider, { 50.0f, 50.0f });
    const auto hovered = ringBrightness();
    mouse.leave (slider);

    ASSERT_TRUE (knobtest::DesktopWindow::focus (slider));
    const auto focused = ringBrightness();

    // textBright (242) at alpha 0.25 when hovered, 0.65 when focused.
    EXPECT_NEAR (hovered, 60, 8);
    EXPECT_NEAR (focused, 157, 8);
}

TEST (KnobDrawing, ValueTextTakesTheSecondAccentOnlyWhileTheSliderIsHeld)
{
    kvoui::KvoLookAndFeel lnf;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxBelow);
    slider.setLookAndFeel (&lnf);
    slider.setRange (0.0, 100.0, 1.0);
    slider.setValue (42.0);
    slider.setBounds (10, 10, 200, 60);
    knobtest::DesktopWindow window (slider);
    knobtest::Mouse mouse;

    juce::Label* valueLabel = nullptr;

    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            valueLabel = label;

    ASSERT_NE (valueLabel, nullptr);

    // What the look-and-feel draws for the label alone: (accent-coloured pixels, bright pixels).
    const auto labelPixels = [&]
    {
        juce::Image image (juce::Image::ARGB, valueLabel->getWidth(), valueLabel->getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            g.fillAll (black);
            lnf.drawLabel (g, *valueLabel);
        }

        std::pair<int, int> counts;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                counts.first += (p.getRed() > 150 && p.getRed() - p.getBlue() > 80) ? 1 : 0;
                counts.second += (p.getRed() > 150 && p.getBlue() > 150) ? 1 : 0;
            }

        return counts;
    };

    const auto resting = labelPixels();
    EXPECT_EQ (resting.first, 0);
    EXPECT_GT (resting.second, 20) << "bright value text at rest";

    mouse.press (slider, { 100.0f, 10.0f });
    ASSERT_TRUE (slider.isMouseButtonDown());
    const auto held = labelPixels();
    EXPECT_GT (held.first, 20) << "second accent while held";
    EXPECT_EQ (held.second, 0);

    valueLabel->showEditor();
    ASSERT_TRUE (valueLabel->isBeingEdited());
    const auto editing = labelPixels();
    EXPECT_EQ (editing.first, 0) << "the editor shows the text, the label draws none";
    EXPECT_EQ (editing.second, 0);
    valueLabel->hideEditor (true);

    mouse.release (slider, { 100.0f, 10.0f });
    EXPECT_EQ (labelPixels().first, 0) << "back to the plain text once released";

    slider.setLookAndFeel (nullptr);
}

TEST (KnobDrawing, ScreenshotOfTheFaces)
{
    kvoui::KvoLookAndFeel lnf;
    constexpr int cell = 120;
    juce::Image sheet (juce::Image::ARGB, cell * 5, cell * 2, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (palette::windowBackground));

    struct Knob { Face face; float pos; bool enabled; };
    const std::vector<Knob> row { { Face::plain, 0.0f, true }, { Face::plain, 0.35f, true }, { Face::plain, 1.0f, true },
                                  { Face::utility, 0.6f, true }, { Face::plain, 0.6f, false } };

    for (size_t i = 0; i < row.size(); ++i)
    {
        juce::Slider slider;
        setFace (slider, row[i].face);
        slider.setEnabled (row[i].enabled);
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin ((int) i * cell, 0);
        g.reduceClipRegion (0, 0, cell, cell);
        lnf.drawRotarySlider (g, 10, 10, cell - 20, cell - 20, row[i].pos, startAngle, endAngle, slider);
    }

    for (int i = 0; i < 5; ++i)
    {
        juce::Slider slider;
        setFace (slider, Face::precision);
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (i * cell, cell);
        lnf.drawRotarySlider (g, 20, 20, cell - 40, cell - 40, (float) i / 4.0f, startAngle, endAngle, slider);
    }

    knobtest::savePng (sheet, "knob_faces.png");
    EXPECT_GT (kittest::pixelsDifferingFrom (sheet, juce::Colour (palette::windowBackground)), 5000);

    // What the picture claims: the accent's value arc grows with the value along each row, and the
    // disabled knob is drawn dim.
    const auto cellAt = [] (int column, int rowIndex) { return juce::Rectangle<int> (column * cell, rowIndex * cell, cell, cell); };
    const auto arcPixels = [&] (juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (reddish (sheet.getPixelAt (x, y)))
                    ++count;

        return count;
    };
    const auto brightestIn = [&] (juce::Rectangle<int> area)
    {
        int best = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = std::max (best, (int) brightness (sheet.getPixelAt (x, y)));

        return best;
    };

    EXPECT_LT (arcPixels (cellAt (0, 0)), 20) << "no arc at the start";
    EXPECT_GT (arcPixels (cellAt (1, 0)), arcPixels (cellAt (0, 0)) + 50);
    EXPECT_GT (arcPixels (cellAt (2, 0)), arcPixels (cellAt (1, 0)) + 50);

    for (int i = 1; i < 5; ++i)
        EXPECT_GT (arcPixels (cellAt (i, 1)), arcPixels (cellAt (i - 1, 1)) + 20) << "precision face " << i;

    EXPECT_LT (brightestIn (cellAt (4, 0)), 0.6f * (float) brightestIn (cellAt (3, 0))) << "the disabled knob";
    EXPECT_LT (arcPixels (cellAt (4, 0)), arcPixels (cellAt (1, 0))) << "its arc is dimmed out of the accent";
}
