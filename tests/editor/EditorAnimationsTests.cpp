// The editor's animation records driven frame by frame as the window's clock drives them: the staggered
// reveal of the four groups, the accent colour taking the short way round the hue circle, and the
// backdrop images (their format, base fill, when they are rebuilt) and their cross-fade as drawn.
#include "editor/BandColours.h"
#include "editor/EditorAnimations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float frameMs = 1000.0f / 60.0f;

// The easing curve solved independently: bisection on the Bernstein form of the Bezier
// (0,0) (0.16,1) (0.3,1) (1,1).
double referenceEase (double p)
{
    p = std::clamp (p, 0.0, 1.0);
    auto bezierX = [] (double t) { return 3 * (1 - t) * (1 - t) * t * 0.16 + 3 * (1 - t) * t * t * 0.3 + t * t * t; };
    double lo = 0.0, hi = 1.0;

    for (int i = 0; i < 60; ++i)
    {
        const auto mid = 0.5 * (lo + hi);
        (bezierX (mid) < p ? lo : hi) = mid;
    }

    const auto t = 0.5 * (lo + hi);
    return 1.0 - (1.0 - t) * (1.0 - t) * (1.0 - t);
}

// How the editor sets the reveal up before its first frame.
EntranceAnimation armedReveal()
{
    EntranceAnimation reveal;
    reveal.groupCount = 4;
    reveal.elapsedMs = 0.0f;
    reveal.state = EntranceAnimation::armed;
    return reveal;
}

int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()),
                       std::abs ((int) a.getAlpha() - (int) b.getAlpha()) });
}

// Distance of two hues round the colour circle, 0..0.5.
float hueDistance (float a, float b)
{
    const auto d = std::abs (a - b);
    return std::min (d, 1.0f - d);
}
} // namespace

//==============================================================================
TEST (EntranceAnimation, ArmedHidesEveryGroupLoweredUntilTheFirstFrameStartsTheClock)
{
    auto reveal = armedReveal();

    for (int group = 0; group < 4; ++group)
    {
        EXPECT_EQ (reveal.groupAlpha (group), 0.0f) << group;
        EXPECT_EQ (reveal.groupOffset (group), 8.0f) << group;
    }
    EXPECT_EQ (reveal.progress(), 0.0f);

    // The first frame starts the reveal without advancing it, however long that frame was.
    EXPECT_TRUE (reveal.advance (100.0f));
    EXPECT_EQ (reveal.state, EntranceAnimation::running);
    EXPECT_EQ (reveal.elapsedMs, 0.0f);
    for (int group = 0; group < 4; ++group)
    {
        EXPECT_EQ (reveal.groupAlpha (group), 0.0f) << group;
        EXPECT_EQ (reveal.groupOffset (group), 8.0f) << group;
    }
}

TEST (EntranceAnimation, GroupsFadeAndRiseOneAfterAnotherAt40MsStaggerOver280Ms)
{
    auto reveal = armedReveal();
    reveal.advance (frameMs);

    // Elapsed times that fall before, inside and after each group's window.
    for (float elapsed : { 0.0f, 20.0f, 40.0f, 60.0f, 120.0f, 200.0f, 280.0f, 319.0f, 360.0f, 399.0f, 400.0f, 480.0f })
    {
        reveal.elapsedMs = elapsed;

        for (int group = 0; group < 4; ++group)
        {
            const auto start = 40.0 * group;
            const auto expected = referenceEase ((elapsed - start) / 280.0);
            SCOPED_TRACE (testing::Message() << "elapsed " << elapsed << " group " << group);

            EXPECT_NEAR (reveal.groupAlpha (group), expected, 1e-3);
            EXPECT_NEAR (reveal.groupOffset (group), (1.0 - expected) * 8.0, 1e-2);

            if (elapsed <= start)
            {
                EXPECT_EQ (reveal.groupAlpha (group), 0.0f);
            }
            if (elapsed >= start + 280.0)
            {
                EXPECT_EQ (reveal.groupAlpha (group), 1.0f);
                EXPECT_EQ (reveal.groupOffset (group), 0.0f);
            }
        }

        // A later group never leads an earlier one.
        for (int group = 1; group < 4; ++group)
            EXPECT_LE (reveal.groupAlpha (group), reveal.groupAlpha (group - 1));
    }

    // Groups past the last share its timing.
    reveal.elapsedMs = 200.0f;
    EXPECT_EQ (reveal.groupAlpha (7), reveal.groupAlpha (3));
}

TEST (EntranceAnimation, BackdropProgressRunsOverTheLast70PercentOf520Ms)
{
    auto reveal = armedReveal();
    reveal.advance (frameMs);

    for (float elapsed : { 0.0f, 100.0f, 156.0f, 200.0f, 300.0f, 400.0f, 500.0f, 519.0f })
    {
        reveal.elapsedMs = elapsed;
        EXPECT_NEAR (reveal.progress(), referenceEase ((elapsed - 156.0) / 364.0), 1e-3) << elapsed;
    }

    reveal.elapsedMs = 156.0f;
    EXPECT_EQ (reveal.progress(), 0.0f);

    // Every group is in place at 400 ms while the backdrop is still fading in.
    reveal.elapsedMs = 400.0f;
    EXPECT_EQ (reveal.groupAlpha (3), 1.0f);
    EXPECT_LT (reveal.progress(), 0.999f);
}

TEST (EntranceAnimation, EndsIdleOnTheFirstFrameThatReachesItsTotalTime)
{
    struct Case
    {
        int groups;
        float staggerMs, durationMs, dtMs, totalMs;
    };

    // The editor's reveal (its groups are done at 400 ms, yet it lasts 520), a single group, and a
    // long stagger that outlasts the 520 ms minimum.
    for (const auto& c : { Case { 4, 40.0f, 280.0f, frameMs, 520.0f },
                           Case { 1, 40.0f, 280.0f, 25.0f, 520.0f },
                           Case { 10, 100.0f, 280.0f, 20.0f, 1180.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.groups << " groups, total " << c.totalMs);
        auto reveal = armedReveal();
        reveal.groupCount = c.groups;
        reveal.staggerMs = c.staggerMs;
        reveal.durationMs = c.durationMs;

        reveal.advance (c.dtMs); // starts the clock

        const auto framesToEnd = (int) std::ceil (c.totalMs / c.dtMs - 1e-4);
        for (int frame = 1; frame < framesToEnd; ++frame)
        {
            EXPECT_TRUE (reveal.advance (c.dtMs));
            ASSERT_EQ (reveal.state, EntranceAnimation::running) << "frame " << frame;
        }

        EXPECT_TRUE (reveal.advance (c.dtMs));
        EXPECT_EQ (reveal.state, EntranceAnimation::idle);

        for (int group = 0; group < c.groups; ++group)
        {
            EXPECT_EQ (reveal.groupAlpha (group), 1.0f);
            EXPECT_EQ (reveal.groupOffset (group), 0.0f);
        }
        EXPECT_EQ (reveal.progress(), 1.0f);

        // Once idle, frames leave it alone and ask for no more repaints.
        EXPECT_FALSE (reveal.advance (c.dtMs));
        EXPECT_EQ (reveal.state, EntranceAnimation::idle);
    }
}

TEST (EntranceAnimation, BackwardOrBrokenFrameTimesDoNotMoveTheReveal)
{
    auto reveal = armedReveal();
    reveal.advance (frameMs);
    reveal.advance (100.0f);

    for (float dt : { -50.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity() })
    {
        reveal.advance (dt);
        EXPECT_EQ (reveal.elapsedMs, 100.0f) << dt;
    }

    // And the reveal still finishes afterwards.
    for (int frame = 0; frame < 5 && reveal.state != EntranceAnimation::idle; ++frame)
        reveal.advance (100.0f);
    EXPECT_EQ (reveal.state, EntranceAnimation::idle);
}

//==============================================================================
TEST (ColourTransition, JumpShowsTheColourAtOnceAndAHiddenWindowNeverAnimates)
{
    ColourTransition transition;
    transition.jumpTo (juce::Colour (bandAccentColours[0]));
    EXPECT_FALSE (transition.isRunning());
    EXPECT_EQ (transition.currentColour().getARGB(), bandAccentColours[0]);

    transition.startTowards (juce::Colour (bandAccentColours[4]), false);
    EXPECT_FALSE (transition.isRunning());
    EXPECT_EQ (transition.currentColour().getARGB(), bandAccentColours[4]);
    EXPECT_FALSE (transition.advance (frameMs));

    // The same colour while showing starts nothing.
    transition.startTowards (juce::Colour (bandAccentColours[4]), true);
    EXPECT_FALSE (transition.isRunning());
}

TEST (ColourTransition, HueTakesTheShortWayRoundTheCircle)
{
    struct Case
    {
        juce::uint32 from, to;
    };

    // Band pairs whose short way crosses red (hue 0/1) and pairs whose short way does not.
    for (const auto& c : { Case { bandAccentColours[0], bandAccentColours[5] },
                           Case { bandAccentColours[5], bandAccentColours[0] },
                           Case { bandAccentColours[4], bandAccentColours[0] },
                           Case { bandAccentColours[0], bandAccentColours[4] },
                           Case { bandAccentColours[1], bandAccentColours[3] },
                           Case { 0xffff00ffu, 0xffffff00u } })
    {
        const auto from = juce::Colour (c.from), to = juce::Colour (c.to);
        SCOPED_TRACE (testing::Message() << from.toDisplayString (true) << " -> " << to.toDisplayString (true));

        ColourTransition transition;
        transition.jumpTo (from);
        transition.startTowards (to, true);
        ASSERT_TRUE (transition.isRunning());

        const auto shortArc = hueDistance (from.getHue(), to.getHue());
        auto previousFromStart = 0.0f;

        for (int frame = 0; frame <= 20 && transition.isRunning(); ++frame)
        {
            const auto shown = transition.currentColour();
            const auto hue = shown.getHue();

            // On the short arc: the way via this hue is no longer than the arc itself (8-bit colours
            // put the hue a little off), and the hue only moves away from the start.
            EXPECT_NEAR (hueDistance (from.getHue(), hue) + hueDistance (hue, to.getHue()), shortArc, 0.02f)
                << "frame " << frame << " hue " << hue;
            const auto fromStart = hueDistance (from.getHue(), hue);
            EXPECT_GE (fromStart, previousFromStart - 0.01f) << "frame " << frame;
            previousFromStart = fromStart;

            transition.advance (frameMs);
        }
    }
}

TEST (ColourTransition, Lasts280MsEasedAndEndsExactlyOnTheTarget)
{
    const auto from = juce::Colour (bandAccentColours[0]), to = juce::Colour (bandAccentColours[4]);

    ColourTransition transition;
    transition.jumpTo (from);
    transition.startTowards (to, true);

    // The first frame still shows the old colour.
    EXPECT_LE (channelDistance (transition.currentColour(), from), 2);

    // 16 frames of 1/60 s are 266.7 ms: still running, the 17th ends it at exactly 280.
    for (int frame = 1; frame <= 16; ++frame)
    {
        EXPECT_TRUE (transition.advance (frameMs));
        ASSERT_TRUE (transition.isRunning()) << frame;

        // Eased: the hue has covered the eased share of the way.
        const auto expectedShare = referenceEase (frame * frameMs / 280.0);
        const auto covered = hueDistance (from.getHue(), transition.currentColour().getHue())
                             / hueDistance (from.getHue(), to.getHue());
        EXPECT_NEAR (covered, expectedShare, 0.04) << "frame " << frame;
    }

    EXPECT_TRUE (transition.advance (frameMs));
    EXPECT_EQ (transition.elapsedMs, 280.0f);
    EXPECT_FALSE (transition.isRunning());
    EXPECT_EQ (transition.currentColour().getARGB(), to.getARGB());
    EXPECT_FALSE (transition.advance (frameMs));
}

TEST (ColourTransition, ANewTargetMidWayStartsFromTheColourShownNow)
{
    ColourTransition transition;
    transition.jumpTo (juce::Colour (bandAccentColours[0]));
    transition.startTowards (juce::Colour (bandAccentColours[4]), true);
    transition.advance (frameMs);
    transition.advance (frameMs);

    const auto shownBefore = transition.currentColour();
    transition.startTowards (juce::Colour (bandAccentColours[2]), true);
    EXPECT_EQ (transition.elapsedMs, 0.0f);
    EXPECT_LE (channelDistance (transition.currentColour(), shownBefore), 2);

    // Asking again for the colour it is already heading to does not restart it.
    transition.advance (frameMs);
    transition.startTowards (juce::Colour (bandAccentColours[2]), true);
    EXPECT_EQ (transition.elapsedMs, frameMs);

    while (transition.advance (frameMs)) {}
    EXPECT_EQ (transition.currentColour().getARGB(), bandAccentColours[2]);
}

TEST (ColourTransition, GreyEndsKeepTheColouredEndsHueAndAlphaBlends)
{
    const auto grey = juce::Colour (0xff808080), blue = juce::Colour (bandAccentColours[4]);

    for (const auto& [from, to] : { std::pair { grey, blue }, std::pair { blue, grey } })
    {
        ColourTransition transition;
        transition.jumpTo (from);
        transition.startTowards (to, true);
        transition.advance (frameMs);

        // Part-way the colour is a paler or deeper blue, never a red swept in from grey's hue 0.
        const auto shown = transition.currentColour();
        EXPECT_GT (shown.getSaturation(), 0.05f);
        EXPECT_NEAR (shown.getHue(), blue.getHue(), 0.02f);
        EXPECT_GT (shown.getBlue(), shown.getRed());
    }

    ColourTransition transition;
    transition.jumpTo (blue.withAlpha ((juce::uint8) 0));
    transition.startTowards (blue, true);
    transition.advance (frameMs);
    const auto alpha = transition.currentColour().getFloatAlpha();
    EXPECT_NEAR (alpha, referenceEase (frameMs / 280.0), 0.01);
}

//==============================================================================
namespace
{
const atrium5::glass::GlassPanelStyle editorStyle { 0.03f, 0.1f, 0.04f, 0.06f, 0.072f, 0.14f, 0.008f, 0.32f, 0.02f, 0.085f };
const juce::Colour windowBase (0xff050608);

BackdropCache editorBackdrop()
{
    BackdropCache cache;
    cache.style = editorStyle;
    cache.baseColour = windowBase;
    cache.opaque = true;
    return cache;
}

BackdropCache renderedBackdrop (BackdropCache cache, juce::Colour tint, int w, int h)
{
    cache.setTint (tint, false);
    cache.resize (w, h);
    return cache;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

juce::Colour tintOfBand (int band) { return atrium5::glass::warmAccent (juce::Colour (bandAccentColours[band])); }
} // namespace

TEST (BackdropCache, OpaqueImagesAreRgbOnTheBaseColourAndTransparentOnesAreClearedArgb)
{
    // With every panel strength at 0 an opaque image is nothing but the base colour.
    BackdropCache flat;
    flat.style = {};
    flat.baseColour = windowBase;
    flat.opaque = true;
    flat.resize (64, 48);
    ASSERT_TRUE (flat.currentImage.isValid());
    EXPECT_EQ (flat.currentImage.getFormat(), juce::Image::RGB);
    EXPECT_EQ (flat.currentImage.getBounds(), juce::Rectangle<int> (0, 0, 64, 48));
    for (auto [x, y] : { std::pair { 0, 0 }, std::pair { 31, 20 }, std::pair { 63, 47 } })
        EXPECT_EQ (flat.currentImage.getPixelAt (x, y).getARGB(), windowBase.getARGB()) << x << "," << y;

    // The editor's backdrop without a tint: base colour in the middle (the grain is too faint to
    // move a channel), corners darkened by the vignette.
    auto untinted = editorBackdrop();
    untinted.resize (320, 240);
    EXPECT_LE (channelDistance (untinted.currentImage.getPixelAt (160, 120), windowBase), 1);
    EXPECT_LT (untinted.currentImage.getPixelAt (0, 0).getBrightness(), windowBase.getBrightness());

    // A transparent backdrop keeps its middle almost clear and its corners partly dark.
    BackdropCache clear;
    clear.resize (320, 240);
    EXPECT_EQ (clear.currentImage.getFormat(), juce::Image::ARGB);
    EXPECT_LE (clear.currentImage.getPixelAt (160, 120).getAlpha(), 3);
    EXPECT_NEAR (clear.currentImage.getPixelAt (0, 0).getAlpha(), 0.14 * 255, 4);

    // Switching the format replaces the image.
    clear.opaque = true;
    clear.baseColour = windowBase;
    clear.renderAll();
    EXPECT_EQ (clear.currentImage.getFormat(), juce::Image::RGB);
    EXPECT_LE (channelDistance (clear.currentImage.getPixelAt (160, 120), windowBase), 1);
}

TEST (BackdropCache, AReRenderedImageShowsNothingOfItsPreviousContents)
{
    struct Case
    {
        bool opaque;
        juce::Colour base;
    };

    // A see-through base colour on an opaque image must not let the previous panel show through.
    for (const auto& c : { Case { true, windowBase }, Case { true, juce::Colour() }, Case { true, windowBase.withAlpha (0.5f) },
                           Case { false, juce::Colour() } })
    {
        SCOPED_TRACE (testing::Message() << "opaque " << c.opaque << " base " << c.base.toDisplayString (true));
        auto cache = editorBackdrop();
        cache.opaque = c.opaque;
        cache.baseColour = c.base;

        // Two tint changes while hidden re-render the same image in place.
        cache = renderedBackdrop (cache, tintOfBand (0), 200, 150);
        juce::Graphics (cache.currentImage).fillAll (juce::Colours::magenta);
        cache.setTint (tintOfBand (4), false);

        auto fresh = editorBackdrop();
        fresh.opaque = c.opaque;
        fresh.baseColour = c.base;
        fresh = renderedBackdrop (fresh, tintOfBand (4), 200, 150);

        EXPECT_TRUE (samePixels (cache.currentImage, fresh.currentImage));
    }
}

TEST (BackdropCache, RebuiltOnlyWhenTheSizeOrTheTintChanges)
{
    const auto marker = juce::Colour (0xff00ff00);
    auto markShown = [&] (BackdropCache& cache) { cache.currentImage.setPixelAt (5, 5, marker); };
    auto shownIsMarked = [&] (const BackdropCache& cache) { return cache.currentImage.getPixelAt (5, 5) == marker; };

    auto cache = editorBackdrop();

    // A tint before the first layout is remembered; nothing is drawn yet.
    cache.setTint (tintOfBand (0), false);
    EXPECT_TRUE (cache.currentImage.isNull());

    EXPECT_TRUE (cache.resize (400, 300));
    ASSERT_TRUE (cache.currentImage.isValid());
    markShown (cache);

    // The same size (a move, a repaint) or the same tint leaves the image alone.
    EXPECT_FALSE (cache.resize (400, 300));
    cache.setTint (tintOfBand (0), true);
    cache.setTint (tintOfBand (0), false);
    EXPECT_TRUE (shownIsMarked (cache));
    EXPECT_FALSE (cache.isFading());

    // A new size redraws.
    EXPECT_TRUE (cache.resize (420, 300));
    EXPECT_EQ (cache.currentImage.getWidth(), 420);
    EXPECT_FALSE (shownIsMarked (cache));
    markShown (cache);

    // A new tint while showing: the marked image is the one fading out, a new one is shown.
    cache.setTint (tintOfBand (4), true);
    EXPECT_TRUE (cache.isFading());
    EXPECT_EQ (cache.fadeDurationMs, 280.0f);
    EXPECT_EQ (cache.previousImage.getPixelAt (5, 5), marker);
    EXPECT_FALSE (shownIsMarked (cache));
    EXPECT_EQ (cache.previousTint, tintOfBand (0));
    EXPECT_EQ (cache.currentTint, tintOfBand (4));

    // A resize in the middle of the fade redraws both images at the new size.
    EXPECT_TRUE (cache.resize (500, 320));
    EXPECT_EQ (cache.previousImage.getBounds(), juce::Rectangle<int> (0, 0, 500, 320));
    EXPECT_EQ (cache.currentImage.getBounds(), juce::Rectangle<int> (0, 0, 500, 320));
    EXPECT_TRUE (samePixels (cache.previousImage, renderedBackdrop (editorBackdrop(), tintOfBand (0), 500, 320).currentImage));
    EXPECT_TRUE (samePixels (cache.currentImage, renderedBackdrop (editorBackdrop(), tintOfBand (4), 500, 320).currentImage));

    // A tint change while hidden shows the new tint at once and ends the fade.
    cache.setTint (tintOfBand (2), false);
    EXPECT_FALSE (cache.isFading());
    EXPECT_EQ (cache.previousTint, tintOfBand (2));
    EXPECT_TRUE (samePixels (cache.currentImage, renderedBackdrop (editorBackdrop(), tintOfBand (2), 500, 320).currentImage));

    // An empty size keeps no work going; the next real size renders again.
    EXPECT_TRUE (cache.resize (0, 0));
    EXPECT_TRUE (cache.resize (300, 200));
    EXPECT_EQ (cache.currentImage.getWidth(), 300);
}

TEST (BackdropCache, TheFirstTintIsShownAtOnceEvenWhileShowing)
{
    auto cache = editorBackdrop();
    cache.resize (200, 150);
    cache.setTint (tintOfBand (1), true);
    EXPECT_FALSE (cache.isFading());
    EXPECT_TRUE (cache.hasTint);
    EXPECT_TRUE (samePixels (cache.currentImage, renderedBackdrop (editorBackdrop(), tintOfBand (1), 200, 150).currentImage));
}

TEST (BackdropCache, CrossFadesFromThePreviousToTheCurrentImageOver280Ms)
{
    constexpr int w = 360, h = 240;
    const auto before = renderedBackdrop (editorBackdrop(), tintOfBand (0), w, h).currentImage;
    const auto after = renderedBackdrop (editorBackdrop(), tintOfBand (4), w, h).currentImage;

    // Where the two tints differ most (in the glow near the top).
    juce::Point<int> probe;
    int widest = -1;
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2)
            if (const auto d = channelDistance (before.getPixelAt (x, y), after.getPixelAt (x, y)); d > widest)
                widest = d, probe = { x, y };
    ASSERT_GE (widest, 20) << "the two tints must be told apart";

    auto cache = renderedBackdrop (editorBackdrop(), tintOfBand (0), w, h);
    cache.setTint (tintOfBand (4), true);

    auto drawnAt = [&] (float reveal) {
        juce::Image canvas (juce::Image::RGB, w, h, true);
        {
            juce::Graphics g (canvas);
            g.fillAll (juce::Colours::magenta);
            cache.paint (g, reveal);
        }
        return canvas.getPixelAt (probe.x, probe.y);
    };

    auto expectBlend = [&] (juce::Colour drawn, double share, const char* what) {
        const auto a = before.getPixelAt (probe.x, probe.y), b = after.getPixelAt (probe.x, probe.y);
        auto mix = [share] (int from, int to) { return from + (to - from) * share; };
        EXPECT_NEAR (drawn.getRed(), mix (a.getRed(), b.getRed()), 2.5) << what;
        EXPECT_NEAR (drawn.getGreen(), mix (a.getGreen(), b.getGreen()), 2.5) << what;
        EXPECT_NEAR (drawn.getBlue(), mix (a.getBlue(), b.getBlue()), 2.5) << what;
    };

    expectBlend (drawnAt (1.0f), 0.0, "at the start");

    float elapsed = 0.0f;
    for (int frame = 1; frame <= 16; ++frame)
    {
        cache.advance (frameMs);
        elapsed += frameMs;
        ASSERT_TRUE (cache.isFading()) << frame;
        expectBlend (drawnAt (1.0f), referenceEase (elapsed / 280.0),
                     (juce::String ("at ") + juce::String (elapsed, 1) + " ms").toRawUTF8());
    }

    cache.advance (frameMs);
    EXPECT_EQ (cache.fadeElapsedMs, 280.0f);
    EXPECT_FALSE (cache.isFading());
    EXPECT_EQ (drawnAt (1.0f), after.getPixelAt (probe.x, probe.y));

    // Further frames leave a finished fade alone.
    cache.advance (frameMs);
    EXPECT_EQ (cache.fadeElapsedMs, 280.0f);
}

// At a pixel scale other than 1 the settled backdrop is copied from a resampled image it keeps: the
// copy shows what drawing the image through the window's scale shows, also after a new tint.
TEST (BackdropCache, AtAnotherPixelScaleTheKeptResampledImageShowsTheCurrentImage)
{
    constexpr int w = 200, h = 150;
    constexpr float scale = 2.0f;
    auto cache = renderedBackdrop (editorBackdrop(), tintOfBand (3), w, h);

    const auto drawn = [&] (bool throughCache)
    {
        juce::Image canvas (juce::Image::RGB, (int) (w * scale), (int) (h * scale), true);
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale (scale));

        if (throughCache)
            cache.paint (g, 1.0f);
        else
            g.drawImageAt (cache.currentImage, 0, 0);

        return canvas;
    };

    EXPECT_TRUE (samePixels (drawn (true), drawn (false)));

    cache.setTint (tintOfBand (1), false);
    EXPECT_TRUE (samePixels (drawn (true), drawn (false))) << "a new tint renders the image again";
}

TEST (BackdropCache, DrawnUnderTheRevealProgress)
{
    constexpr int w = 200, h = 150;
    auto cache = renderedBackdrop (editorBackdrop(), tintOfBand (3), w, h);
    const auto shown = cache.currentImage.getPixelAt (100, 10);

    auto drawnAt = [&] (float reveal) {
        juce::Image canvas (juce::Image::RGB, w, h, true);
        {
            juce::Graphics g (canvas);
            g.fillAll (juce::Colours::white);
            cache.paint (g, reveal);
        }
        return canvas.getPixelAt (100, 10);
    };

    EXPECT_EQ (drawnAt (0.0f), juce::Colours::white);
    EXPECT_EQ (drawnAt (-1.0f), juce::Colours::white);
    EXPECT_EQ (drawnAt (1.0f), shown);
    EXPECT_EQ (drawnAt (3.0f), shown);
    EXPECT_NEAR (drawnAt (0.5f).getRed(), (255 + shown.getRed()) / 2.0, 2.0);

    // An empty cache draws nothing.
    BackdropCache empty;
    juce::Image canvas (juce::Image::RGB, 8, 8, true);
    juce::Graphics g (canvas);
    g.fillAll (juce::Colours::white);
    empty.paint (g, 1.0f);
    EXPECT_EQ (canvas.getPixelAt (4, 4), juce::Colours::white);
}
