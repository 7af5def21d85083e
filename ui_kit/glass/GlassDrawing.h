// The glass look painted with juce::Graphics: lit pills, neutral raised surfaces, tinted panels with
// their vignette and grain, the disabled fade, the warm-accent hue rule, the animation easing and
// kept rounded outlines.
#pragma once

#include "ui_kit/glass/GlassPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace atrium5::glass
{

/** Parameters of paintGlassPanel; each panel owner fills in its own. */
struct GlassPanelStyle
{
    float wash = 0.0f;         // alpha of a flat wash of the panel colour
    float glow = 0.0f;         // strength of the main radial glow
    float tintGlow = 0.0f;     // strength of the hue-shifted glow near the lower left
    float tintHueShift = 0.0f; // hue offset of that glow, in turns
    float floorGlow = 0.0f;    // strength of the glow rising from the bottom 38 %
    float vignette = 0.0f;     // handed to paintVignette
    float grain = 0.0f;        // handed to paintNoise
    float glowX = 0.0f;        // main glow centre, fraction of the width
    float glowY = 0.0f;        // main glow centre, fraction of the height
    float hotSpot = 0.0f;      // small bright spot at the main glow's centre
};

/** The lit pill of a toggled button or a selected segment. */
void paintGlassButton (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent, juce::Colour accent2,
                       float corner, bool down);

/** The neutral raised body of untoggled buttons and combo boxes. */
void paintGlassSurface (juce::Graphics& g, juce::Rectangle<float> area, float corner, bool highlighted, bool down);

/** While alive, a disabled component (or one under a disabled parent) is drawn at opacity 0.38. */
class ScopedDisabledFade
{
public:
    static constexpr float disabledOpacity = 0.38f;

    ScopedDisabledFade (juce::Graphics& g, const juce::Component& component);
    ~ScopedDisabledFade();

private:
    juce::Graphics& graphics;
    const bool faded;

    JUCE_DECLARE_NON_COPYABLE (ScopedDisabledFade)
};

/** A one-pixel highlight along the top inside edge of a rounded panel. */
void paintTopSheen (juce::Graphics& g, juce::Rectangle<float> area, float corner, float alpha);

/** The tinted glass backdrop; the vignette and grain are painted even at intensity 0. */
void paintGlassPanel (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour,
                      const GlassPanelStyle& style, float intensity);

/** The colour with the reference's hue and a saturation lift, for warm references only. */
juce::Colour glassTint (juce::Colour reference, juce::Colour colour);

/** Darkened corners; the strength is capped at 0.2. */
void paintVignette (juce::Graphics& g, juce::Rectangle<float> area, float strength);

/** A fixed film-grain tile, never drawn above opacity 0.012. */
void paintNoise (juce::Graphics& g, juce::Rectangle<float> area, float amount);

/** Moves yellow-to-green accents towards orange and lifts their saturation before they are shown. */
juce::Colour warmAccent (juce::Colour colour);

/** Opaque, a share of the way from one colour to another in hue, saturation and brightness, the hue
    taking the shorter way round the circle (so red towards magenta never passes through green). */
juce::Colour mixAlongHue (juce::Colour from, juce::Colour to, float share);

/** The easing curve of every UI animation: progress 0..1 in, eased 0..1 out. */
float easeOutCubic (float progress);

/** The 1-pixel outline that drawRoundedRectangle strokes on every paint, stroked again only when its
    rectangle, corner or pixel scale changes: a static outline is drawn with every repaint around it. */
class RoundedOutline
{
public:
    const juce::Path& at (juce::Rectangle<float> rect, float cornerSize, float pixelScale);

private:
    juce::Rectangle<float> rect;
    float corner = 0.0f, scale = 0.0f;
    juce::Path outline;
};

namespace detail
{
    /** The 128 x 128 grain tile that paintNoise draws; the same pixels at every call. */
    juce::Image makeNoiseTile();
}

} // namespace atrium5::glass
