// Glass drawing helpers. Every fill of a zero-height rectangle is skipped: its gradient would have
// coincident end points, which the software renderer divides by.
#include "ui_kit/glass/GlassDrawing.h"

#include <cmath>

namespace atrium5::glass
{

namespace
{
    using juce::Colour;
    using juce::ColourGradient;
    using juce::Rectangle;

    // Lets the palette's packed ARGB constants be used where a Colour is wanted.
    Colour col (juce::uint32 argb) { return Colour (argb); }

    /** An exact 8-bit alpha, written n/255 where the look is described. */
    Colour alpha8 (Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }

    /** A fractional alpha; styles may multiply past 1, which JUCE's withAlpha does not accept. */
    Colour alphaOf (Colour c, float fraction) { return c.withAlpha (juce::jlimit (0.0f, 1.0f, fraction)); }

    // Both ends share one x, so the colour varies only with y; a gradient whose yTop equals
    // yBottom has coincident end points, which is why every fill of one is gated on a non-empty
    // rectangle or a positive height.
    ColourGradient vertical (Colour top, float x, float yTop, Colour bottom, float yBottom)
    {
        return ColourGradient (top, x, yTop, bottom, x, yBottom, false);
    }

    // JUCE takes a radial gradient's radius as the distance from the first point to the second, so
    // the second is put exactly radius to the right of the centre.
    ColourGradient radial (Colour centreColour, juce::Point<float> centre, Colour rimColour, float radius)
    {
        return ColourGradient (centreColour, centre.x, centre.y, rimColour, centre.x + radius, centre.y, true);
    }

    void fillRect (juce::Graphics& g, Rectangle<float> r, const ColourGradient& gradient)
    {
        // isEmpty is also true for a zero or negative width, so a clamped width of 0 skips the
        // fill as well.
        if (r.isEmpty())
            return;

        g.setGradientFill (gradient);
        g.fillRect (r);
    }

    void fillRect (juce::Graphics& g, Rectangle<float> r, Colour colour)
    {
        if (r.isEmpty())
            return;

        g.setColour (colour);
        g.fillRect (r);
    }

    // The corner is clamped at 0 because callers pass values such as r - 0.9, which go negative on
    // very short shapes.
    juce::Path roundedPath (Rectangle<float> r, float corner)
    {
        juce::Path p;
        p.addRoundedRectangle (r, juce::jmax (0.0f, corner));
        return p;
    }

    void outlineRounded (juce::Graphics& g, Rectangle<float> r, float corner, Colour colour, float thickness)
    {
        g.setColour (colour);
        g.drawRoundedRectangle (r, juce::jmax (0.0f, corner), thickness);
    }

    void fillRounded (juce::Graphics& g, Rectangle<float> r, float corner, Colour colour)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (r, juce::jmax (0.0f, corner));
    }

    float hueDegrees (Colour c) { return c.getHue() * 360.0f; }

    // std::fmod keeps the sign of its first argument, so a negative shift is wrapped back up: hue
    // 0.1 shifted by -0.3 turns gives -0.2, then 0.8.
    Colour withShiftedHue (Colour c, float turns)
    {
        auto hue = std::fmod (c.getHue() + turns, 1.0f);

        if (hue < 0.0f)
            hue += 1.0f;

        return c.withHue (hue);
    }
}

//==============================================================================
void paintGlassButton (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour a, juce::Colour b,
                       float corner, bool down)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The corner never exceeds half the height: with h = 20 and corner 14, r is 10 and the button
    // becomes a pill.
    const auto r = juce::jmin (corner, h / 2.0f);
    const auto cx = x + w / 2.0f;

    // The drop shadow is drawn only when the button is up; a pressed button sits flush with what
    // is under it.
    if (! down)
        fillRounded (g, { x, y + 1.1f, w, h }, r, alpha8 (col (palette::black), 56));

    // A halo 1.8 px beyond each edge, in the accent colour at 56/255, with its corner grown by the
    // same 1.8 so it stays concentric.
    fillRounded (g, { x - 1.8f, y - 1.8f, juce::jmax (0.0f, w + 3.6f), juce::jmax (0.0f, h + 3.6f) }, r + 1.8f,
                 alpha8 (a, 56));

    const auto body = roundedPath (area, r);

    // Skipped at zero height, where the body gradient's end points y and y + h coincide.
    if (h > 0.0f)
    {
        g.setGradientFill (vertical (down ? b.darker (0.08f) : b.brighter (0.18f), cx, y,
                                     down ? a.darker (0.25f) : a.darker (0.15f), y + h));
        g.fillPath (body);
    }

    {
        juce::Graphics::ScopedSaveState state (g);
        // Everything in this block is clipped to the rounded body, so the plain rectangles below
        // take its corners; the outline is drawn after the state is restored, so it is not
        // clipped.
        g.reduceClipRegion (body);

        const auto white = col (palette::white);
        const auto sheenH = juce::jmax (0.0f, 0.55f * h);
        // The sheen covers the top 55 %, fading to clear at its foot, with a middle stop at 38 %
        // that keeps it brighter near the top.
        auto sheen = vertical (white.withAlpha (down ? 0.18f : 0.42f), cx, y, white.withAlpha (0.0f), y + sheenH);
        sheen.addColour (0.38, white.withAlpha (down ? 0.10f : 0.22f));
        fillRect (g, { x, y, w, sheenH }, sheen);

        // A faint reflection over the bottom 24 %, rising from clear to 46/255 white at the bottom
        // edge.
        fillRect (g, { x, y + 0.76f * h, w, 0.24f * h },
                  vertical (white.withAlpha (0.0f), cx, y + h - 0.24f * h, alpha8 (white, 46), y + h));

        // A 1.4 px dark line along the bottom, in a much darker accent, marks the lower edge.
        fillRect (g, { x, y + h - 1.4f, w, 1.4f }, alpha8 (a.darker (0.55f), 115));

        if (down)
        {
            // Only when pressed: an inner shadow over the top 48 %, in a darkened accent, fading
            // out through a stop at 45 %.
            const auto shadowH = juce::jmax (0.0f, 0.48f * h);
            const auto shade = a.darker (0.62f);
            auto inner = vertical (alpha8 (shade, 107), cx, y, alpha8 (shade, 0), y + shadowH);
            inner.addColour (0.45, alpha8 (shade, 41));
            fillRect (g, { x, y, w, shadowH }, inner);
        }
    }

    // The outline is inset 0.9 px with its corner reduced by the same amount, so the 1.1 px stroke
    // runs parallel to the body's edge and lies within it.
    outlineRounded (g, { x + 0.9f, y + 0.9f, juce::jmax (0.0f, w - 1.8f), juce::jmax (0.0f, h - 1.8f) }, r - 0.9f,
                    b.brighter (0.35f).withAlpha (down ? 0.3f : 0.6f), 1.1f);
}

// The same layering as paintGlassButton in the neutral surface colours: shadow, gradient body,
// clipped highlights, then an edge outline.
void paintGlassSurface (juce::Graphics& g, juce::Rectangle<float> area, float corner, bool highlighted, bool down)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto r = juce::jmin (corner, h / 2.0f);
    const auto cx = x + w / 2.0f;
    const auto body = roundedPath (area, r);
    const auto black = col (palette::black);
    const auto white = col (palette::white);
    const auto surface = col (palette::surface);

    Colour top, bottom;

    if (! down)
    {
        fillRounded (g, { x, y + 1.1f, w, h }, r, alpha8 (black, 66));
        fillRounded (g, { x - 0.6f, y + 1.4f, juce::jmax (0.0f, w + 1.2f), juce::jmax (0.0f, h + 1.2f) }, r + 0.6f,
                     alpha8 (black, 26));
        // Highlighting lightens only the raised top colour; the bottom stays the same, so the
        // gradient steepens.
        top = highlighted ? col (palette::surfaceRaised).brighter (0.07f) : col (palette::surfaceRaised);
        bottom = surface.darker (0.1f);
    }
    else
    {
        top = surface.darker (0.1f);
        bottom = surface.darker (0.02f);
    }

    if (h > 0.0f)
    {
        g.setGradientFill (vertical (top, cx, y, bottom, y + h));
        g.fillPath (body);
    }

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (body);

        if (! down)
        {
            // A 1 px highlight just inside the top edge, stronger when highlighted, inset 1 px at
            // each side.
            fillRect (g, { x + 1.0f, y + 0.8f, juce::jmax (0.0f, w - 2.0f), 1.0f },
                      white.withAlpha (highlighted ? 0.16f : 0.11f));
            const auto sheenH = juce::jmax (0.0f, 0.38f * h);
            fillRect (g, { x, y, w, sheenH },
                      vertical (white.withAlpha (highlighted ? 0.07f : 0.05f), cx, y, white.withAlpha (0.0f), y + sheenH));
        }
        else
        {
            // Pressed: an inner shadow over the top 45 % and a faint light line along the bottom.
            const auto shadowH = juce::jmax (0.0f, 0.45f * h);
            auto inner = vertical (alpha8 (black, 76), cx, y, alpha8 (black, 0), y + shadowH);
            inner.addColour (0.45, alpha8 (black, 31));
            fillRect (g, { x, y, w, shadowH }, inner);
            fillRect (g, { x, y + h - 1.2f, w, 1.2f }, alpha8 (white, 13));
        }
    }

    outlineRounded (g, { x + 0.4f, y + 0.4f, juce::jmax (0.0f, w - 0.8f), juce::jmax (0.0f, h - 0.8f) }, r - 0.4f,
                    alpha8 (col (palette::edge), 242), 1.0f);
}

//==============================================================================
ScopedDisabledFade::ScopedDisabledFade (juce::Graphics& g, const juce::Component& component)
    : graphics (g), faded (! component.isEnabled()) // isEnabled already looks at every parent
{
    // faded is fixed here, so the destructor ends exactly the layer this constructor began even if
    // the component is enabled in between.
    if (faded)
    {
        graphics.saveState();
        graphics.beginTransparencyLayer (disabledOpacity);
    }
}

ScopedDisabledFade::~ScopedDisabledFade()
{
    if (faded)
    {
        // The layer is ended before the state it was opened under is restored: the reverse of the
        // constructor's order.
        graphics.endTransparencyLayer();
        graphics.restoreState();
    }
}

//==============================================================================
void paintTopSheen (juce::Graphics& g, juce::Rectangle<float> area, float corner, float alpha)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // Returns before saving state, so nothing is pushed for an invisible sheen.
    if (w <= 0.0f || h <= 0.0f || alpha <= 0.0f)
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (roundedPath (area, corner));

    const auto white = col (palette::white);
    // Horizontal, clear at both ends and at full alpha from 15 % to 85 % of the width, so the 1 px
    // line fades in and out at the sides; at widths up to 2 px the fill is empty and skipped.
    ColourGradient line (white.withAlpha (0.0f), x + 1.0f, y + 1.5f, white.withAlpha (0.0f), x + w - 1.0f, y + 1.5f, false);
    line.addColour (0.15, alphaOf (white, alpha));
    line.addColour (0.85, alphaOf (white, alpha));

    fillRect (g, { x + 1.0f, y + 1.0f, w - 2.0f, 1.0f }, line);
}

//==============================================================================
juce::Colour glassTint (juce::Colour reference, juce::Colour colour)
{
    // The weight k is 1 for reference hues up to 70°, falls to 0 at 100°, is 0 from 100° to 320°,
    // and rises back to 1 at 360°.
    const auto hr = hueDegrees (reference);
    float k = 0.0f;

    if (hr <= 70.0f)
        k = 1.0f;
    else if (hr < 100.0f)
        k = (100.0f - hr) / 30.0f;
    else if (hr >= 320.0f)
        k = (hr - 320.0f) / 40.0f;

    const auto satR = reference.getSaturation();
    // Saturation scales the weight, reaching full effect at 0.25: a reference at 85° with
    // saturation 0.1 gives k = 0.5 and f = 0.4 × 0.5 = 0.2.
    const auto f = juce::jmin (1.0f, 4.0f * satR) * k;

    if (f <= 0.0f)
        return colour;

    const auto satC = colour.getSaturation();
    // The result takes the reference's hue and moves the colour's saturation the share f towards
    // 1.35 times the larger of the two saturations, capped at 1; the colour's brightness is kept
    // and its alpha becomes 1.
    const auto target = juce::jlimit (0.0f, 1.0f, 1.35f * juce::jmax (satC, satR));
    return Colour (reference.getHue(), satC + (target - satC) * f, colour.getBrightness(), 1.0f);
}

juce::Colour warmAccent (juce::Colour c)
{
    const auto h = hueDegrees (c);
    const auto s = c.getSaturation();
    float k = 0.0f;

    // k ramps from 0 at 32° to 1 at 40° (0.125 is 1/8 per degree), holds to 70°, and falls back to
    // 0 at 100°.
    if (h > 32.0f && h < 100.0f)
    {
        if (h < 40.0f)
            k = (h - 32.0f) * 0.125f;
        else if (h <= 70.0f)
            k = 1.0f;
        else
            k = 1.0f - (h - 70.0f) / 30.0f;
    }

    const auto f = juce::jmin (1.0f, 4.0f * s) * k;

    if (f <= 0.0f)
        return c;

    // At full effect the hue drops 9.5° and saturation rises 16 %: hue 50°, saturation 0.5 becomes
    // 40.5°, 0.58. Since h is above 32, the new hue stays positive. Alpha is kept.
    return Colour ((h - 9.5f * f) / 360.0f, juce::jlimit (0.0f, 1.0f, (1.0f + 0.16f * f) * s), c.getBrightness(),
                   c.getAlpha());
}

juce::Colour mixAlongHue (juce::Colour from, juce::Colour to, float share)
{
    float h0, s0, b0, h1, s1, b1;
    from.getHSB (h0, s0, b0);
    to.getHSB (h1, s1, b1);

    auto dh = h1 - h0;

    // Takes the short way round the hue circle: from 0.9 to 0.1, dh is -0.8, becomes +0.2, and a
    // share of 0.25 gives 0.95.
    if (dh > 0.5f)
        dh -= 1.0f;
    else if (dh < -0.5f)
        dh += 1.0f;

    auto hue = h0 + dh * share;
    // Subtracting the floor wraps the hue back into [0, 1), e.g. 1.05 becomes 0.05.
    hue -= std::floor (hue);

    // Saturation and brightness are mixed linearly; both inputs' alphas are dropped and the result
    // is opaque.
    return juce::Colour (hue, s0 + (s1 - s0) * share, b0 + (b1 - b0) * share, 1.0f);
}

float easeOutCubic (float progress)
{
    const auto p = juce::jlimit (0.0f, 1.0f, progress);
    auto t = p;

    // The cubic Bezier (0,0) (0.16,1) (0.3,1) (1,1): its x(t) is monotonic with x'(t) >= 0.47,
    // so four Newton steps from t = p settle well within a pixel of any animation.
    for (int step = 0; step < 4; ++step)
    {
        // x(t) and its slope are the expanded polynomial forms of the curve's x coordinate and its
        // derivative, solved here for x(t) = progress.
        const auto x = ((0.58f * t - 0.06f) * t + 0.48f) * t;
        const auto slope = (1.74f * t - 0.12f) * t + 0.48f;
        t -= (x - p) / slope;
    }

    // Clamped because a Newton step can overshoot slightly past 0 or 1. The cubic ease-out is then
    // applied to the solved t, so progress 0 gives 0 and 1 gives 1.
    t = juce::jlimit (0.0f, 1.0f, t);
    const auto rest = 1.0f - t;
    return 1.0f - rest * rest * rest;
}

//==============================================================================
void paintVignette (juce::Graphics& g, juce::Rectangle<float> area, float strength)
{
    const auto w = area.getWidth(), h = area.getHeight();

    if (w <= 0.0f || h <= 0.0f || strength <= 0.0f)
        return;

    // However strong the request, the corner darkness is capped at 0.2 alpha.
    const auto s = juce::jmin (juce::jlimit (0.0f, 1.0f, strength), 0.2f);
    // The radius is a fifth of the diagonal: a 300 × 400 area gives a 500 px diagonal and a 100 px
    // radius.
    const auto radius = 0.2f * std::sqrt (w * w + h * h);
    const auto black = col (palette::black);

    for (const auto corner : { area.getTopLeft(), area.getTopRight(), area.getBottomLeft(), area.getBottomRight() })
    {
        auto gradient = radial (black.withAlpha (s), corner, col (palette::clear), radius);
        gradient.addColour (0.4, black.withAlpha (0.42f * s));
        gradient.addColour (0.7, black.withAlpha (0.12f * s));
        // Each corner fills only the part of its 2r square that lies inside the area: a quarter of
        // the circle.
        fillRect (g, Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (corner).getIntersection (area), gradient);
    }
}

namespace detail
{
    juce::Image makeNoiseTile()
    {
        constexpr int size = 128;
        constexpr juce::uint64 mask48 = (juce::uint64 (1) << 48) - 1;
        // A 48-bit linear congruential generator with a fixed seed, so every call produces the
        // same tile.
        constexpr juce::uint64 seed = 0x2545F4914F6CDD1DULL;

        juce::Image tile (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
        juce::Image::BitmapData pixels (tile, juce::Image::BitmapData::writeOnly);

        auto state = seed & mask48;
        const auto next = [&state]
        {
            state = (state * 0x5DEECE66DULL + 0xBULL) & mask48;
            return state;
        };
        const auto unit = [] (juce::uint64 u)
        {
            // Maps the state's top 32 bits to [0, 1), capped just below 1.
            return juce::jmin (0.9999999, (double) (juce::uint32) (u >> 16) * (1.0 / 4294967296.0));
        };

        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const auto u1 = next();
                const auto u2 = next();
                const auto u3 = next();
                // One high bit of the state chooses a white or a black grain.
                const auto isWhite = ((u1 >> 16) & (juce::uint64 (1) << 30)) != 0;
                // The average of two uniforms, halved and raised by 0.25, gives alpha in 0.25 to
                // 0.75 (about 64 to 191 of 255), most often near the middle.
                const auto alpha = juce::roundToInt (255.0 * ((unit (u3) + unit (u2)) / 4.0 + 0.25));
                pixels.setPixelColour (x, y, Colour (isWhite ? palette::white : palette::black).withAlpha ((juce::uint8) alpha));
            }

        return tile;
    }
}

void paintNoise (juce::Graphics& g, juce::Rectangle<float> area, float amount)
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f || amount <= 0.0f)
        return;

    // Each call builds the same tile from the same seed, so the grain does not shimmer between
    // repaints.
    const auto tile = detail::makeNoiseTile();

    // The tile fill would otherwise stay the context's fill for whatever the caller draws next.
    juce::Graphics::ScopedSaveState state (g);
    // The tile is anchored to the area's floored integer origin, so the pattern moves with the
    // area rather than with the clip; its opacity never exceeds 0.012.
    g.setTiledImageFill (tile, (int) std::floor (area.getX()), (int) std::floor (area.getY()), juce::jmin (amount, 0.012f));
    g.fillRect (area);
}

//==============================================================================
void paintGlassPanel (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c, const GlassPanelStyle& style,
                      float intensity)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (w <= 0.0f || h <= 0.0f)
        return;

    const auto i = juce::jlimit (0.0f, 1.0f, intensity);
    // lit is the panel colour with its brightness raised 1.55 times (capped at 1), then blended 40
    // % towards a brighter copy.
    const auto lit = c.withBrightness (juce::jmin (1.0f, 1.55f * c.getBrightness())).interpolatedWith (c.brighter (0.4f), 0.4f);
    const auto tint = glassTint (c, lit);

    // At zero intensity every glow layer is skipped, but the vignette and noise below are still
    // drawn.
    if (i > 0.0f)
    {
        const auto m = juce::jmax (w, h);
        // glowX and glowY are fractions of the area's width and height.
        const juce::Point<float> glowCentre (x + w * style.glowX, y + h * style.glowY);

        if (style.wash > 0.0f)
            fillRect (g, area, alphaOf (c, i * style.wash));

        if (style.glow > 0.0f)
        {
            const auto gl = style.glow;
            // The glow reaches 0.85 of the larger side, but its stops already fade to clear at 0.7
            // of that radius.
            auto gradient = radial (alphaOf (lit, i * gl), glowCentre, tint.withAlpha (0.0f), 0.85f * m);
            gradient.addColour (0.18, alphaOf (lit.interpolatedWith (tint, 0.3f), 0.62f * gl * i));
            gradient.addColour (0.36, alphaOf (lit.interpolatedWith (tint, 0.7f), 0.3f * gl * i));
            gradient.addColour (0.55, alphaOf (tint, juce::jmin (gl, 0.02f) * i));
            gradient.addColour (0.7, tint.withAlpha (0.0f));
            fillRect (g, area, gradient);
        }

        if (style.hotSpot > 0.0f)
        {
            const auto hs = style.hotSpot;
            auto gradient = radial (alphaOf (lit, i * hs), glowCentre, tint.withAlpha (0.0f), 0.22f * m);
            gradient.addColour (0.3, alphaOf (lit.interpolatedWith (tint, 0.25f), 0.6f * hs * i));
            gradient.addColour (0.6, alphaOf (lit.interpolatedWith (tint, 0.65f), 0.22f * hs * i));
            gradient.addColour (0.85, alphaOf (tint, 0.06f * hs * i));
            // Only the square bounding the hot spot's 0.22 m radius is filled, since the gradient
            // is clear beyond it.
            fillRect (g, Rectangle<float> (0.44f * m, 0.44f * m).withCentre (glowCentre).getIntersection (area), gradient);
        }

        if (style.tintGlow > 0.0f)
        {
            const auto tg = style.tintGlow;
            // A second glow near the lower left, its hue turned by tintHueShift, with its tint
            // worked out from the shifted colours.
            const auto litShifted = withShiftedHue (lit, style.tintHueShift);
            const auto tintShifted = glassTint (withShiftedHue (c, style.tintHueShift), litShifted);
            auto gradient = radial (alphaOf (litShifted, i * tg), { x + 0.24f * w, y + 0.88f * h },
                                    tintShifted.withAlpha (0.0f), 0.6f * m);
            gradient.addColour (0.3, alphaOf (litShifted.interpolatedWith (tintShifted, 0.4f), 0.42f * tg * i));
            gradient.addColour (0.55, alphaOf (tintShifted, juce::jmin (tg, 0.015f) * i));
            gradient.addColour (0.7, tintShifted.withAlpha (0.0f));
            fillRect (g, area, gradient);
        }

        if (style.floorGlow > 0.0f)
        {
            const auto fg = style.floorGlow;
            // Covers the bottom 38 %: clear at 62 % of the height, rising to lit at the bottom
            // edge.
            auto gradient = vertical (tint.withAlpha (0.0f), x + w / 2.0f, y + 0.62f * h, alphaOf (lit, i * fg), y + h);
            gradient.addColour (0.3, alphaOf (tint, 0.09f * fg * i));
            gradient.addColour (0.55, alphaOf (lit.interpolatedWith (tint, 0.55f), 0.28f * fg * i));
            gradient.addColour (0.8, alphaOf (lit.interpolatedWith (tint, 0.2f), 0.62f * fg * i));
            fillRect (g, { x, y + 0.62f * h, w, 0.38f * h }, gradient);
        }
    }

    // Both apply their own gates, returning early at zero strength or amount.
    paintVignette (g, area, style.vignette);
    paintNoise (g, area, style.grain);
}

const juce::Path& RoundedOutline::at (juce::Rectangle<float> newRect, float cornerSize, float pixelScale)
{
    // The stroked outline is rebuilt only when the rectangle, corner or pixel scale changes, or
    // before it is first built. The returned reference stays valid until a later call rebuilds it.
    if (newRect != rect || ! juce::approximatelyEqual (cornerSize, corner) || ! juce::approximatelyEqual (pixelScale, scale)
        || outline.isEmpty())
    {
        rect = newRect;
        corner = cornerSize;
        scale = pixelScale;
        juce::Path shape;
        shape.addRoundedRectangle (rect, corner);
        // Passing the pixel scale as the extra accuracy gives the stroke finer segments on denser
        // displays.
        juce::PathStrokeType (1.0f).createStrokedPath (outline, shape, {}, scale);
    }

    return outline;
}

} // namespace atrium5::glass
