// The glass look-and-feel: palette colour IDs, glass buttons and combo boxes, slider value labels,
// linear sliders with a knob-body thumb, rotary knobs, and the knob image cache.
#include "ui_kit/glass/GlassLookAndFeel.h"

#include <cmath>

namespace atrium5::glass
{

namespace
{
    using juce::Colour;

    Colour col (juce::uint32 argb) { return Colour (argb); }
    Colour alpha8 (Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }

    // Clamped to at least 1 so that knob images are never rendered with fewer pixels than their
    // logical size, even when the context reports a scale below 1.
    float physicalScale (juce::Graphics& g)
    {
        return juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    }

    /** An arc from -halfAngle to +halfAngle about twelve o'clock, clockwise positive. */
    void strokeKnobArc (juce::Point<float> centre, float radius, Colour colour, juce::Graphics& g, float halfAngle,
                        float thickness, float alpha)
    {
        // JUCE measures arc angles clockwise from twelve o'clock, so a half angle of 1.15 spans
        // about 66 degrees on either side of the top, the part of the knob rim where
        // renderKnobBody places its highlights.
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, -halfAngle, halfAngle, true);
        g.setColour (colour.withAlpha (alpha));
        g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // A slider's value text box is a Label whose parent is the slider itself; for any other parent
    // the cast yields null, and drawLabel and getLabelFont then treat the label as an ordinary
    // one.
    juce::Slider* owningSlider (const juce::Label& label)
    {
        return dynamic_cast<juce::Slider*> (label.getParentComponent());
    }

    const juce::Colour defaultAccent { 0xffff4a2b };
    const juce::Colour defaultAccent2 { 0xffff7861 };
}

//==============================================================================
GlassLookAndFeel::GlassLookAndFeel()
{
    using namespace palette;

    // Fixed palette colours for the JUCE colour IDs. Outlines and text-box backgrounds use the
    // clear colour, so borders come only from the focus rings this class draws itself.
    const std::initializer_list<std::pair<int, juce::uint32>> paletteColourIds {
        { juce::ResizableWindow::backgroundColourId, windowBackground },
        { juce::Label::textColourId, text },
        { juce::Label::textWhenEditingColourId, textBright },
        { juce::Slider::textBoxBackgroundColourId, clear },
        { juce::Slider::textBoxOutlineColourId, clear },
        { juce::Slider::textBoxTextColourId, textBright },
        { juce::TextEditor::backgroundColourId, surface },
        { juce::TextEditor::outlineColourId, clear },
        { juce::TextEditor::focusedOutlineColourId, clear },
        { juce::TextEditor::textColourId, textBright },
        { juce::ComboBox::backgroundColourId, surface },
        { juce::ComboBox::outlineColourId, clear },
        { juce::ComboBox::textColourId, text },
        { juce::ComboBox::arrowColourId, textMuted },
        { juce::PopupMenu::backgroundColourId, surface },
        { juce::PopupMenu::textColourId, text },
    };

    for (const auto& [id, argb] : paletteColourIds)
        setColour (id, col (argb));

    // Runs after the fixed table, so the accent-dependent IDs are set in setAccentColours and
    // nowhere else.
    setAccentColours (defaultAccent.getARGB(), defaultAccent2.getARGB());
}

// Stores the two accents that later paint calls read and refreshes the colour IDs derived from
// them. Alpha 230 is about 90 % and 89 is about 35 %. Nothing is repainted here; the cached knob
// bodies pick up the new accent through knobColourKey the next time getKnobImage is called.
void GlassLookAndFeel::setAccentColours (juce::uint32 accent, juce::uint32 accent2)
{
    accentColour = accent;
    accentColour2 = accent2;

    setColour (juce::PopupMenu::highlightedBackgroundColourId, alpha8 (col (accent), 230));
    setColour (juce::PopupMenu::highlightedTextColourId, col (palette::ink));
    setColour (juce::TextEditor::highlightColourId, alpha8 (col (accent), 89));
    setColour (juce::CaretComponent::caretColourId, col (accent));
}

float GlassLookAndFeel::valueTextHeight (const juce::Slider& slider)
{
    // A slider without the "a5TightValue" property reads as a void var, which is false, so it gets
    // the 13.5 px height; the property switches it to the smaller 10.5 px.
    return slider.getProperties()["a5TightValue"] ? 10.5f : 13.5f;
}

//==============================================================================
void GlassLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool highlighted, bool down)
{
    ScopedDisabledFade fade (g, button);

    // Leaves a 2 px margin on each side for the focus ring and clamps at zero for tiny buttons.
    // For an 80 x 24 button, w = 76 and h = 20, and corner = 10 gives fully rounded ends.
    const auto w = juce::jmax (0.0f, (float) button.getWidth() - 4.0f);
    const auto h = juce::jmax (0.0f, (float) button.getHeight() - 4.0f);
    const auto corner = h / 2.0f;

    // The lit pill sits 0.6 px further inside than the neutral surface on every side: it starts at
    // 2.6 and is 1.2 px narrower and shorter.
    if (button.getToggleState())
        paintGlassButton (g, { 2.6f, 2.6f, juce::jmax (0.0f, w - 1.2f), juce::jmax (0.0f, h - 1.2f) },
                          col (accentColour), col (accentColour2), corner, down);
    else
        paintGlassSurface (g, { 2.0f, 2.0f, w, h }, corner, highlighted, down);

    // The focus ring lies 1.4 px outside the body, from 0.6 to w + 3.4, and its corner grows by
    // the same 1.4 so it stays concentric with the rounded ends.
    if (button.hasKeyboardFocus (false))
    {
        g.setColour (alpha8 (col (accentColour), 166));
        g.drawRoundedRectangle ({ 0.6f, 0.6f, w + 2.8f, h + 2.8f }, corner + 1.4f, 1.2f);
    }
}

juce::Font GlassLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return makeFont (10.5f, true).withExtraKerningFactor (0.08f);
}

void GlassLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    ScopedDisabledFade fade (g, button);

    // getTextButtonFont ignores the height argument, so every button shares one 10.5 px bold face.
    g.setFont (getTextButtonFont (button, button.getHeight()));
    const juce::Rectangle<int> area (4, 0, juce::jmax (0, button.getWidth() - 8), juce::jmax (0, button.getHeight()));
    const auto text = button.getButtonText();

    const auto draw = [&] (juce::Rectangle<int> r, Colour colour)
    {
        g.setColour (colour);
        g.drawFittedText (text, r, juce::Justification::centred, 1, 0.0f);
    };

    // Toggled text gets a soft shadow first, drawn one pixel lower in a darkened accent at alpha
    // 140 (about 55 %), and then the ink-coloured text on top of it.
    if (button.getToggleState())
    {
        draw (area.withY (1), alpha8 (col (accentColour).darker (0.55f), 140));
        draw (area, col (palette::ink));
    }
    else
    {
        draw (area, col (highlighted ? palette::textBright : palette::text));
    }
}

juce::Font GlassLookAndFeel::getPopupMenuFont()
{
    return makeFont (13.0f, false);
}

void GlassLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                   const juce::String& sectionName)
{
    // The base's header, in the bold kit face: emboldening the menu font by name would find the
    // system's face instead.
    g.setFont (makeFont (getPopupMenuFont().getHeight(), true));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The header is inset 12 px from the left, 4 px from the right, and sits on the bottom of the
    // upper 80 % of the row.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

//==============================================================================
juce::Typeface::Ptr GlassLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Called while JUCE's typeface cache is locked: nothing here may ask a font for its typeface.
    if (isKitFamily (font.getTypefaceName()))
        if (auto typeface = kitTypeface (font.isBold()))
            return typeface;

    // Fonts of any other family, such as a named system font, go to the base look-and-feel
    // unchanged.
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

juce::Font GlassLookAndFeel::getAlertWindowTitleFont()
{
    // The base look-and-feel picks the alert fonts, and withKitTypeface moves them onto the kit
    // face only when they use the default or kit family.
    return withKitTypeface (juce::LookAndFeel_V4::getAlertWindowTitleFont());
}

juce::Font GlassLookAndFeel::getAlertWindowMessageFont()
{
    return withKitTypeface (juce::LookAndFeel_V4::getAlertWindowMessageFont());
}

juce::Font GlassLookAndFeel::getAlertWindowFont()
{
    return withKitTypeface (juce::LookAndFeel_V4::getAlertWindowFont());
}

//==============================================================================
void GlassLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool down, int, int, int, int,
                                     juce::ComboBox& box)
{
    // Inset by 0.8 px so that the 1 px focus outline stroked on the same rectangle is not clipped
    // at the component's edges.
    const juce::Rectangle<float> area (0.8f, 0.8f, juce::jmax (0.0f, (float) width - 1.6f),
                                       juce::jmax (0.0f, (float) height - 1.6f));
    // isMouseOver(true) also counts the box's child components, so hovering its inner label still
    // highlights the surface.
    paintGlassSurface (g, area, 8.0f, box.isMouseOver (true), down);

    if (box.hasKeyboardFocus (true))
    {
        g.setColour (alpha8 (col (accentColour), 166));
        g.drawRoundedRectangle (area, 8.0f, 1.0f);
    }

    const auto r = area.getRight();
    const auto cy = area.getCentreY();
    juce::Path chevron;
    // The chevron is 8 px wide and 4.5 px tall, with its right end 10 px from the body's right
    // edge.
    chevron.startNewSubPath (r - 18.0f, cy - 1.5f);
    chevron.lineTo (r - 14.0f, cy + 3.0f);
    chevron.lineTo (r - 10.0f, cy - 1.5f);
    g.setColour (col (palette::textMuted));
    g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font GlassLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (10.5f, true).withExtraKerningFactor (0.06f);
}

//==============================================================================
void GlassLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    auto* slider = owningSlider (label);

    if (slider == nullptr)
    {
        LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    // While the value is being edited, the label's text editor shows the text, so drawing it here
    // as well would show it twice.
    if (label.isBeingEdited())
        return;

    const auto bright = col (palette::textBright);
    // Alpha 102 is about 40 %, the dimmed value text of a disabled slider.
    g.setColour (label.isEnabled() ? bright : alpha8 (bright, 102));
    g.setFont (makeFont (valueTextHeight (*slider), true));
    g.drawFittedText (label.getText(), label.getLocalBounds(), label.getJustificationType(), 1, 0.0f);
}

juce::Font GlassLookAndFeel::getLabelFont (juce::Label& label)
{
    // Returns the same face as drawLabel, so the text editor opened on the value measures its text
    // the way the label paints it.
    if (auto* slider = owningSlider (label))
        return makeFont (valueTextHeight (*slider), true);

    return withKitTypeface (label.getFont());
}

//==============================================================================
void GlassLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
    ScopedDisabledFade fade (g, slider);

    const auto horizontal = style == juce::Slider::LinearHorizontal;

    // Only the two plain linear styles are drawn here; bar, two-value and three-value styles fall
    // back to the base drawing.
    if (! horizontal && style != juce::Slider::LinearVertical)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    constexpr auto thickness = 5.0f;
    // The track is 5 px thick and inset 4 px at each end, but never shorter than 8 px. A
    // horizontal slider 200 px wide gets tw = 192 and tx = x + 4.
    const auto tw = horizontal ? juce::jmax (8.0f, fw - 8.0f) : thickness;
    const auto th = horizontal ? thickness : juce::jmax (8.0f, fh - 8.0f);
    const auto tx = fx + (fw - tw) / 2.0f;
    const auto ty = fy + (fh - th) / 2.0f;

    g.setColour (col (palette::track));
    g.fillRoundedRectangle ({ tx, ty, tw, th }, 2.5f);

    // A dark 1.2 px line along the top or left inside edge and a faint light line just past the
    // opposite edge give the track an inset look.
    g.setColour (alpha8 (col (palette::black), 115));
    g.fillRect (horizontal ? juce::Rectangle<float> { tx + 1.5f, ty, juce::jmax (0.0f, tw - 3.0f), 1.2f }
                           : juce::Rectangle<float> { tx, ty + 1.5f, 1.2f, juce::jmax (0.0f, th - 3.0f) });

    g.setColour (alpha8 (col (palette::white), 15));
    g.fillRect (horizontal ? juce::Rectangle<float> { tx + 1.5f, ty + th + 0.4f, tw - 3.0f, 1.0f }
                           : juce::Rectangle<float> { tx + tw + 0.4f, ty + 1.5f, 1.0f, th - 3.0f });

    // A position outside the track (a host value beyond the drawn range) pins to the track's end.
    const auto pos = horizontal ? juce::jlimit (tx, tx + tw, sliderPos) : juce::jlimit (ty, ty + th, sliderPos);
    // Horizontal sliders fill from the left end to the thumb. Vertical ones fill from the thumb
    // down to the bottom, because higher values sit higher up.
    const auto span = horizontal ? juce::Rectangle<float> { tx, ty, pos - tx, th }
                                 : juce::Rectangle<float> { tx, pos, tw, ty + th - pos };

    // At or near the minimum the span is under a pixel, and its glow and rounded fill are skipped
    // rather than drawn as a stray blob.
    if ((horizontal ? span.getWidth() : span.getHeight()) > 1.0f)
    {
        // A glow 2 px wider than the span at alpha 51 (about 20 %) lies under the gradient fill,
        // which runs from the first accent at the bottom left to the second at the top right.
        g.setColour (alpha8 (col (accentColour), 51));
        g.fillRoundedRectangle (span.expanded (2.0f), 4.5f);

        g.setGradientFill (juce::ColourGradient (col (accentColour), span.getBottomLeft(), col (accentColour2),
                                                 span.getTopRight(), false));
        g.fillRoundedRectangle (span, 2.5f);
    }

    const juce::Point<float> thumb = horizontal ? juce::Point<float> { pos, ty + th / 2.0f }
                                                : juce::Point<float> { tx + tw / 2.0f, pos };
    const auto across = horizontal ? height : width;
    // The thumb diameter follows the slider's cross size less 4, within 12 to 20. A 30 px tall
    // horizontal slider gives 26, capped to 20; a 14 px one gives 10, raised to 12.
    const auto d = juce::jlimit (12, 20, across - 4);
    const auto scale = physicalScale (g);
    const auto& knob = getKnobImage (d, scale);
    // The cached image holds physical pixels and includes the shadow padding, so dividing by the
    // scale gives a logical side larger than d, centred on the thumb.
    const auto knobSide = (float) knob.getWidth() / scale;
    // An image is drawn with the alpha of the current colour, which the translucent track lines
    // above have just left below 1.
    g.setOpacity (1.0f);
    g.drawImage (knob, juce::Rectangle<float> (knobSide, knobSide).withCentre (thumb));

    if (slider.hasKeyboardFocus (true))
    {
        g.setColour (alpha8 (col (palette::textBright), 166));
        g.drawRoundedRectangle ({ fx + 1.0f, fy + 1.0f, juce::jmax (0.0f, fw - 2.0f), juce::jmax (0.0f, fh - 2.0f) },
                                4.0f, 1.2f);
    }

    // The grip line crosses the thumb at right angles to the track and is 0.42 d long: 8.4 px for
    // a 20 px thumb.
    const auto half = 0.21f * (float) d;
    g.setColour (alpha8 (col (palette::textBright), 235));

    if (horizontal)
        g.drawLine (thumb.x, thumb.y - half, thumb.x, thumb.y + half, 1.6f);
    else
        g.drawLine (thumb.x - half, thumb.y, thumb.x + half, thumb.y, 1.6f);
}

//==============================================================================
GlassLookAndFeel::RotaryGeometry GlassLookAndFeel::rotaryGeometry (float x, float y, float width, float height)
{
    // Keeps a 6 px margin and centres the largest square that fits. For 100 x 80, w = 88 and h =
    // 68, so size = 68, the square starts at x + 16, ringRadius = 29.5 and knobRadius is about
    // 19.5.
    const auto w = juce::jmax (0.0f, width - 12.0f);
    const auto h = juce::jmax (0.0f, height - 12.0f);
    const auto size = juce::jmin (w, h);

    RotaryGeometry geometry;
    geometry.square = { x + 6.0f + (w - size) / 2.0f, y + 6.0f + (h - size) / 2.0f, size, size };
    geometry.centre = geometry.square.getCentre();
    geometry.ringRadius = size / 2.0f - 4.5f;
    geometry.knobRadius = 0.66f * geometry.ringRadius;
    return geometry;
}

juce::Point<float> GlassLookAndFeel::pointOnCircle (juce::Point<float> centre, float angle, float radius)
{
    // Angle 0 points to twelve o'clock and, because y grows downwards, positive angles turn
    // clockwise, matching the arc convention of addCentredArc.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

float GlassLookAndFeel::physicalPixelScale (juce::Graphics& g)
{
    return physicalScale (g);
}

void GlassLookAndFeel::drawKnobBody (juce::Graphics& g, juce::Point<float> centre, int diameter)
{
    const auto scale = physicalPixelScale (g);
    const auto& knob = getKnobImage (diameter, scale);
    const auto side = (float) knob.getWidth() / scale;

    // Images are blended with the current colour's alpha: make sure an earlier translucent colour
    // does not fade the body.
    g.setOpacity (1.0f);
    // The image is centred on the given point, so its shadow padding spreads evenly around the
    // body.
    g.drawImage (knob, juce::Rectangle<float> (side, side).withCentre (centre));
}

void GlassLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float startAngle, float endAngle, juce::Slider& slider)
{
    ScopedDisabledFade fade (g, slider);

    const auto geometry = rotaryGeometry ((float) x, (float) y, (float) width, (float) height);
    const auto centre = geometry.centre;
    const auto ringR = geometry.ringRadius;
    const auto knobR = geometry.knobRadius;
    // sliderPos is the normalised 0..1 position, mapped linearly between the start and end angles.
    const auto angle = startAngle + sliderPos * (endAngle - startAngle);
    const auto at = [centre] (float t, float q) { return pointOnCircle (centre, t, q); };
    const auto round = [] (float thickness)
    { return juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded); };
    const auto arc = [centre, ringR] (float from, float to)
    {
        juce::Path path;
        path.addCentredArc (centre.x, centre.y, ringR, ringR, 0.0f, from, to, true);
        return path;
    };

    // A rotary knob is never given a body too small to read.
    drawKnobBody (g, centre, juce::jmax (10, juce::roundToInt (2.0f * knobR)));

    const auto ringFocused = slider.hasKeyboardFocus (true);

    // A ring 1 px outside the knob's square shows hover faintly and keyboard focus more strongly,
    // with a thicker stroke and higher alpha for focus.
    if (ringFocused || slider.isMouseOverOrDragging())
    {
        const auto side = juce::jmax (0.0f, geometry.square.getWidth() + 2.0f);
        g.setColour (col (palette::textBright).withAlpha (ringFocused ? 0.65f : 0.25f));
        g.drawEllipse ({ geometry.square.getX() - 1.0f, geometry.square.getY() - 1.0f, side, side },
                       ringFocused ? 1.3f : 0.8f);
    }

    // A ring hugging its body leaves no room for a readable scale.
    if (ringR - knobR >= 10.5f)
    {
        const auto inner = knobR + 2.5f;
        // Each tick starts 2.5 px outside the body and stops at the shorter of 5 px inside the
        // ring or 5.8 px past the body.
        const auto outer = juce::jmin (ringR - 5.0f, knobR + 5.8f);

        // 21 ticks at equal steps include both ends; i = 0, 5, 10, 15 and 20 are the five brighter
        // major ticks.
        for (int i = 0; i <= 20; ++i)
        {
            const auto t = startAngle + (float) i * (endAngle - startAngle) / 20.0f;
            g.setColour (col (palette::textFaint).withAlpha (i % 5 == 0 ? 0.55f : 0.32f));
            g.drawLine ({ at (t, inner), at (t, outer) }, 1.0f);
        }
    }

    g.setColour (alpha8 (col (palette::edge), 230));
    // The full travel is always drawn as a thin track arc beneath the value arc.
    g.strokePath (arc (startAngle, endAngle), round (1.6f));

    // Below 0.4 % the value arc is skipped, since its rounded caps alone would draw a dot at the
    // start.
    if (sliderPos > 0.004f)
    {
        const auto value = arc (startAngle, angle);
        // A wide 9 px stroke at alpha 41 glows under the 3 px gradient stroke. The gradient spans
        // the ring's bounding square from lower left to upper right, so its colour depends on
        // where the arc is, not on its length.
        g.setColour (alpha8 (col (accentColour), 41));
        g.strokePath (value, round (9.0f));

        g.setGradientFill (juce::ColourGradient (col (accentColour), centre.x - ringR, centre.y + ringR,
                                                 col (accentColour2), centre.x + ringR, centre.y - ringR, false));
        g.strokePath (value, round (3.0f));
    }

    g.setColour (alpha8 (col (palette::textBright), 235));
    // The pointer line on the body runs from 45 % to 88 % of the knob radius along the value
    // angle.
    g.drawLine ({ at (angle, 0.45f * knobR), at (angle, 0.88f * knobR) }, 2.0f);

    // A dot on the ring marks the value: a 9 px translucent halo with a 4.2 px solid core in the
    // second accent.
    const auto dot = at (angle, ringR);
    g.setColour (alpha8 (col (accentColour2), 89));
    g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (dot));
    g.setColour (col (accentColour2).withAlpha (1.0f));
    g.fillEllipse (juce::Rectangle<float> (4.2f, 4.2f).withCentre (dot));
}

juce::Label* GlassLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class creates and owns the editing behaviour; only the colours and justification
    // are changed, leaving the label transparent until it is edited.
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, col (palette::textBright));
    label->setColour (juce::Label::backgroundColourId, col (palette::clear));
    label->setColour (juce::Label::outlineColourId, col (palette::clear));
    label->setColour (juce::Label::backgroundWhenEditingColourId, col (palette::surface));
    label->setColour (juce::Label::outlineWhenEditingColourId, alpha8 (col (accentColour), 153));
    return label;
}

//==============================================================================
juce::uint32 GlassLookAndFeel::knobColourKey() const
{
    // Coarse steps, so that an accent cross-fade does not re-render the bodies on every frame.
    const auto accent = col (accentColour);
    // Hue in 24 steps and saturation and brightness in 16 steps each. A hue of 0.02 gives
    // round(0.48) = 0, so every nearby red accent shares one key.
    const auto hue = std::round (accent.getHue() * 24.0f) / 24.0f;
    const auto saturation = std::round (accent.getSaturation() * 16.0f) / 16.0f;
    const auto brightness = std::round (accent.getBrightness() * 16.0f) / 16.0f;
    return Colour (hue, saturation, brightness, 1.0f).getARGB();
}

const juce::Image& GlassLookAndFeel::getKnobImage (int diameter, float scale)
{
    const auto key = knobColourKey();
    KnobSlot* chosen = nullptr;
    KnobSlot* leastRecent = nullptr;

    // A slot is found by diameter alone, so each diameter owns at most one slot. Without a match,
    // the least recently used slot is taken over.
    for (auto& slot : knobCache.slots)
    {
        if (slot.diameter == diameter)
        {
            chosen = &slot;
            break;
        }

        if (leastRecent == nullptr || slot.lastUse < leastRecent->lastUse)
            leastRecent = &slot;
    }

    if (chosen == nullptr)
        chosen = leastRecent;

    // Colour key, scale and a valid image must also match; otherwise the chosen slot is
    // re-rendered in place, replacing a body of the same diameter at another scale or colour.
    const auto hit = chosen->diameter == diameter && chosen->colourKey == key
                     && juce::approximatelyEqual (chosen->scale, scale) && chosen->image.isValid();

    if (! hit)
    {
        chosen->diameter = diameter;
        chosen->colourKey = key;
        chosen->scale = scale;
        chosen->image = renderKnobBody (diameter, scale, key);
    }

    // Every lookup, hit or miss, marks the slot as most recently used, which protects it from the
    // next eviction.
    chosen->lastUse = ++knobCache.useCounter;
    // The reference points into the cache slot, so a later lookup that re-renders or evicts that
    // slot changes what it shows; callers draw it at once.
    return chosen->image;
}

juce::Image GlassLookAndFeel::renderKnobBody (int diameter, float scale, juce::uint32 colourKey) const
{
    // The diameter is at least 8, and the padding around the body, 30 % of the diameter rounded
    // up, holds the shadow. For d = 20: r = 10, pad = 6, side = 32, and at scale 2 the image is 64
    // x 64 pixels.
    const auto d = (float) juce::jmax (8, diameter);
    const auto r = d / 2.0f;
    const auto pad = std::ceil (0.3f * d);
    const auto side = d + 2.0f * pad;
    const auto pixels = juce::jmax (1, (int) std::ceil (side * scale));

    juce::Image image (juce::Image::ARGB, pixels, pixels, true);
    juce::Graphics g (image);
    // Scaling the context lets all the drawing below use logical units while the image keeps
    // physical resolution.
    g.addTransform (juce::AffineTransform::scale (scale));

    const auto c = side / 2.0f;
    const juce::Point<float> centre (c, c);
    const auto black = col (palette::black);

    {
        // The shadow is centred 0.11 r below the body and fades radially to transparent over 0.9
        // pad + r, through stops at 60 %, 78 % and 91 % of that reach.
        const juce::Point<float> shadowCentre (c, c + 0.11f * r);
        const auto reach = 0.9f * pad + r;
        juce::ColourGradient shadow (alpha8 (black, 122), shadowCentre, alpha8 (black, 0),
                                     shadowCentre.translated (reach, 0.0f), true);
        shadow.addColour (0.6, alpha8 (black, 82));
        shadow.addColour (0.78, alpha8 (black, 33));
        shadow.addColour (0.91, alpha8 (black, 10));
        g.setGradientFill (shadow);
        g.fillEllipse (juce::Rectangle<float> (2.0f * reach, 2.0f * reach).withCentre (shadowCentre));
    }

    const juce::Rectangle<float> body (pad, pad, d, d);
    {
        // The body is lit from above: a vertical gradient from a brightened raised surface at the
        // top to a darkened surface at the bottom, through a stop at 52 %.
        juce::ColourGradient fill (col (palette::surfaceRaised).brighter (0.1f), c, pad,
                                   col (palette::surface).darker (0.16f), c, pad + d, false);
        fill.addColour (0.52, col (palette::surfaceRaised).darker (0.03f));
        g.setGradientFill (fill);
        g.fillEllipse (body);
    }

    {
        // The save state undoes the elliptical clip after the block, so the faint white sheen over
        // the upper 42 % stays inside the body while later strokes do not.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addEllipse (body);
        g.reduceClipRegion (clip);
        const auto white = col (palette::white);
        g.setGradientFill (juce::ColourGradient (alpha8 (white, 17), c, pad, alpha8 (white, 0), c, pad + 0.42f * d, false));
        g.fillRect (juce::Rectangle<float> (pad, pad, d, 0.42f * d));
    }

    // A dark inner ring inset by 0.055 r with a stroke of 0.11 r (at least 1 px) lies just inside
    // the rim.
    const auto ringSide = juce::jmax (0.0f, d - 0.11f * r);
    g.setColour (alpha8 (black, 26));
    g.drawEllipse ({ pad + 0.055f * r, pad + 0.055f * r, ringSide, ringSide }, juce::jmax (1.0f, 0.11f * r));

    // The rim is inset half a pixel so that its 1.1 px stroke stays within the body rather than
    // spilling into the padding.
    const auto rimSide = juce::jmax (0.0f, d - 1.0f);
    g.setColour (alpha8 (col (palette::edge), 242));
    g.drawEllipse ({ pad + 0.5f, pad + 0.5f, rimSide, rimSide }, 1.1f);

    const auto round = juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path lowerShade;
    // Centred on pi, which is six o'clock, this arc shades about 66 degrees either side of the
    // bottom of the rim.
    lowerShade.addCentredArc (c, c, r - 0.8f, r - 0.8f, 0.0f, juce::MathConstants<float>::pi - 1.15f,
                              juce::MathConstants<float>::pi + 1.15f, true);
    g.setColour (alpha8 (black, 87));
    g.strokePath (lowerShade, round);

    const auto key = col (colourKey);
    // The highlight keeps the accent key's hue but only 16 % of its saturation, with its
    // brightness lifted to between 0.55 and 0.95.
    const Colour highlight (key.getHue(), 0.16f * key.getSaturation(),
                            juce::jlimit (0.0f, 1.0f, 0.55f + 0.4f * key.getBrightness()), 1.0f);
    // Three overlapping arcs, each shorter, thinner and more opaque than the last, build a rim
    // highlight that is brightest at the top and tapers towards the sides.
    strokeKnobArc (centre, r - 1.0f, highlight, g, 1.45f, 1.6f, 0.12f);
    strokeKnobArc (centre, r - 1.0f, highlight, g, 1.15f, 1.3f, 0.30f);
    strokeKnobArc (centre, r - 1.0f, highlight, g, 0.8f, 1.0f, 0.6f);

    return image;
}

} // namespace atrium5::glass
