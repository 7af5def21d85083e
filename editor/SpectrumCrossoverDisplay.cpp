// Construction of the spectrum and crossover view and everything the user does on it: hover, drags of
// crossovers and thresholds, chips, wheel and arrow steps, double-clicks and the exact-frequency box.
#include "editor/SpectrumCrossoverDisplay.h"
#include "editor/UndoSteps.h"

#include "processor/PluginProcessor.h"
#include "ui_kit/glass/GlassPalette.h"

#include <cmath>

namespace palette = atrium5::glass::palette;

namespace
{
// Reset values, in Hz, for the five crossover entries (applied to each entry's copy of the feel in
// the constructor), ascending from the lowest split.
constexpr float crossoverDefaults[5] = { 120.0f, 350.0f, 1000.0f, 3500.0f, 10000.0f };

// Neighbouring crossovers stay this far apart, so no band collapses under a drag.
constexpr float neighbourMargin = 0.05f;

// Mouse distances (component pixels) within which a line or handle is hit.
constexpr float crossoverHitDistance = 6.0f;
// hitTestAt tries chips, then crossover lines, then threshold lines, so where a crossover and a
// threshold both lie within reach, the crossover wins.
constexpr float thresholdHitDistance = 7.0f;
// Each chip's bounds grow by this much on every side before the hit test, so a chip's edge is
// easier to catch.
constexpr float chipHitMargin = 2.0f;

// The box for typing one crossover's exact frequency, in Hz or kHz.
class CrossoverValueEntry final : public atrium5::ui::ParameterValueEntry
{
public:
    using ParameterValueEntry::ParameterValueEntry;

    // Only a plain left click (no right button held) starts typing; other buttons do nothing here.
    void mouseDown (const juce::MouseEvent& e) override
    {
        // No reset click here: the box only ever opens for typing.
        if (e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown())
            beginEditing();
    }

    // A double-click takes the same path as a single click, so it only begins editing too.
    void mouseDoubleClick (const juce::MouseEvent& e) override { mouseDown (e); }

    // The wheel is swallowed so that scrolling over the open box never changes the value.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

    // Return begins editing and Escape cancels; any key that arrowKeyStep reads as a step is
    // consumed without acting, and all other keys return false and go on to the parent.
    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key.isKeyCode (juce::KeyPress::returnKey))
        {
            beginEditing();
            return true;
        }

        if (key.isKeyCode (juce::KeyPress::escapeKey))
        {
            cancelEditing();
            return true;
        }

        // Arrows would step the value; the box is for typing only.
        return atrium5::ui::arrowKeyStep (key) != 0;
    }
};

// Steps along the feel's grid. The parameters store whole Hz and tenths of a dB, and a grid point
// can round back to the value it started from (a tenth of a semitone at 120 Hz is 0.7 Hz): such a
// step goes on to the next grid point, so that every notch or key press that can move does.
double steppedValue (const juce::RangedAudioParameter& parameter, double value, int steps,
                     const atrium5::ui::Feel& feel, bool fine, double lo, double hi)
{
    // A fresh stored value is taken for each step, so a step of n notches moves past n distinct
    // stored values when there is room.
    const auto& range = parameter.getNormalisableRange();
    const auto direction = steps > 0 ? 1 : -1;

    for (int i = 0; i < std::abs (steps); ++i)
    {
        // The value as the parameter would store it (whole Hz, tenths of a dB) before this step;
        // the inner loop runs until that stored value changes.
        const auto stored = range.snapToLegalValue ((float) value);

        // At most 64 grid points per step, so a grid that never leaves the stored value still
        // ends.
        for (int guard = 0; guard < 64; ++guard)
        {
            const auto before = value;
            value = atrium5::ui::stepValue (value, direction, feel, fine, lo, hi);

            // Stops when stepValue can no longer move (it has reached lo or hi) or when the new
            // value would store differently from the start of this step.
            if (value == before || ! juce::approximatelyEqual (range.snapToLegalValue ((float) value), stored))
                break;
        }
    }

    // The unsnapped grid value is returned; the parameter snaps it when it is set.
    return value;
}
} // namespace

//==============================================================================
SpectrumCrossoverDisplay::SpectrumCrossoverDisplay (KorvaloAudioProcessor& processor)
    : processorRef (processor),
      fftBuffer ((size_t) (2 * fftSize), 0.0f)
{
    // Focus lets keyPressed handle Return, Escape and the arrow keys for the last crossover.
    setWantsKeyboardFocus (true);
    setTitle ("Spectrum and crossover display");
    setDescription ("Live spectrum, draggable crossovers and thresholds, per-band gain reduction");

    auto& state = processorRef.parameters;

    // Slots 0 to 4 of rawValues hold the crossovers, so rawValue (k) reads crossover k directly.
    for (int k = 0; k < 5; ++k)
    {
        const auto n = juce::String (k + 1);
        const auto id = xoverParamId (k);
        xoverParams[k] = state.getParameter (id);
        rawValues[k] = state.getRawParameterValue (id);

        // A missing parameter leaves this crossover with no attachment and no entry; the drag,
        // step and open paths all check for these nulls.
        if (xoverParams[k] == nullptr)
            continue;

        // A crossover change from anywhere (host, undo, drag) only flags the background for a
        // rebuild; nothing is repainted here.
        xoverAttachments[k] = std::make_unique<juce::ParameterAttachment> (
            *xoverParams[k], [this] (float) { backgroundRebuildPending = true; }, nullptr);

        auto entry = std::make_unique<CrossoverValueEntry> (
            *xoverParams[k], "CROSSOVER " + n,
            "Exact split frequency, limited by adjacent crossovers. Hz or kHz; Return commits, Escape cancels.",
            &processorRef.undoManager);
        entry->setComponentID ("xover" + n);

        // Values show as whole Hz; typed text is parsed with an optional "kHz" or "k" suffix.
        entry->setTextConverters (
            [] (float value) { return juce::String ((double) value, 0) + " Hz"; },
            [this, k] (const juce::String& typed) -> std::optional<float>
            {
                const auto text = typed.trim();
                juce::String unit = "Hz";
                auto factor = 1.0f;

                // "1.2 kHz" yields the number 1.2 with factor 1000, giving 1200 Hz; "350" stays in
                // Hz with factor 1.
                if (text.endsWithIgnoreCase ("kHz"))
                {
                    unit = "kHz";
                    factor = 1000.0f;
                }
                else if (text.endsWithIgnoreCase ("k"))
                {
                    unit = "k";
                    factor = 1000.0f;
                }

                const auto number = atrium5::ui::parseNumber (text, unit);

                if (! number.has_value())
                    return std::nullopt;

                const auto hz = *number * factor;
                const auto [lo, hi] = crossoverLimits (k);

                // Input outside 20 Hz to 20 kHz is rejected outright, and so is any input when the
                // neighbours leave no room; anything else is clamped between them. With neighbours
                // at 120 and 1000 Hz, the limits are 126 and 950, so typing "2k" commits 950 Hz.
                if (! (hz >= 20.0f && hz <= 20000.0f) || lo > hi)
                    return std::nullopt;

                return juce::jlimit (lo, hi, hz);
            });

        // Ending gestures can run host and listener code that deletes the display, so this is
        // checked after each such call.
        juce::Component::SafePointer<SpectrumCrossoverDisplay> safeThis (this);
        entry->onBeforeEdit = [this, safeThis]
        {
            if (safeThis == nullptr)
                return;

            // Any wheel or arrow step gesture and any drag are closed before typing begins.
            coalescer.endGesture();

            if (safeThis != nullptr)
                endInteraction();
        };

        entry->backgroundColour = juce::Colour (palette::ink);
        entry->textColour = juce::Colour (palette::textBright);
        entry->accentColour = juce::Colour (bandAccentColours[k]);
        entry->applyEditorColours();

        entries[k] = std::move (entry);
        // Added hidden; openEntry shows and positions it.
        addChildComponent (*entries[k]);
    }

    // For each band: the threshold parameter with its attachment, and the raw values of threshold,
    // solo, mute and on in their own slots.
    for (int band = 0; band < 6; ++band)
    {
        const auto id = bandParamId (band, bandParamNames[bandThresh]);
        threshParams[band] = state.getParameter (id);

        // The callback is empty: this attachment serves only to set the threshold within drag
        // gestures.
        if (threshParams[band] != nullptr)
            threshAttachments[band] = std::make_unique<juce::ParameterAttachment> (*threshParams[band], [] (float) {}, nullptr);

        // Raw pointers are stored even when a parameter is missing; rawValue reads a null slot as
        // 0.
        rawValues[thresholdSlot (band)] = state.getRawParameterValue (id);
        rawValues[soloSlot (band)] = state.getRawParameterValue (bandParamId (band, bandParamNames[bandSolo]));
        rawValues[muteSlot (band)] = state.getRawParameterValue (bandParamId (band, bandParamNames[bandMute]));
        rawValues[onSlot (band)] = state.getRawParameterValue (bandParamId (band, bandParamNames[bandOn]));
    }

    // Frequency steps are ratios: a semitone (2^(1/12), about 1.0595) normally and a tenth of one
    // with fine. Reset stays off in the display's own feel.
    frequencyFeel.stepMode = atrium5::ui::StepMode::ratio;
    frequencyFeel.normalStep = std::pow (2.0, 1.0 / 12.0);
    frequencyFeel.fineStep = std::pow (2.0, 1.0 / 120.0);
    frequencyFeel.stepOrigin = 440.0;
    frequencyFeel.fineDragScale = 0.1;
    frequencyFeel.snapInterval = 0.0;
    frequencyFeel.snapTolerance = 0.15;
    frequencyFeel.detentValue = 0.0;
    frequencyFeel.detentTolerance = 0.0;
    frequencyFeel.resetEnabled = false;
    frequencyFeel.resetValue = 120.0;

    // Threshold steps are 1 dB, or 0.1 dB with fine. Drags snap to whole dB within 0.15 and to 0
    // dB within 0.35, and reset goes to -18 dB.
    thresholdFeel.stepMode = atrium5::ui::StepMode::linear;
    thresholdFeel.normalStep = 1.0;
    thresholdFeel.fineStep = 0.1;
    thresholdFeel.stepOrigin = 0.0;
    thresholdFeel.fineDragScale = 0.1;
    thresholdFeel.snapInterval = 1.0;
    thresholdFeel.snapTolerance = 0.15;
    thresholdFeel.detentValue = 0.0;
    thresholdFeel.detentTolerance = 0.35;
    thresholdFeel.resetEnabled = true;
    thresholdFeel.resetValue = -18.0;

    // Each entry gets its own copy of the frequency feel, with reset turned on at that crossover's
    // default.
    for (int k = 0; k < 5; ++k)
    {
        if (entries[k] == nullptr)
            continue;

        auto feel = frequencyFeel;
        feel.resetEnabled = true;
        feel.resetValue = crossoverDefaults[k];
        entries[k]->setFeel (feel);
    }

    // The coalescer opens one "Wheel edit" undo step whenever it starts a new gesture. It captures
    // the processor, not the display.
    coalescer.setOnGestureStart ([p = &processorRef] { undosteps::beginStep (*p, "Wheel edit"); });
}

SpectrumCrossoverDisplay::~SpectrumCrossoverDisplay()
{
    // Closing the entry on destruction also ends any coalesced gesture, drag or entry gesture
    // still open.
    closeEntry();
}

float SpectrumCrossoverDisplay::rawValue (int slot) const noexcept
{
    // A missing value reads as 0: a band whose on switch is missing counts as off, and a missing
    // threshold reads as 0 dB.
    const auto* value = rawValues[slot];
    return value != nullptr ? value->load() : 0.0f;
}

std::pair<float, float> SpectrumCrossoverDisplay::crossoverLimits (int k) const
{
    // Each crossover keeps 5% clear of its neighbours: with crossover k-1 at 1000 Hz and k+1 at
    // 3500 Hz, lo = ceil (1050) = 1050 and hi = floor (3325) = 3325. The outer two are bounded at
    // 20 Hz and 20 kHz. When the neighbours are close enough, lo can exceed hi.
    const auto lo = k == 0 ? std::ceil (20.0f) : std::ceil (rawValue (k - 1) * (1.0f + neighbourMargin));
    const auto hi = k == 4 ? std::floor (20000.0f) : std::floor (rawValue (k + 1) * (1.0f - neighbourMargin));
    return { lo, hi };
}

//==============================================================================
void SpectrumCrossoverDisplay::selectBand (int band)
{
    // Out-of-range bands are clamped to 0..5; reselecting the same band fires no callback and no
    // repaint.
    band = juce::jlimit (0, 5, band);

    if (band == selectedBand)
        return;

    selectedBand = band;
    // onBandSelected may delete the display, so the repaint waits on this check.
    juce::Component::SafePointer<SpectrumCrossoverDisplay> safeThis (this);

    if (onBandSelected != nullptr)
        onBandSelected (band);

    if (safeThis != nullptr)
        repaint();
}

void SpectrumCrossoverDisplay::closeEntry()
{
    juce::Component::SafePointer<SpectrumCrossoverDisplay> safeThis (this);
    // The coalesced wheel gesture is ended first, then any drag, then each entry's own editing and
    // gesture.
    coalescer.endGesture();

    if (safeThis == nullptr)
        return;

    endInteraction();

    // Each entry's cancel and gesture end can run callbacks that delete the display, hence a check
    // before and after each step.
    for (auto& entry : entries)
    {
        if (safeThis == nullptr)
            return;

        if (entry == nullptr)
            continue;

        entry->cancelEditing();
        entry->getCoalescer().endGesture();

        if (safeThis == nullptr)
            return;

        entry->setVisible (false);
    }

    // No entry is open from here on.
    if (safeThis != nullptr)
        openEntryIndex = -1;
}

void SpectrumCrossoverDisplay::openEntry (int k)
{
    // Only the five crossovers have entries.
    if (k < 0 || k >= 5)
        return;

    juce::Component::SafePointer<SpectrumCrossoverDisplay> safeThis (this);
    // At most one entry is open at a time: any other entry and any gesture are closed first.
    closeEntry();

    if (safeThis == nullptr || entries[k] == nullptr)
        return;

    lastCrossover = k;
    openEntryIndex = k;

    auto& entry = *entries[k];
    // The box grows with the display's width: 1400 px gives s = 1.25, so a 230 x 65 box. It stays
    // at 1 below 1120 px and stops at 1.5.
    const auto s = juce::jlimit (1.0f, 1.5f, (float) getWidth() / 1120.0f);
    const auto bw = juce::roundToInt (s * 184.0f);
    const auto bh = juce::roundToInt (s * 52.0f);
    entry.setScale (s);

    const auto plot = plotBounds();
    // The box is centred on the crossover's line, then kept inside the plot: it moves right when
    // it would start left of the plot, and left when it would pass the plot's right edge.
    const auto x0 = xOf (rawValue (k)) - (float) bw * 0.5f;
    const auto x = juce::roundToInt (x0 < plot.getX() ? plot.getX() : juce::jmin (x0, plot.getRight() - (float) bw));
    const auto y = juce::roundToInt (s * 66.0f);

    entry.setBounds (x, y, bw, bh);
    entry.setVisible (true);
    entry.toFront (false);
    entry.beginEditing();
}

// The drag state is cleared before any gesture ends, so callbacks run while ending it see no drag
// in progress; a gesture is ended only when one was begun.
void SpectrumCrossoverDisplay::endInteraction()
{
    const auto kind = dragKind;
    const auto index = dragIndex;
    const auto hadBegun = dragBegun;

    dragBegun = false;
    dragKind = DisplayTarget::none;
    dragIndex = -1;

    if (! hadBegun)
        return;

    if (kind == DisplayTarget::crossover && juce::isPositiveAndBelow (index, 5) && xoverAttachments[index] != nullptr)
    {
        juce::Component::SafePointer<SpectrumCrossoverDisplay> safeThis (this);
        // A finished crossover drag rebuilds the background at once instead of waiting for the
        // deferred flag.
        xoverAttachments[index]->endGesture();

        if (safeThis != nullptr)
            invalidateBackground();
    }
    else if (kind == DisplayTarget::threshold && juce::isPositiveAndBelow (index, 6) && threshAttachments[index] != nullptr)
    {
        threshAttachments[index]->endGesture();
    }
}

// Without a background image yet, nothing is rebuilt. Otherwise the deferred rebuild flag and its
// countdown are dropped, the background is marked dirty and the view is repainted.
void SpectrumCrossoverDisplay::invalidateBackground()
{
    if (! background.isValid())
        return;

    backgroundRebuildPending = false;
    rebuildCountdown = 0;
    backgroundDirty = true;
    repaint();
}

// Targets are tried in order: chips, crossover lines, threshold lines within their band's span,
// and then the band area itself.
std::pair<DisplayTarget, int> SpectrumCrossoverDisplay::hitTestAt (juce::Point<float> p) const
{
    const auto plot = plotBounds();

    // Points outside the plot's columns or below its height hit nothing.
    if (p.x < plot.getX() || p.y < 0.0f || p.x >= plot.getRight() || p.y >= plot.getHeight())
        return { DisplayTarget::none, -1 };

    for (int i = 0; i < 6; ++i)
    {
        if (chipBounds (i, false).expanded (chipHitMargin).contains (p))
            return { DisplayTarget::soloChip, i };

        if (chipBounds (i, true).expanded (chipHitMargin).contains (p))
            return { DisplayTarget::muteChip, i };
    }

    for (int k = 0; k < 5; ++k)
        if (std::abs (xOf (rawValue (k)) - p.x) < crossoverHitDistance)
            return { DisplayTarget::crossover, k };

    for (int i = 0; i < 6; ++i)
    {
        const auto [lo, hi] = bandEdges (i);

        // A threshold is hit only inside its own band's columns and within thresholdHitDistance of
        // its line.
        if (xOf (lo) <= p.x && p.x < xOf (hi) && std::abs (yOfDb (rawValue (thresholdSlot (i))) - p.y) < thresholdHitDistance)
            return { DisplayTarget::threshold, i };
    }

    for (int i = 0; i < 6; ++i)
    {
        const auto [lo, hi] = bandEdges (i);

        if (xOf (lo) <= p.x && p.x < xOf (hi))
            return { DisplayTarget::band, i };
    }

    return { DisplayTarget::none, -1 };
}

//==============================================================================
void SpectrumCrossoverDisplay::setHover (DisplayTarget kind, int index)
{
    // Cursor and repaint change only when the hovered target does.
    if (kind == hoverKind && index == hoverIndex)
        return;

    hoverKind = kind;
    hoverIndex = index;

    setMouseCursor (kind == DisplayTarget::crossover   ? juce::MouseCursor::LeftRightResizeCursor
                    : kind == DisplayTarget::threshold ? juce::MouseCursor::UpDownResizeCursor
                                                       : juce::MouseCursor::NormalCursor);
    repaint();
}

void SpectrumCrossoverDisplay::mouseMove (const juce::MouseEvent& e)
{
    const auto [kind, index] = hitTestAt (e.position);
    setHover (kind, index);
}

// Leaving clears the hover without resetting the cursor.
void SpectrumCrossoverDisplay::mouseExit (const juce::MouseEvent&)
{
    hoverKind = DisplayTarget::none;
    hoverIndex = -1;
    repaint();
}

void SpectrumCrossoverDisplay::mouseDown (const juce::MouseEvent& e)
{
    // Only a plain left press acts; right-clicks and other buttons are ignored.
    if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        return;

    juce::Component::SafePointer<SpectrumCrossoverDisplay> safeThis (this);
    // The target is found before the entry closes, from where the press landed.
    const auto [kind, index] = hitTestAt (e.position);

    // Any press closes an open entry and ends any drag or wheel gesture.
    closeEntry();

    if (safeThis == nullptr)
        return;

    grabKeyboardFocus();
    lastMouseX = e.position.x;
    lastMouseY = e.position.y;

    switch (kind)
    {
        case DisplayTarget::crossover:
        {
            // Set even when the crossover cannot be dragged, so Return and the arrow keys then act
            // on this crossover.
            lastCrossover = index;

            if (xoverAttachments[index] == nullptr)
                return;

            dragKind = DisplayTarget::crossover;
            dragIndex = index;
            // The undo step is opened and dragBegun set before beginGesture, so endInteraction
            // ends the gesture even if beginGesture's callbacks call it.
            undosteps::beginStep (processorRef, "Crossover");
            dragBegun = true;
            xoverAttachments[index]->beginGesture();

            if (safeThis != nullptr)
            {
                // The drag starts from the line's own x, not the mouse's, so the crossover does
                // not jump to the pointer.
                dragX = xOf (rawValue (index));
                dragY = e.position.y;
            }
            return;
        }

        case DisplayTarget::threshold:
        {
            // Thresholds of bands that are switched off cannot be dragged.
            if (! (rawValue (onSlot (index)) > 0.5f) || threshAttachments[index] == nullptr)
                return;

            selectBand (index);

            if (safeThis != nullptr && onThresholdDragStart != nullptr)
                onThresholdDragStart (index);

            if (safeThis == nullptr)
                return;

            dragKind = DisplayTarget::threshold;
            dragIndex = index;
            undosteps::beginStep (processorRef, "Threshold");
            dragBegun = true;
            threshAttachments[index]->beginGesture();

            if (safeThis != nullptr)
            {
                dragX = e.position.x;
                dragY = yOfDb (rawValue (thresholdSlot (index)));
            }
            return;
        }

        case DisplayTarget::soloChip:
            toggleBandSwitch (index, bandParamNames[bandSolo], "Solo");
            return;

        case DisplayTarget::muteChip:
            toggleBandSwitch (index, bandParamNames[bandMute], "Mute");
            return;

        case DisplayTarget::band:
            selectBand (index);
            return;

        case DisplayTarget::none:
        default:
            return;
    }
}

// The switch flips around 0.5 of its normalised value, as one undo step named after the switch.
void SpectrumCrossoverDisplay::toggleBandSwitch (int band, const char* name, const juce::String& transactionName)
{
    auto* parameter = processorRef.parameters.getParameter (bandParamId (band, name));

    if (parameter == nullptr)
        return;

    undosteps::beginStep (processorRef, transactionName);

    // The parameter outlives the display: a host that closes the window when the gesture begins
    // still gets the whole click, and no gesture is left open.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
    parameter->endChangeGesture();
}

void SpectrumCrossoverDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (dragKind != DisplayTarget::crossover && dragKind != DisplayTarget::threshold)
        return;

    // With Shift held, movement counts a quarter. The drag position accumulates deltas, so
    // pressing or releasing Shift mid-drag does not jump.
    const auto speed = e.mods.isShiftDown() ? 0.25f : 1.0f;
    dragX += (e.position.x - lastMouseX) * speed;
    dragY += (e.position.y - lastMouseY) * speed;
    lastMouseX = e.position.x;
    lastMouseY = e.position.y;

    const auto plot = plotBounds();
    juce::ParameterAttachment* attachment = nullptr;
    float value = 0.0f;

    if (dragKind == DisplayTarget::crossover)
    {
        const auto [lo, hi] = crossoverLimits (dragIndex);

        // No room between the neighbours: the drag changes nothing.
        if (hi < lo)
            return;

        // The position is kept between the limits' pixels, so the mouse coming back reacts at once
        // instead of first travelling back from far past a limit.
        dragX = juce::jlimit (xOf (lo), xOf (hi), dragX);
        const auto proportion = juce::jlimit (0.0f, 1.0f, (dragX - plot.getX()) / juce::jmax (plot.getWidth(), 1.0f));
        // The plot's width spans 20 Hz to 20 kHz logarithmically: halfway gives 20 x sqrt(1000),
        // about 632 Hz.
        const auto hz = 20.0f * std::pow (1000.0f, proportion);
        value = juce::jlimit (lo, hi, hz);
        attachment = xoverAttachments[dragIndex].get();
    }
    else
    {
        // The drag position is held between the 0 dB row and the plot's bottom.
        dragY = juce::jlimit (yOfDb (0.0f), plot.getHeight(), dragY);
        // The plot's height maps -60 dB at the bottom up to +6 dB at the top: halfway gives 0.5 x
        // 66 - 60 = -27 dB.
        auto db = juce::jlimit (0.0f, 1.0f, (plot.getHeight() - dragY) / juce::jmax (plot.getHeight(), 1.0f)) * 66.0f - 60.0f;

        // Without Shift, the value snaps to whole dB and to the 0 dB detent; with Shift it stays
        // unsnapped.
        if (! e.mods.isShiftDown())
            db = (float) atrium5::ui::applySnap (db, thresholdFeel);

        value = juce::jlimit (-60.0f, 0.0f, db);
        attachment = threshAttachments[dragIndex].get();
    }

    if (attachment == nullptr)
        return;

    juce::Component::SafePointer<SpectrumCrossoverDisplay> safeThis (this);
    attachment->setValueAsPartOfGesture (value);

    // A dragged value moves only what is drawn over the background, in the plot's rows.
    if (safeThis != nullptr)
        repaint (valueRowsArea());
}

// Releasing the mouse ends any drag gesture.
void SpectrumCrossoverDisplay::mouseUp (const juce::MouseEvent&)
{
    endInteraction();
}

// A double-click opens a crossover's exact-value box, or resets a threshold; other targets ignore
// it.
void SpectrumCrossoverDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    const auto [kind, index] = hitTestAt (e.position);

    if (kind == DisplayTarget::crossover)
        openEntry (index);
    else if (kind == DisplayTarget::threshold)
        resetThreshold (index);
}

void SpectrumCrossoverDisplay::resetThreshold (int band)
{
    auto* parameter = threshParams[band];

    if (parameter == nullptr || ! (rawValue (onSlot (band)) > 0.5f))
        return;

    juce::Component::SafePointer<SpectrumCrossoverDisplay> safeThis (this);
    // The default is stored normalised, so it is converted to dB.
    const auto value = parameter->convertFrom0to1 (parameter->getDefaultValue());
    undosteps::beginStep (processorRef, "Reset threshold");

    // During a drag of this band, the reset goes into the open drag gesture and moves the drag
    // position, so further movement continues from the reset value.
    if (dragKind == DisplayTarget::threshold && dragIndex == band && threshAttachments[band] != nullptr)
    {
        threshAttachments[band]->setValueAsPartOfGesture (value);

        if (safeThis == nullptr)
            return;

        dragY = yOfDb (value);
        framesSinceChange = 0;
        repaint();
        return;
    }

    // Otherwise any coalesced wheel gesture is closed first, so the reset gets a gesture of its
    // own.
    coalescer.endGesture();

    if (safeThis != nullptr && onThresholdDragStart != nullptr)
        onThresholdDragStart (band);

    if (safeThis == nullptr)
        return;

    // As with the chips: what was begun is ended, whatever the host did to the window meanwhile.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();

    if (safeThis == nullptr)
        return;

    framesSinceChange = 0;
    repaint();
}

void SpectrumCrossoverDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheelDetails)
{
    const auto [kind, index] = hitTestAt (e.position);

    // Wheel motion over anything else, or while a button is held, passes to the base class.
    if ((kind != DisplayTarget::crossover && kind != DisplayTarget::threshold) || e.mods.isAnyMouseButtonDown())
    {
        juce::Component::mouseWheelMove (e, wheelDetails);
        return;
    }

    // The same event can arrive twice (through a parent and directly); it must step once.
    const auto eventTime = e.eventTime.toMilliseconds();

    if (eventTime == lastWheelEventTime)
        return;

    lastWheelEventTime = eventTime;

    // Partial notches gather until they make a whole step; while none has, the current coalesced
    // gesture is kept alive.
    const auto steps = wheel.consume (wheelDetails, eventTime);

    if (steps == 0)
    {
        coalescer.keepAlive();
        return;
    }

    juce::Component::SafePointer<SpectrumCrossoverDisplay> safeThis (this);
    // A wheel step ends any drag before it changes a value.
    endInteraction();

    if (safeThis == nullptr)
        return;

    const auto fine = e.mods.isShiftDown();

    if (kind == DisplayTarget::crossover)
    {
        stepCrossover (index, steps, fine);
        return;
    }

    if (! (rawValue (onSlot (index)) > 0.5f) || threshParams[index] == nullptr)
        return;

    if (onThresholdDragStart != nullptr)
        onThresholdDragStart (index);

    if (safeThis == nullptr)
        return;

    // Thresholds step within -60 to 0 dB, in whole dB, or tenths with Shift.
    const auto value = steppedValue (*threshParams[index], rawValue (thresholdSlot (index)), steps, thresholdFeel, fine, -60.0, 0.0);

    // Successive steps on the same parameter join one coalesced gesture, and so one "Wheel edit"
    // undo step.
    coalescer.setParameter (threshParams[index]);

    if (safeThis != nullptr)
        coalescer.setValue ((float) value);

    if (safeThis == nullptr)
        return;

    // Hover moves to the stepped line, so it stays highlighted while the wheel turns.
    hoverKind = DisplayTarget::threshold;
    hoverIndex = index;
    framesSinceChange = 0;
    repaint();
}

void SpectrumCrossoverDisplay::stepCrossover (int k, int steps, bool fine)
{
    lastCrossover = k;
    const auto [lo, hi] = crossoverLimits (k);

    // No room between the neighbours, or no parameter: the step does nothing.
    if (lo > hi || xoverParams[k] == nullptr)
        return;

    const auto value = steppedValue (*xoverParams[k], rawValue (k), steps, frequencyFeel, fine, lo, hi);

    juce::Component::SafePointer<SpectrumCrossoverDisplay> safeThis (this);
    coalescer.setParameter (xoverParams[k]);

    if (safeThis != nullptr)
        coalescer.setValue ((float) value);

    if (safeThis == nullptr)
        return;

    // The background rebuild is deferred, since the wheel may keep stepping.
    backgroundRebuildPending = true;
    wheelGestureActive = true;
    hoverKind = DisplayTarget::crossover;
    hoverIndex = k;
    framesSinceChange = 0;
    repaint();
}

bool SpectrumCrossoverDisplay::keyPressed (const juce::KeyPress& key)
{
    // Escape closes any open entry and ends any gesture.
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        closeEntry();
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        // Return opens the box for the crossover last dragged, stepped or opened.
        openEntry (lastCrossover);
        return true;
    }

    const auto direction = atrium5::ui::arrowKeyStep (key);

    if (direction == 0)
        return false;

    juce::Component::SafePointer<SpectrumCrossoverDisplay> safeThis (this);
    endInteraction();

    if (safeThis == nullptr)
        return true;

    // Arrow keys always step the last crossover used, wherever the mouse is.
    const auto k = lastCrossover;
    const auto [lo, hi] = crossoverLimits (k);

    // The key is consumed even when the crossover cannot move.
    if (lo > hi || xoverParams[k] == nullptr)
        return true;

    const auto value = steppedValue (*xoverParams[k], rawValue (k), direction, frequencyFeel, key.getModifiers().isShiftDown(), lo, hi);
    coalescer.setParameter (xoverParams[k]);

    if (safeThis != nullptr)
        coalescer.setValue ((float) value);

    if (safeThis == nullptr)
        return true;

    backgroundRebuildPending = true;
    wheelGestureActive = true;
    repaint();
    return true;
}

void SpectrumCrossoverDisplay::resized()
{
    // The old background and its fade are dropped, and an open entry closes, since its position
    // came from the old size.
    previousBackground = {};
    backgroundFade = 1.0f;

    juce::Component::SafePointer<SpectrumCrossoverDisplay> safeThis (this);
    closeEntry();

    if (safeThis == nullptr)
        return;

    backgroundDirty = true;

    // At zero size no background image is kept.
    if (getWidth() <= 0 || getHeight() <= 0)
        background = {};
}

void SpectrumCrossoverDisplay::visibilityChanged()
{
    // Hiding the display closes any entry and any gesture.
    if (! isVisible())
        closeEntry();
}

juce::String SpectrumCrossoverDisplay::getTooltip()
{
    // Numbers shown to the user count bands from 1.
    const auto n = juce::String (hoverIndex + 1);

    switch (hoverKind)
    {
        case DisplayTarget::crossover:
            return juce::String::fromUTF8 ("CROSSOVER \xe2\x80\x94 drag to move the band split; 20 Hz to 20 kHz. Wheel steps a "
                                           "semitone, Shift = 10 cents. Double-click or Enter opens exact frequency");
        case DisplayTarget::threshold:
            return juce::String::fromUTF8 ("THRESHOLD \xe2\x80\x94 drag band ") + n
                 + "; -60 to 0 dB, snaps to whole dB, Shift = fine. Wheel steps 1 dB, double-click resets";
        case DisplayTarget::soloChip:
            return juce::String::fromUTF8 ("S \xe2\x80\x94 solo band ") + n + "; click to toggle, or press S with the band shown";
        case DisplayTarget::muteChip:
            return juce::String::fromUTF8 ("M \xe2\x80\x94 mute band ") + n + "; click to toggle, or press M with the band shown";
        case DisplayTarget::band:
            return juce::String::fromUTF8 ("BAND ") + n
                 + juce::String::fromUTF8 (" \xe2\x80\x94 click to select (or press 1-6); the gap between the PRE line and "
                                           "POST fill shows input/output; signed values show band gain change");
        case DisplayTarget::none:
        default:
            return {};
    }
}
