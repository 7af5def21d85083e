// The editor's reveal, accent-colour transition and backdrop cache: their timing, easing and images.
#include "editor/EditorAnimations.h"

#include <cmath>

namespace glass = atrium5::glass;

namespace
{
// Non-finite or negative frame times never move an animation backwards or poison its clock.
float frameStep (float dtMs) noexcept
{
    return dtMs > 0.0f ? dtMs : 0.0f;
}

// Below this a colour counts as grey: its hue is meaningless and must not steer the transition.
constexpr float greySaturation = 0.001f;
} // namespace

//==============================================================================
float EntranceAnimation::totalMs() const noexcept
{
    return juce::jmax (minimumTotalMs, (float) (groupCount - 1) * staggerMs + durationMs);
}

float EntranceAnimation::progress() const noexcept
{
    if (state == idle)
        return 1.0f;

    if (state == armed)
        return 0.0f;

    const auto total = totalMs();
    return glass::easeOutCubic ((elapsedMs - 0.3f * total) / juce::jmax (0.7f * total, 1.0f));
}

float EntranceAnimation::groupEase (int group) const noexcept
{
    const auto delay = (float) juce::jmin (groupCount - 1, group) * staggerMs;
    return glass::easeOutCubic ((elapsedMs - delay) / juce::jmax (durationMs, 1.0f));
}

float EntranceAnimation::groupAlpha (int group) const noexcept
{
    if (state == idle)
        return 1.0f;

    if (state == armed)
        return 0.0f;

    return groupEase (group);
}

float EntranceAnimation::groupOffset (int group) const noexcept
{
    if (state == idle)
        return 0.0f;

    if (state == armed)
        return risePx;

    return (1.0f - groupEase (group)) * risePx;
}

bool EntranceAnimation::advance (float dtMs) noexcept
{
    if (state == idle)
        return false;

    if (state == armed)
    {
        // The first frame only starts the clock, so every group is seen at its hidden start.
        state = running;
        elapsedMs = 0.0f;
        return true;
    }

    elapsedMs += frameStep (dtMs);

    if (elapsedMs >= totalMs())
        state = idle;

    return true;
}

//==============================================================================
void ColourTransition::jumpTo (juce::Colour colour) noexcept
{
    target = colour.getARGB();
    fromHue = toHue = colour.getHue();
    fromSaturation = toSaturation = colour.getSaturation();
    fromBrightness = toBrightness = colour.getBrightness();
    fromAlpha = toAlpha = colour.getFloatAlpha();
    hueDelta = 0.0f;
    durationMs = 0.0f;
    elapsedMs = 0.0f;
}

juce::Colour ColourTransition::currentColour() const noexcept
{
    if (! isRunning())
        return juce::Colour (target);

    const auto t = glass::easeOutCubic (elapsedMs / durationMs);

    auto hue = fromHue + t * hueDelta;
    if (hue < 0.0f)
        hue += 1.0f;
    else if (hue > 1.0f)
        hue -= 1.0f;

    return juce::Colour::fromHSV (hue,
                                  fromSaturation + (toSaturation - fromSaturation) * t,
                                  fromBrightness + (toBrightness - fromBrightness) * t,
                                  fromAlpha + (toAlpha - fromAlpha) * t);
}

void ColourTransition::startTowards (juce::Colour colour, bool showing) noexcept
{
    if (! showing)
    {
        jumpTo (colour);
        return;
    }

    if (colour.getARGB() == target)
        return;

    const auto start = currentColour();
    fromHue = start.getHue();
    fromSaturation = start.getSaturation();
    fromBrightness = start.getBrightness();
    fromAlpha = start.getFloatAlpha();

    target = colour.getARGB();
    toHue = colour.getHue();
    toSaturation = colour.getSaturation();
    toBrightness = colour.getBrightness();
    toAlpha = colour.getFloatAlpha();

    // A grey end has no hue of its own: the colour only loses saturation, it does not sweep round.
    if (toSaturation < greySaturation && fromSaturation >= greySaturation)
        toHue = fromHue;
    else if (fromSaturation < greySaturation && toSaturation >= greySaturation)
        fromHue = toHue;

    hueDelta = toHue - fromHue;
    if (hueDelta > 0.5f)
        hueDelta -= 1.0f;
    else if (hueDelta < -0.5f)
        hueDelta += 1.0f;

    durationMs = transitionMs;
    elapsedMs = 0.0f;
}

bool ColourTransition::advance (float dtMs) noexcept
{
    if (! isRunning())
        return false;

    elapsedMs = juce::jmin (durationMs, elapsedMs + frameStep (dtMs));
    return true;
}

//==============================================================================
void BackdropCache::render (juce::Image& image, juce::Colour tint)
{
    if (bounds.isEmpty())
        return;

    const auto w = bounds.getWidth(), h = bounds.getHeight();
    const auto format = opaque ? juce::Image::RGB : juce::Image::ARGB;

    if (image.isNull() || image.getWidth() != w || image.getHeight() != h || image.getFormat() != format)
        image = juce::Image (format, w, h, ! opaque, juce::NativeImageType());
    else if (! opaque)
        image.clear (image.getBounds());

    // An opaque image is replaced by the base colour rather than painted over: neither a reused image's
    // old panel nor a new image's uninitialised pixels may show through a base colour that is not opaque.
    if (opaque)
        image.clear (image.getBounds(), baseColour);

    scaledImageScale = 0.0f;
    juce::Graphics g (image);
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h);

    auto panelStyle = style;
    panelStyle.vignette = 0.0f;
    panelStyle.grain = 0.0f;

    glass::paintGlassPanel (g, area, tint, panelStyle, hasTint ? 1.0f : 0.0f);
    glass::paintVignette (g, area, style.vignette);
    glass::paintNoise (g, area, style.grain);
}

void BackdropCache::renderAll()
{
    if (bounds.isEmpty())
        return;

    render (currentImage, currentTint);

    if (isFading())
        render (previousImage, previousTint);
}

void BackdropCache::setTint (juce::Colour tint, bool showing)
{
    if (hasTint && tint == currentTint)
        return;

    if (showing && hasTint && ! bounds.isEmpty())
    {
        previousTint = currentTint;
        currentTint = tint;

        // The shown image becomes the one fading out; the old one is reused for the new tint.
        std::swap (previousImage, currentImage);
        render (currentImage, tint);

        fadeDurationMs = crossFadeMs;
        fadeElapsedMs = 0.0f;
        return;
    }

    previousTint = currentTint = tint;
    fadeDurationMs = 0.0f;
    fadeElapsedMs = 0.0f;
    hasTint = true;

    if (! bounds.isEmpty())
        render (currentImage, tint);
}

bool BackdropCache::resize (int width, int height)
{
    if (bounds.getWidth() == width && bounds.getHeight() == height)
        return false;

    bounds = { 0, 0, width, height };

    if (width > 0 && height > 0)
        renderAll();

    return true;
}

void BackdropCache::advance (float dtMs) noexcept
{
    if (isFading())
        fadeElapsedMs = juce::jmin (fadeDurationMs, fadeElapsedMs + frameStep (dtMs));
}

void BackdropCache::paint (juce::Graphics& g, float revealProgress) const
{
    if (bounds.isEmpty() || currentImage.isNull() || ! (revealProgress >= 0.0f))
        return;

    auto opacity = juce::jmin (revealProgress, 1.0f);

    if (opacity <= 0.0f)
        return;

    const auto x = bounds.getX(), y = bounds.getY();

    if (isFading() && previousImage.isValid())
    {
        g.setOpacity (opacity);
        g.drawImageAt (previousImage, x, y);
        opacity *= glass::easeOutCubic (fadeElapsedMs / fadeDurationMs);
    }

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // Settled on an opaque image at another pixel scale: the resampled copy, drawn pixel for pixel.
    if (opacity >= 1.0f && opaque && ! juce::approximatelyEqual (scale, 1.0f) && scale > 0.0f
        && (! isFading() || ! previousImage.isValid()))
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (bounds);
        g.drawImageTransformed (scaledCurrentImage (scale), juce::AffineTransform::scale (1.0f / scale));
        return;
    }

    g.setOpacity (opacity);
    g.drawImageAt (currentImage, x, y);
    g.setOpacity (1.0f);
}

const juce::Image& BackdropCache::scaledCurrentImage (float scale) const
{
    const auto w = (int) std::ceil ((float) bounds.getRight() * scale);
    const auto h = (int) std::ceil ((float) bounds.getBottom() * scale);

    const auto sizeChanged = scaledImage.isNull() || scaledImage.getWidth() != w || scaledImage.getHeight() != h;

    if (sizeChanged || ! juce::approximatelyEqual (scaledImageScale, scale))
    {
        if (sizeChanged)
            scaledImage = juce::Image (juce::Image::RGB, w, h, true, juce::NativeImageType());

        scaledImageScale = scale;

        // The same resampling the window's own paint would do: its pixel scale, then the image drawn
        // at the bounds' position. The resampled edge is part transparent, over black as in the
        // window, which shows no alpha.
        scaledImage.clear (scaledImage.getBounds());
        juce::Graphics g (scaledImage);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.drawImageAt (currentImage, bounds.getX(), bounds.getY());
    }

    return scaledImage;
}
