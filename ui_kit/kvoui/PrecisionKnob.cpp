// The product's knob: construction and layout, the coordination between slider and readout, the
// slider's own relative drag, and the readout's plain look.
#include "ui_kit/kvoui/PrecisionKnob.h"

#include "ui_kit/glass/GlassFonts.h"
#include "ui_kit/glass/GlassPalette.h"
#include "ui_kit/kvoui/KvoLookAndFeel.h"

namespace kvoui
{

namespace
{
    namespace palette = atrium5::glass::palette;
    using atrium5::ui::hostModifierKeys;

    // Takes any callable that compares with nullptr; an empty one is skipped without a call.
    template <typename Function>
    void callCopyOf (const Function& function)
    {
        // A copy survives the owner being deleted by the call.
        if (function != nullptr)
        {
            // The local copy keeps the callable's captures alive even if the call deletes the
            // object that holds the original member.
            auto copy = function;
            copy();
        }
    }

    // Returns null when the state already has the parameter. Otherwise it builds a float parameter
    // over 0..1 with default 0, using parameterId as both ID (version 1) and name, and the knob
    // owns it for its lifetime.
    std::unique_ptr<juce::RangedAudioParameter> standInFor (juce::AudioProcessorValueTreeState& state,
                                                            const juce::String& parameterId)
    {
        if (state.getParameter (parameterId) != nullptr)
            return nullptr;

        // An ID the processor does not have: the knob is shown but stays inert.
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { parameterId, 1 }, parameterId,
                                                            juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f);
    }

    // Relies on standInFor having been called with the same state and ID, so standIn is non-null
    // exactly when this lookup fails. The header declares standIn before readout, so it is built
    // first.
    juce::RangedAudioParameter& parameterOrStandIn (juce::AudioProcessorValueTreeState& state,
                                                    const juce::String& parameterId,
                                                    const std::unique_ptr<juce::RangedAudioParameter>& standIn)
    {
        if (auto* parameter = state.getParameter (parameterId))
            return *parameter;

        return *standIn;
    }

    // Any bit of the host's fine keys counts, so holding extra keys alongside them does not cancel
    // fine dragging.
    bool fineKeyHeld (const juce::MouseEvent& e)
    {
        return (e.mods.getRawFlags() & hostModifierKeys().fine.getRawFlags()) != 0;
    }
}

//==============================================================================
PrecisionKnob::CoordinatedSlider::~CoordinatedSlider()
{
    // The knob's callback captures the knob by pointer; it is dropped before the FeelSlider base
    // is torn down.
    allowInteraction = nullptr;
}

bool PrecisionKnob::CoordinatedSlider::canInteract()
{
    if (! isEnabled())
        return false;

    // Taken before calling out, because allowInteraction may delete this slider.
    juce::Component::SafePointer<CoordinatedSlider> safeThis (this);

    if (allowInteraction != nullptr)
    {
        auto allow = allowInteraction;

        if (! allow())
            return false;
    }

    // Both checks are repeated because the callback may have deleted or disabled the slider.
    return safeThis != nullptr && isEnabled();
}

bool PrecisionKnob::CoordinatedSlider::readyForPress()
{
    juce::Component::SafePointer<CoordinatedSlider> safeThis (this);

    if (! canInteract())
        return false;

    // A wheel or key step run still open would otherwise overlap the host gesture that the press
    // starts.
    endStepGesture();

    if (safeThis != nullptr)
        finishPendingDrag();

    return safeThis != nullptr && isEnabled();
}

// Only acts while this slider's own drag is marked open and an event is stored. It replays the
// latest press or drag event into FeelSlider::mouseUp so that JUCE closes its drag. ownDrag is
// cleared first, so a re-entrant call does nothing.
void PrecisionKnob::CoordinatedSlider::finishPendingDrag()
{
    if (ownDrag && pendingEvent.has_value())
    {
        ownDrag = false;
        // Copied out so that the optional can be reset by a re-entrant press during mouseUp
        // without invalidating the event in use.
        const auto event = *pendingEvent;
        FeelSlider::mouseUp (event);
    }
}

void PrecisionKnob::CoordinatedSlider::mouseDown (const juce::MouseEvent& e)
{
    // Right and middle presses do nothing at all: no popup, no drag.
    if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        return;

    if (! readyForPress())
        return;

    // The press handlers below may delete the slider, so later steps check this pointer.
    juce::Component::SafePointer<CoordinatedSlider> safeThis (this);
    // juce::MouseEvent cannot be assigned, so the optional is emptied and rebuilt in place.
    pendingEvent.reset();
    pendingEvent.emplace (e);
    // A reset click (the host's reset keys with double-click return enabled) is finished inside
    // FeelSlider::mouseDown, so it starts no own drag.
    ownDrag = ! (isDoubleClickReturnEnabled() && atrium5::ui::hasResetModifiers (e));
    dragPosition = e.position;
    // The drag starts from the current value's proportion, so the first movement continues from
    // where the knob already is.
    dragProportion = valueToProportionOfLength (getValue());

    FeelSlider::mouseDown (e);

    // JUCE's own single-click reset (Alt) finishes on the press like ours does; a drag after it would
    // send values outside any host gesture, so only a press that left JUCE dragging is followed.
    if (safeThis != nullptr && getThumbBeingDragged() < 0)
        ownDrag = false;
}

// Only follows a press that this slider accepted as its own drag.
void PrecisionKnob::CoordinatedSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! ownDrag || ! isEnabled())
        return;

    pendingEvent.reset();
    pendingEvent.emplace (e);

    // Relative and vertical only: pressing never makes the knob jump, sideways movement does nothing.
    const auto dy = dragPosition.y - e.position.y;
    dragPosition = e.position;

    if (dy == 0.0f)
        return;

    const auto fine = fineKeyHeld (e);
    // The drag sensitivity is the number of pixels for the full travel; the floor of 1 avoids a
    // division by zero.
    const auto extent = (double) juce::jmax (1, getMouseDragSensitivity());
    // For example, with extent 240 a 24 px upward move adds 0.1 of the travel, or 0.01 with the
    // fine key and a fineDragScale of 0.1.
    const auto moved = (double) dy * (fine ? feel.fineDragScale : 1.0) / extent;
    // The proportion is clamped on each event, so dragging past an end builds up no slack and
    // reversing moves the value at once.
    dragProportion = juce::jlimit (0.0, 1.0, dragProportion + moved);

    // Snapping is applied to the value, not the proportion, so the grid is in the parameter's own
    // units.
    auto value = proportionOfLengthToValue (dragProportion);

    if (! fine)
        value = atrium5::ui::applySnap (value, feel);

    // A synchronous notification lets the attachment pass each value on while the host gesture
    // opened by the press is still open.
    setValue (value, juce::sendNotificationSync);
}

// Releases JUCE's drag with the latest event; mouseUp in FeelSlider maps it to its virtual
// position.
void PrecisionKnob::CoordinatedSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! ownDrag)
        return; // a reset click finished on the press

    ownDrag = false;
    FeelSlider::mouseUp (e);
}

void PrecisionKnob::CoordinatedSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    // The same checks as a press, so an open readout edit and any step run are closed before the
    // reset.
    if (readyForPress())
        FeelSlider::mouseDoubleClick (e); // refuses while its gesture callback runs
}

void PrecisionKnob::CoordinatedSlider::mouseWheelMove (const juce::MouseEvent& e,
                                                       const juce::MouseWheelDetails& wheelDetails)
{
    // A wheel turned while a button is held is ignored and not passed on.
    if (e.mods.isAnyMouseButtonDown())
        return;

    juce::Component::SafePointer<CoordinatedSlider> safeThis (this);

    if (! canInteract())
        return; // consumed: a refused knob does not scroll its parent either

    // A press whose release never came is closed before the wheel starts its own step run.
    finishPendingDrag();

    if (safeThis != nullptr && isEnabled())
        FeelSlider::mouseWheelMove (e, wheelDetails);
}

bool PrecisionKnob::CoordinatedSlider::keyPressed (const juce::KeyPress& key)
{
    // Shortcuts with Ctrl, Alt or Cmd belong to the window, not to a focused knob.
    const auto mods = key.getModifiers().withoutMouseButtons();

    // Plain keys and Shift alone reach the slider; Shift selects the fine step in arrowKeyStep's
    // callers.
    if (mods != juce::ModifierKeys() && mods != juce::ModifierKeys (juce::ModifierKeys::shiftModifier))
        return false;

    juce::Component::SafePointer<CoordinatedSlider> safeThis (this);

    if (! canInteract())
        return false;

    // Ends a leftover drag so that the key's step run does not overlap it.
    finishPendingDrag();

    if (safeThis != nullptr && isEnabled())
        return FeelSlider::keyPressed (key);

    return false;
}

// Because this overrides FeelSlider::snapValue, every value that JUCE computes passes through
// unchanged; the snapping in mouseDrag is the only snapping.
double PrecisionKnob::CoordinatedSlider::snapValue (double attemptedValue, DragMode)
{
    return attemptedValue; // the own drag snaps by itself; JUCE's press must not move the value
}

//==============================================================================
bool PrecisionKnob::Readout::showsPlainText() const
{
    // Focus on the readout or any of its children also switches to the full box.
    if (isEditing() || isInvalid() || hasKeyboardFocus (true) || displayText == nullptr)
        return false;

    // The full box is kept while a mouse or pen hovers over the readout or one of its children, or
    // while any source drags over it. A touch source that rests without dragging does not count.
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        auto* under = source.getComponentUnderMouse();

        if (under == nullptr || ! (under == this || isParentOf (under)))
            continue;

        if (source.isMouse() || source.isPen() || source.isDragging())
            return false;
    }

    return true;
}

void PrecisionKnob::Readout::paint (juce::Graphics& g)
{
    if (! showsPlainText())
    {
        ParameterValueEntry::paint (g);
        return;
    }

    // Widths and heights are clamped at zero so that the insets below never give a negative size.
    const auto width = juce::jmax (0.0f, (float) getWidth());
    const auto height = juce::jmax (0.0f, (float) getHeight());

    // Alpha 255 when enabled, 102 when disabled.
    g.setColour (juce::Colour (palette::textBright).withAlpha ((juce::uint8) (isEnabled() ? 255 : 102)));
    g.setFont (atrium5::glass::makeFont (14.0f * displayScale, false));
    // The text is inset 3 px on each side and truncated to fit.
    g.drawText (displayText (getCurrentValue()), juce::Rectangle<float> (3.0f, 0.0f, juce::jmax (0.0f, width - 6.0f), height),
                juce::Justification::centred, true);

    g.setColour (juce::Colour (palette::textMuted).withAlpha ((juce::uint8) 33));
    // A faint underline is inset 8 px at each end, 1.5 px above the bottom edge, 0.7 px thick.
    g.drawLine (8.0f, height - 1.5f, 8.0f + juce::jmax (0.0f, width - 16.0f), height - 1.5f, 0.7f);
}

//==============================================================================
PrecisionKnob::PrecisionKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                              const juce::String& captionText, double resetValue, atrium5::ui::Feel feel,
                              bool utilityLayout)
    : standIn (standInFor (state, parameterId)),
      readout (parameterOrStandIn (state, parameterId, standIn), captionText, {}, state.undoManager),
      utility (utilityLayout)
{
    // Null when the ID is missing; the slider and readout are then disabled further down.
    auto* parameter = state.getParameter (parameterId);
    // feel is a copy, so the reset value written here reaches both the slider and the readout
    // without changing the caller's Feel.
    feel.resetValue = resetValue;

    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The own relative drag in mouseDrag does the movement, so JUCE's velocity mode is switched
    // off.
    slider.setVelocityBasedMode (false);
    slider.setName (captionText);
    slider.setTitle (captionText);
    slider.setWantsKeyboardFocus (true);
    slider.feel = feel;

    if (feel.resetEnabled)
        slider.setDoubleClickReturnValue (true, resetValue);

    // A snapping knob gets about 8 px per grid step, so each whole value is easy to land on.
    auto dragExtent = 240;

    // For example, a range of 0..24 gives 192 px, and a range of 0..10 gives 80, raised to the
    // floor of 120. The 8 px figure is per unit of the range, so it matches the grid only when
    // snapInterval is 1.
    if (feel.snapInterval > 0.0 && parameter != nullptr)
    {
        const auto& range = parameter->getNormalisableRange();
        dragExtent = juce::jmax (120, juce::roundToInt ((range.end - range.start) * 8.0f));
    }

    slider.setMouseDragSensitivity (dragExtent);

    // Exactly one of the two properties is true, and the look-and-feel chooses the knob's face
    // from them.
    slider.getProperties().set (KvoLookAndFeel::utilityProperty, utility);
    slider.getProperties().set (KvoLookAndFeel::precisionProperty, ! utility);

    // Formats through the slider's own text function, so the plain readout shows what the slider
    // would show, tidied.
    readout.displayText = [this] (float value)
    { return atrium5::ui::tidyNumberText (slider.getTextFromValue ((double) value)); };

    // busy makes this refuse while the readout's onBeforeEdit or closeEntry is running, which
    // stops the two children from setting each other off.
    slider.allowInteraction = [this]
    {
        if (busy)
            return false;

        juce::Component::SafePointer<PrecisionKnob> safeThis (this);
        busy = true;
        readout.cancelEditing(); // pressing the knob drops a half-typed value
        // Closes the readout's coalesced gesture so that it does not stay open across the slider's
        // own gesture.
        readout.getCoalescer().endGesture();

        if (safeThis != nullptr)
            callCopyOf (onInteractionStart);

        // onInteractionStart may delete the knob; busy is then left as it is, because nothing of
        // the knob may be touched.
        if (safeThis == nullptr)
            return false;

        busy = false;
        // Refused if the callback disabled the knob or left the readout editing.
        return isEnabled() && ! readout.isEditing();
    };

    // The readout refuses to interact while a coordination step is running.
    readout.canInteract = [this] { return ! busy; };
    // Before typing starts, this closes the slider's step run and any pending drag, then notifies
    // the owner. Each step may delete the knob, so each one checks first.
    readout.onBeforeEdit = [this]
    {
        if (busy)
            return;

        juce::Component::SafePointer<PrecisionKnob> safeThis (this);
        busy = true;
        slider.endStepGesture();

        if (safeThis != nullptr)
            slider.finishPendingDrag();

        if (safeThis != nullptr)
            callCopyOf (onInteractionStart);

        if (safeThis != nullptr)
            busy = false;
    };

    // The knob draws its own caption label, so the readout's is hidden and the readout is laid out
    // and repainted without it.
    readout.showCaption = false;
    readout.resized();
    readout.repaint();
    readout.setComponentID (parameterId);
    readout.setFeel (feel);

    addAndMakeVisible (slider);
    addAndMakeVisible (readout);
    addAndMakeVisible (caption);
    // Clicks on the caption fall through to the knob component behind it.
    caption.setInterceptsMouseClicks (false, false);
    caption.setText (captionText, juce::dontSendNotification);
    readout.setName (captionText);
    readout.setTitle (captionText);
    readout.getEditor().setName (captionText);

    if (parameter != nullptr)
    {
        boundParameter = parameter;
        // The attachment keeps the slider and the parameter in step and records changes in the
        // state's undo manager.
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, state.undoManager);
    }
    else
    {
        // Nothing to edit: neither child may write to the stand-in.
        slider.setEnabled (false);
        // Disabling both also makes enablementChanged in each child close anything it has open.
        readout.setEnabled (false);
    }
}

PrecisionKnob::~PrecisionKnob()
{
    // closeEntry may call onInteractionStart-free paths only; it sets busy so that neither child's
    // callback reaches the owner while closing.
    closeEntry(); // no edit, gesture or drag is left open

    // Deleted from inside the slider's drag-start notice (a host that closes the window when a
    // gesture begins): the attachment began a gesture nobody will end. The parameter outlives us.
    if (slider.isDragNoticeOpen() && attachment != nullptr && boundParameter != nullptr)
        boundParameter->endChangeGesture();

    // The attachment goes before the callbacks are cleared, so it makes no more slider updates
    // that could reach them.
    attachment.reset();
    // Each of these captures this knob, so they are cleared before the children outlive its body.
    readout.displayText = nullptr;
    readout.canInteract = nullptr;
    readout.onBeforeEdit = nullptr;
    slider.allowInteraction = nullptr;
}

// While it runs, busy makes allowInteraction return false and onBeforeEdit return early. The
// previous value is restored afterwards, so a closeEntry nested inside a running step keeps the
// outer step's flag.
void PrecisionKnob::closeEntry()
{
    juce::Component::SafePointer<PrecisionKnob> safeThis (this);
    const auto wasBusy = busy;
    busy = true;

    readout.cancelEditing();
    readout.getCoalescer().endGesture();

    // Each step may delete the knob, so later steps run only while it is alive.
    if (safeThis != nullptr)
        slider.endStepGesture();

    if (safeThis != nullptr)
        slider.finishPendingDrag();

    if (safeThis != nullptr)
        busy = wasBusy;
}

void PrecisionKnob::setScale (float s)
{
    scale = s;
    // The caption's font is fixed at 10 with slight extra kerning, whatever the scale.
    caption.setFont (atrium5::glass::makeFont (10.0f, false).withExtraKerningFactor (0.045f));
    // Floored at 1, so a scale below 1 shrinks the layout but not the readout's text.
    readout.displayScale = juce::jmax (1.0f, s);
    readout.setScale (juce::jmax (1.0f, s));
    resized();
}

void PrecisionKnob::visibilityChanged()
{
    // Hiding the knob closes any open edit, step run or drag.
    if (! isVisible())
        closeEntry();
}

void PrecisionKnob::enablementChanged()
{
    // Disabling the knob closes any open edit, step run or drag.
    if (! isEnabled())
        closeEntry();
}

void PrecisionKnob::resized()
{
    // Turns design units into pixels at the current scale, rounded.
    const auto px = [this] (float designUnits) { return juce::roundToInt (designUnits * scale); };
    const auto width = getWidth();
    const auto height = getHeight();

    if (utility)
    {
        if (caption.getJustificationType() != juce::Justification::centredLeft)
            caption.setJustificationType (juce::Justification::centredLeft);

        // LOOKAHEAD is the one long caption in a row.
        const auto captionWidth = juce::jmin (width, caption.getText() == "LOOKAHEAD" ? px (84.0f) : px (49.0f));
        // In the utility layout the caption is 49 units wide, or 84 for LOOKAHEAD, and never wider
        // than the knob.
        caption.setBounds (0, 0, captionWidth, height);

        const auto k = juce::jmax (36, px (36.0f));
        const auto rest = width - captionWidth;
        const auto knobSpace = juce::jmin (rest, k);
        // The knob is a square of at least 36 px, centred in the space left for it; when that
        // space is smaller than the square, the square overhangs it equally on both sides. For
        // example, at scale 1, width 200 and height 40, the slider gets (49, 2, 36, 36).
        slider.setBounds (captionWidth + (knobSpace - k) / 2, (height - k) / 2, k, k);

        const auto gap = juce::jmin (px (5.0f), rest - knobSpace);
        const auto readoutHeight = juce::jmax (24, px (28.0f));
        // The readout takes the rest of the row after a gap of up to 5 units. In the same example
        // it gets (90, 6, 110, 28).
        readout.setBounds (captionWidth + knobSpace + gap, (height - readoutHeight) / 2, rest - knobSpace - gap,
                           readoutHeight);
        return;
    }

    if (caption.getJustificationType() != juce::Justification::centred)
        caption.setJustificationType (juce::Justification::centred);

    // In the stacked layout the caption takes the top 18 units, never more than the height.
    const auto captionHeight = juce::jmin (height, px (18.0f));
    caption.setBounds (0, 0, width, captionHeight);

    const auto margin = px (7.0f);
    const auto available = juce::jmax (0, width - 2 * margin);
    const auto readoutWidth = juce::jmin (px (98.0f), available);
    const auto readoutHeight = juce::jmin (px (28.0f), height - captionHeight);
    // The readout is up to 98 units wide, centred within the side margins and pinned to the
    // bottom. For example, at scale 1, width 112 and height 120, it gets (7, 92, 98, 28).
    readout.setBounds (margin + (available - readoutWidth) / 2, height - readoutHeight, readoutWidth,
                       juce::jmax (0, readoutHeight));

    const auto between = height - captionHeight - readoutHeight;
    // The slider gets the space between the caption and the readout, less a gap of up to 5 units.
    // In the same example that is (0, 18, 112, 69).
    slider.setBounds (0, captionHeight, width, between - juce::jmin (between, px (5.0f)));
}

} // namespace kvoui
