// The three small records that animate the editor window: the opening reveal of its groups of
// controls, the eased change of the accent colour and the cached glass backdrop with its cross-fade.
// The editor owns one of each and advances them from its frame tick.
#pragma once

#include "ui_kit/glass/GlassDrawing.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The opening reveal: groups fade in one after another while rising into place. */
struct EntranceAnimation
{
    static constexpr int idle = 0;    // shown
    static constexpr int armed = 1;   // hidden, waiting for the first frame
    static constexpr int running = 2;

    // Even a short stagger keeps the backdrop's fade (the last 70 % of this span) visible.
    static constexpr float minimumTotalMs = 520.0f;

    // Below this progress the window colour (and the display's ink) is filled under pictures that
    // are still fading in; from it on they draw as at rest.
    static constexpr float windowColourBelow = 0.996f;

    float staggerMs = 40.0f;
    float durationMs = 280.0f;
    float risePx = 8.0f;
    int state = idle;
    int groupCount = 1;
    float elapsedMs = 0.0f;

    /** From the start of the running reveal until the last group has finished, at least 520 ms. */
    float totalMs() const noexcept;

    /** The backdrop's reveal, 0..1: idle 1, armed 0, running eased over the last 70 % of totalMs. */
    float progress() const noexcept;

    /** Opacity 0..1 of group k (0 header, 1 display and meters, 2 band bar, 3 harmonics and output). */
    float groupAlpha (int group) const noexcept;

    /** How far group k still sits below its place, in pixels. */
    float groupOffset (int group) const noexcept;

    /** One frame: an armed reveal starts running (with 0 elapsed), a running one advances by dt and
        turns idle once totalMs is reached. Returns true when the reveal was not idle, i.e. when the
        groups have to be applied and the window repainted. */
    bool advance (float dtMs) noexcept;

private:
    float groupEase (int group) const noexcept;
};

/** The accent colour's eased change, taken in hue, saturation, brightness and alpha so that the hue
    goes the short way round the colour circle. */
struct ColourTransition
{
    static constexpr float transitionMs = 280.0f;

    juce::uint32 target = 0;

    float fromHue = 0.0f, fromSaturation = 0.0f, fromBrightness = 0.0f, fromAlpha = 1.0f;
    float toHue = 0.0f, toSaturation = 0.0f, toBrightness = 0.0f, toAlpha = 1.0f;

    float hueDelta = 0.0f; // signed, -0.5..0.5
    float durationMs = 0.0f;
    float elapsedMs = 0.0f;

    /** Shows the colour at once, ending any transition. */
    void jumpTo (juce::Colour colour) noexcept;

    /** The colour to show now; exactly the target once the transition has ended. */
    juce::Colour currentColour() const noexcept;

    /** Starts a 280 ms change from the colour shown now; a hidden window jumps instead. */
    void startTowards (juce::Colour colour, bool showing) noexcept;

    bool isRunning() const noexcept { return durationMs > 0.0f && elapsedMs < durationMs; }

    /** One frame of a running transition; returns true when it ran, so the colour has to be applied. */
    bool advance (float dtMs) noexcept;
};

/** The window's glass backdrop, rendered once per size and tint and cross-faded when the tint changes. */
struct BackdropCache
{
    static constexpr float crossFadeMs = 280.0f;

    atrium5::glass::GlassPanelStyle style { 0.03f, 0.15f, 0.06f, 0.06f, 0.085f, 0.14f, 0.008f, 0.5f, 0.3f, 0.11f };
    juce::Colour baseColour;
    bool opaque = false;
    bool hasTint = false;
    juce::Colour previousTint, currentTint;
    juce::Image previousImage, currentImage;
    juce::Rectangle<int> bounds;
    float fadeDurationMs = 0.0f, fadeElapsedMs = 0.0f;

    /** Paints the panel in the tint into the image, replacing or reusing it as its size and format allow. */
    void render (juce::Image& image, juce::Colour tint);

    /** Re-renders the shown image and, while a cross-fade runs, the one fading out. */
    void renderAll();

    /** A new tint: cross-faded from the old image when showing, else shown at once. */
    void setTint (juce::Colour tint, bool showing);

    /** The window's size: when it differs from the bounds' size, the bounds become {0, 0, w, h} and
        the images are re-rendered (if the size is not empty). Returns true when the bounds changed. */
    bool resize (int width, int height);

    bool isFading() const noexcept { return fadeDurationMs > 0.0f && fadeElapsedMs < fadeDurationMs; }

    /** One frame of a running cross-fade. */
    void advance (float dtMs) noexcept;

    /** Draws the backdrop at the bounds' position under the window's reveal progress: the image fading
        out first, the shown one eased in over it. Nothing while the progress is 0 or the cache is empty. */
    void paint (juce::Graphics& g, float revealProgress) const;

    /** The shown image as the window draws it at a pixel scale other than 1, resampled once into the
        window's pixels and then copied, instead of resampled on every paint. Kept until an image is
        rendered again (which sets the scale to 0) or the scale changes. */
    mutable juce::Image scaledImage;
    mutable float scaledImageScale = 0.0f;

private:
    const juce::Image& scaledCurrentImage (float scale) const;
};
