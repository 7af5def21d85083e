// The segmented choice control. Every choice goes to the host as one complete gesture; the selector
// opens no undo transaction of its own, so an edit lands in whatever transaction the owner has open.
#include "ui_kit/glass/SegmentSelector.h"

#include "ui_kit/glass/GlassDrawing.h"
#include "ui_kit/glass/GlassFonts.h"
#include "ui_kit/glass/GlassPalette.h"

#include <cmath>
#include <optional>

namespace atrium5::glass
{

namespace
{
    // The caption strip is 15 px with a 2 px gap below it, so a captioned selector's track starts
    // 17 px down; both paint and segmentAt clamp these to the component's height.
    constexpr float captionBand = 15.0f;
    constexpr float captionGap = 2.0f;
    // Each animate call covers 32% of the remaining distance: gliding from 0 to 2 goes to 0.64,
    // then 1.0752, and so on, until the pill is within 0.002 of the target.
    constexpr float glideFactor = 0.32f;
    constexpr float glideStopDistance = 0.002f;

    // The default clock; setWallClock falls back to it when given an empty function.
    std::int64_t systemWallClock() { return juce::Time::currentTimeMillis(); }
}

// The attachment's callback is the only path by which the parameter's value reaches selected.
SegmentSelector::SegmentSelector (juce::RangedAudioParameter& parameter, juce::StringArray labelsIn, bool verticalIn,
                                  juce::String captionIn)
    : labels (std::move (labelsIn)),
      vertical (verticalIn),
      caption (std::move (captionIn)),
      wallClock (systemWallClock),
      attachment (parameter, [this] (float plainValue) { showParameterValue (plainValue); }, nullptr)
{
    // Without a caption the accessible title falls back to "Selector"; the segment labels become
    // the description.
    setTitle (caption.isNotEmpty() ? caption : juce::String ("Selector"));
    setDescription (labels.joinIntoString (", "));
    setWantsKeyboardFocus (true);

    // The current value is pushed through showParameterValue. The pill is then snapped to that
    // segment, so a freshly opened selector does not glide in from the first segment.
    attachment.sendInitialUpdate();
    highlightPosition = (float) selected;
}

SegmentSelector::~SegmentSelector() = default;

void SegmentSelector::setWallClock (WallClock newClock)
{
    // An empty function is replaced by the system clock, so the wheel always has a clock to call.
    wallClock = newClock != nullptr ? std::move (newClock) : WallClock (systemWallClock);
}

void SegmentSelector::showParameterValue (float plainValue)
{
    // Halves round away from zero; a value that is not a number counts as the first segment.
    const auto rounded = std::isfinite (plainValue) ? std::round ((double) plainValue) : 0.0;
    // For example, a plain value of 2.5 rounds to 3; with three labels lastSegment is 2, so
    // segment 2 is shown.
    selected = (int) juce::jlimit (0.0, (double) lastSegment(), rounded);
    repaint();
}

void SegmentSelector::setTitleAndDescription (const juce::String& title, const juce::String& description)
{
    setTitle (title);

    if (description.isNotEmpty())
        setDescription (description);
}

void SegmentSelector::choose (int segment)
{
    // Writes nothing when the parameter already holds this value.
    attachment.setValueAsCompleteGesture ((float) segment);
}

void SegmentSelector::chooseIfDifferent (int target)
{
    // Clamped against the last segment floored at 0, so that a selector without labels stays put.
    target = juce::jlimit (0, lastSegment(), target);

    // At either end a key press or wheel step clamps the target to the current segment and is
    // dropped here, so no empty gesture is sent.
    if (target != selected)
        choose (target);
}

// Points outside the component or inside the caption strip give -1. In a vertical selector the
// track height t below the caption is divided into the segments.
int SegmentSelector::segmentAt (int x, int y) const
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto c = caption.isNotEmpty() ? juce::jmin (height, (int) (captionBand + captionGap)) : 0;
    const auto t = height - c;

    if (x < 0 || y < c || x >= width || y >= height)
        return -1;

    // Multiplied before dividing, so that a segment's first pixel is not lost to rounding.
    const auto n = (double) juce::jmax (1, segmentCount());
    // For example, three segments across 90 px: x = 30 gives 1.0, so segment 1; x = 29 gives 0.97,
    // so segment 0. Because y lies between c and the height, t is never zero here.
    const auto f = vertical ? n * (double) (y - c) / (double) t : n * (double) x / (double) width;
    const auto index = (int) f;

    if (index < 0)
        return 0;

    // With no labels n is floored at 1 and lastSegment is 0, so any point on the track maps to 0.
    return juce::jmin (index, lastSegment());
}

void SegmentSelector::animate()
{
    const auto target = (float) selected;

    // Once within the stop distance the pill is left where it is and repainting stops, so an idle
    // selector costs nothing per frame.
    if (std::abs (target - highlightPosition) > glideStopDistance)
    {
        highlightPosition += (target - highlightPosition) * glideFactor;
        repaint();
    }
}

void SegmentSelector::mouseMove (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();
    // A disabled selector reports no hovered segment, so no hover highlight is drawn.
    const auto now = isEnabled() ? segmentAt (position.x, position.y) : -1;

    if (now != hovered)
    {
        hovered = now;
        repaint();
    }
}

void SegmentSelector::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
}

void SegmentSelector::mouseDown (const juce::MouseEvent& e)
{
    // A dimmed selector must not act: the owner disables it where the choice has no effect.
    if (! isEnabled())
        return;

    const auto position = e.getPosition();
    const auto segment = segmentAt (position.x, position.y);

    if (segment >= 0)
        choose (segment);
}

void SegmentSelector::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& details)
{
    if (! isEnabled())
        return;

    // The wall clock, not the event's time stamp: hosts deliver some wheel events with stale stamps.
    const auto steps = wheel.consume (details, wallClock());

    if (steps != 0)
        chooseIfDifferent (selected - steps);
}

bool SegmentSelector::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets modified keys, and every key while disabled, pass on to other key
    // handlers.
    if (! isEnabled() || key.getModifiers().isAnyModifierKeyDown())
        return false;

    const auto code = key.getKeyCode();
    int step = 0;

    // Left and up go back and right and down go forward, whatever the orientation.
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::upKey)
        step = -1;
    else if (code == juce::KeyPress::rightKey || code == juce::KeyPress::downKey)
        step = 1;
    else
        return false;

    chooseIfDifferent (selected + step);
    // The key is consumed even when the selection is already at an end.
    return true;
}

void SegmentSelector::focusGained (FocusChangeType) { repaint(); }
void SegmentSelector::focusLost (FocusChangeType) { repaint(); }

void SegmentSelector::enablementChanged()
{
    // Clearing the hover keeps a re-enabled selector from showing a stale highlight before the
    // mouse moves again.
    if (! isEnabled())
        hovered = -1;

    repaint();
}

// position can be fractional during the glide. For example, across 90 px with three segments,
// position 1.5 gives a cell at x 45 that is 30 px wide.
juce::Rectangle<float> SegmentSelector::cellFor (float position, float top, float w, float h) const
{
    const auto n = (float) juce::jmax (1, segmentCount());

    if (vertical)
        return { 0.0f, top + position * h / n, w, juce::jmax (0.0f, h / n) };

    return { position * w / n, top, juce::jmax (0.0f, w / n), h };
}

void SegmentSelector::paint (juce::Graphics& g)
{
    std::optional<ScopedDisabledFade> fade;

    // The fade stays in scope for the whole paint, so it covers everything drawn below.
    if (fadesWhenDisabled)
        fade.emplace (g, *this);

    const auto w = (float) getWidth();
    auto h = (float) getHeight();
    auto top = 0.0f;

    // A component shorter than the band gives the caption all of it: at 10 px tall the band is 10,
    // the gap 0 and the track height 0.
    if (caption.isNotEmpty())
    {
        const auto band = juce::jmin (h, captionBand);
        g.setColour (juce::Colour (palette::textMuted));
        g.setFont (makeFont (9.5f, true).withExtraKerningFactor (0.12f));
        g.drawText (caption, juce::Rectangle<float> (0.0f, 0.0f, w, band), juce::Justification::centred, true);

        const auto gap = juce::jmin (h - band, captionGap);
        top = band + gap;
        h -= top;
    }

    // A horizontal track gets fully rounded ends; a vertical one keeps a fixed 10 px corner, since
    // its height grows with the number of segments.
    const auto radius = vertical ? 10.0f : h * 0.5f;
    const juce::Rectangle<float> trackArea (0.0f, top, w, h);

    g.setColour (juce::Colour (palette::surface));
    g.fillRoundedRectangle (trackArea, radius);

    {
        // The inner shadow and the bottom highlight line are clipped to the rounded track, and the
        // saved state restores the clip before the border is drawn.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path shape;
        shape.addRoundedRectangle (trackArea, radius);
        g.reduceClipRegion (shape);

        // A zero-length gradient would divide by zero in the renderer.
        const auto shadowDepth = juce::jmax (0.0f, h * 0.4f);

        if (shadowDepth > 0.0f && w > 0.0f)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (palette::black).withAlpha ((juce::uint8) 71), 0.0f,
                                                     top, juce::Colours::transparentBlack, 0.0f, top + shadowDepth,
                                                     false));
            g.fillRect (juce::Rectangle<float> (0.0f, top, w, shadowDepth));
        }

        g.setColour (juce::Colour (palette::white).withAlpha ((juce::uint8) 11));
        g.fillRect (juce::Rectangle<float> (2.0f, top + h - 1.2f, juce::jmax (0.0f, w - 4.0f), 1.0f));
    }

    g.setColour (juce::Colour (palette::edge).withAlpha ((juce::uint8) 230));
    g.drawRoundedRectangle ({ 0.5f, top + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f) }, radius, 1.0f);

    if (hasKeyboardFocus (false))
    {
        g.setColour (accent.withAlpha ((juce::uint8) 166));
        // The focus ring sits 1.4 px outside the track, with its corner radius grown by the same
        // amount so that it follows the track's outline.
        g.drawRoundedRectangle ({ -1.4f, top - 1.4f, juce::jmax (0.0f, w + 2.8f), juce::jmax (0.0f, h + 2.8f) },
                                radius + 1.4f, 1.2f);
    }

    // The pill follows highlightPosition, not selected, so it glides. The 2.5 px inset keeps it
    // off the border, and its corner of half its height rounds its ends.
    const auto pill = cellFor (highlightPosition, top, w, h).reduced (2.5f);
    paintGlassButton (g, pill, accent, secondAccent, pill.getHeight() * 0.5f, false);

    g.setFont (makeFont (10.5f, true).withExtraKerningFactor (0.08f));

    for (int i = 0; i < segmentCount(); ++i)
    {
        // The selected label takes the dark ink so that it reads on the lit pill; it wins over
        // hover.
        const auto colour = i == selected ? palette::ink : i == hovered ? palette::textBright : palette::textMuted;
        g.setColour (juce::Colour (colour));
        g.drawText (labels[i], cellFor ((float) i, top, w, h), juce::Justification::centred, true);
    }
}

} // namespace atrium5::glass
