// The click-to-type value box and the number parsing and tidying that typed values go through.
#include "ui_kit/ui/ParameterValueEntry.h"

#include "ui_kit/glass/GlassFonts.h"
#include "untrusted/NumberText.h"

#include <cmath>

namespace atrium5::ui
{

namespace
{
    // The characters a number part may hold; the first other character starts the unit.
    constexpr auto numberPartCharacters = "+-0123456789.";

    // The unit a formatted value shows after its number ("dB" of "-3.5 dB"), or empty.
    juce::String unitShownIn (const juce::String& formatted)
    {
        // For "-3.5 dB" the number part is "-3.5" and the unit "dB"; a text such as "Off" has no
        // number part and gives empty.
        const auto trimmed = formatted.trim();
        const auto numberPart = trimmed.initialSectionContainingOnly (numberPartCharacters);

        if (numberPart.isEmpty())
            return {};

        return trimmed.substring (numberPart.length()).trim();
    }
}

std::optional<float> parseNumber (const juce::String& text, const juce::String& unitSuffix)
{
    // The parameters read host texts with the same rules, so what a box refuses a host cannot set.
    return morlen::untrusted::parseNumberText (text, unitSuffix);
}

// Trims trailing zeros from the number part only when it has a decimal point and keeps the rest:
// "2.500 ms" gives "2.5 ms", "3.000" gives "3", "-0.00" gives "0", and "100" stays as it is.
juce::String tidyNumberText (const juce::String& text)
{
    auto number = text.initialSectionContainingOnly (numberPartCharacters);
    const auto rest = text.substring (number.length());

    if (number.containsChar ('.'))
    {
        while (number.endsWithChar ('0'))
            number = number.dropLastCharacters (1);

        if (number.endsWithChar ('.'))
            number = number.dropLastCharacters (1);
    }

    if (number == "-0")
        number = "0";

    return number + rest;
}

void setValueAsOneGesture (juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager,
                           float plainValue, juce::Component::SafePointer<juce::Component> caller)
{
    const auto& range = parameter.getNormalisableRange();
    const auto normalised = range.convertTo0to1 (range.snapToLegalValue (plainValue));

    // A value equal to the current one makes no undo transaction and no host gesture.
    if (juce::approximatelyEqual (normalised, parameter.getValue()))
        return;

    // The caller's life is checked only when a caller was given; a deleted caller stops the change
    // before the gesture begins.
    const auto hadCaller = caller != nullptr;
    const auto callerAlive = [&] { return ! hadCaller || caller != nullptr; };

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    if (! callerAlive())
        return;

    // Once begun, the gesture is always ended, even if the caller died during the begin and no
    // value was sent.
    parameter.beginChangeGesture();

    if (callerAlive())
        parameter.setValueNotifyingHost (normalised);

    parameter.endChangeGesture();
}

//==============================================================================
ParameterValueEntry::ParameterValueEntry (juce::RangedAudioParameter& parameterToEdit, const juce::String& entryName,
                                          const juce::String& tooltip, juce::UndoManager* undoManagerToUse)
    : parameter (&parameterToEdit),
      undoManager (undoManagerToUse),
      name (entryName),
      currentValue (parameterToEdit.convertFrom0to1 (parameterToEdit.getValue())),
      attachment (parameterToEdit,
                  [this] (float newValue)
                  {
                      // The parameter's changes, from the host or from this box, are shown through
                      // currentValue.
                      currentValue = newValue;
                      repaint();
                  },
                  undoManagerToUse)
{
    setName (name);
    setTitle (name);
    setWantsKeyboardFocus (true);
    setTooltip (tooltip);

    // The converters must exist before any text is shown or typed.
    installDefaultConverters();

    editor.setName (name + " exact value");
    // setFont covers text typed later, applyFontToAllText the text already there.
    editor.setFont (glass::makeFont (14.0f * scale, false));
    editor.applyFontToAllText (glass::makeFont (14.0f * scale, false));
    editor.setJustification (juce::Justification::centredLeft);
    editor.setSelectAllWhenFocused (true);
    editor.setMultiLine (false);
    editor.onTextChange = [this]
    {
        // The refused marker stays while the box holds exactly the refused text and goes with the
        // first real edit.
        if (! (invalid && editor.getText() == rejectedText))
            clearError();

        repaint();
    };
    editor.onReturnKey = [this] { commitEditing(); };
    editor.onEscapeKey = [this] { cancelEditing(); };
    editor.onFocusLost = [this]
    {
        // A changed text that cannot be committed now is left in the open box, neither sent nor
        // thrown away.
        if (editing && editor.getText() != textAtEditStart && canInteract != nullptr && ! canInteract())
            return;

        // Leaving the box never leaves a refused text behind.
        if (editing && ! commitEditing())
            cancelEditing();
    };
    addChildComponent (editor);

    coalescer.setParameter (parameter);

    // Each wheel or arrow-key run starts its own undo transaction, named "Adjust value".
    if (undoManager != nullptr)
        coalescer.setOnGestureStart ([um = undoManager] { um->beginNewTransaction ("Adjust value"); });

    // Pushes the parameter's current value through the callback above.
    attachment.sendInitialUpdate();
    applyEditorColours();
}

ParameterValueEntry::~ParameterValueEntry()
{
    // Cleared first, so a focus change during teardown cannot commit or cancel into a dying box.
    editor.onFocusLost = nullptr;
    // Ends a wheel or key run still open, so the host is not left inside a gesture.
    coalescer.endGesture();
}

void ParameterValueEntry::installDefaultConverters()
{
    // The parameter's own text for the value, at most 64 characters.
    valueToText = [p = parameter] (float value) { return p->getText (p->convertTo0to1 (value), 64); };

    // A box must accept back what it shows: a unit that the parameter's text carries is taken when typed.
    textToValue = [this] (const juce::String& text) -> std::optional<float>
    {
        // Tried in order and the first success wins: the bare number, then with the parameter's
        // label, then with the unit the current value text shows.
        if (auto value = parseNumber (text, {}))
            return value;

        for (const auto& unit : { parameter->getLabel().trim(), unitShownIn (valueToText (currentValue)) })
            if (unit.isNotEmpty())
                if (auto value = parseNumber (text, unit))
                    return value;

        return std::nullopt;
    };
}

void ParameterValueEntry::setTextConverters (ValueToText newValueToText, TextToValue newTextToValue)
{
    // Any edit in progress is dropped unsent, since its text came from the old converters.
    editing = false;
    clearError();
    editor.setVisible (false);
    repaint();

    valueToText = std::move (newValueToText);
    textToValue = std::move (newTextToValue);
    jassert (valueToText != nullptr && textToValue != nullptr);

    // A null converter falls back to the defaults (after the debug assertion).
    if (valueToText == nullptr || textToValue == nullptr)
        installDefaultConverters();

    repaint();
}

void ParameterValueEntry::setFeel (const Feel& newFeel)
{
    juce::Component::SafePointer<ParameterValueEntry> safeThis (this);
    // A run in progress ends first, so it is not carried on with other step sizes; ending can run
    // code that deletes this box.
    coalescer.endGesture();

    if (safeThis != nullptr)
        feel = newFeel;
}

void ParameterValueEntry::setScale (float newScale)
{
    // Clamped: a scale of 3 becomes 2.5, giving the editor a 35-point font.
    scale = juce::jlimit (0.75f, 2.5f, newScale);
    const auto font = glass::makeFont (14.0f * scale, false);
    editor.setFont (font);
    editor.applyFontToAllText (font);
    resized();
    repaint();
}

bool ParameterValueEntry::interactionAllowed() const
{
    return canInteract == nullptr || canInteract();
}

bool ParameterValueEntry::canEdit()
{
    juce::Component::SafePointer<ParameterValueEntry> safeThis (this);

    if (onBeforeEdit != nullptr)
    {
        // Copied before the call so the callback may replace or clear itself; a box deleted by it
        // cannot be edited.
        auto callback = onBeforeEdit;
        callback();
    }

    if (safeThis == nullptr)
        return false;

    return interactionAllowed();
}

void ParameterValueEntry::beginEditing()
{
    if (! isEnabled() || editing || ! interactionAllowed() || ! canEdit())
        return;

    juce::Component::SafePointer<ParameterValueEntry> safeThis (this);
    // The wheel or key run ends first, so the typed value gets an undo transaction of its own.
    coalescer.endGesture();

    if (safeThis == nullptr || ! interactionAllowed())
        return;

    clearError();
    editing = true;
    // Kept so an unchanged text counts as a cancel and focus loss can tell whether anything was
    // typed.
    textAtEditStart = valueToText (currentValue);
    editor.setText (textAtEditStart, false);
    editor.setVisible (true);

    if (editor.isShowing()) // focus can only go to a box that is on screen
        editor.grabKeyboardFocus();

    editor.selectAll();
    repaint();
}

// Returns true when the box is closed or never was open, false when the text was refused or
// interaction is barred and the box stays open.
bool ParameterValueEntry::commitEditing()
{
    if (! editing)
        return true;

    const auto text = editor.getText();

    // Unchanged text is not parsed again, so a rounded display text cannot move the value.
    if (text == textAtEditStart)
    {
        cancelEditing();
        return true;
    }

    if (! interactionAllowed())
        return false;

    const auto& range = parameter->getNormalisableRange();
    const auto parsed = textToValue (text);

    // Out-of-range text is refused rather than clamped: the user meant a value the parameter cannot take.
    if (parsed.has_value() && std::isfinite (*parsed) && *parsed >= range.start && *parsed <= range.end)
    {
        const auto value = range.snapToLegalValue (*parsed);
        // The box closes before the value is sent, so the repaint from the attachment shows the
        // new value.
        editing = false;
        clearError();
        editor.setVisible (false);

        juce::Component::SafePointer<ParameterValueEntry> safeThis (this);

        if (! juce::approximatelyEqual (value, currentValue))
            setValueAsOneGesture (*parameter, undoManager, value, safeThis.getComponent());

        if (safeThis != nullptr)
            repaint();

        return true;
    }

    // The refused text stays in the box with a message built from the range ends as this box shows
    // them; resized makes room for the marker.
    invalid = true;
    rejectedText = text;
    const auto message = "Invalid value. Enter " + valueToText (range.start) + " to " + valueToText (range.end);
    editor.setTooltip (message);
    setDescription (message);
    resized();
    repaint();
    return false;
}

void ParameterValueEntry::cancelEditing()
{
    editing = false;
    clearError();
    editor.setVisible (false);
    repaint();
}

void ParameterValueEntry::clearError()
{
    const auto wasInvalid = invalid;
    invalid = false;
    rejectedText = {};
    setDescription ({});
    // The editor gets back the box's own tooltip in place of the error message.
    editor.setTooltip (getTooltip());

    // Layout changes only when the marker was showing.
    if (wasInvalid)
        resized();
}

void ParameterValueEntry::applyEditorColours()
{
    editor.setColour (juce::TextEditor::backgroundColourId, backgroundColour);
    editor.setColour (juce::TextEditor::textColourId, textColour);
    // Both outlines are transparent, since paint draws the box outline itself.
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    editor.setColour (juce::TextEditor::highlightColourId, accentColour.withAlpha ((juce::uint8) 0x4c));
}

void ParameterValueEntry::endCoalescedGestureThenRepaint()
{
    juce::Component::SafePointer<ParameterValueEntry> safeThis (this);
    coalescer.endGesture();

    if (safeThis != nullptr)
        repaint();
}

void ParameterValueEntry::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void ParameterValueEntry::mouseExit (const juce::MouseEvent&)
{
    // A wheel run ends when the pointer leaves the box.
    endCoalescedGestureThenRepaint();
}

void ParameterValueEntry::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || e.mods.isRightButtonDown() || ! interactionAllowed())
        return;

    // The reset modifiers put the parameter back to its default as one undo step and one gesture,
    // the default turned from normalised to plain.
    if (hasResetModifiers (e))
    {
        if (! canEdit())
            return;

        juce::Component::SafePointer<ParameterValueEntry> safeThis (this);
        cancelEditing();
        coalescer.endGesture();

        if (safeThis != nullptr && interactionAllowed())
            setValueAsOneGesture (*parameter, undoManager,
                                  parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                  safeThis.getComponent());
        return;
    }

    beginEditing();
}

void ParameterValueEntry::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheelDetails)
{
    if (! isEnabled() || editing || e.mods.isAnyMouseButtonDown() || ! interactionAllowed())
        return;

    // Only whole steps come back; a partial notch keeps an open run alive without moving the
    // value.
    const auto steps = wheel.consume (wheelDetails, e.eventTime.toMilliseconds());

    if (steps == 0)
        coalescer.keepAlive();
    else if (canEdit())
        coalescer.stepBy (steps, feel, e.mods.isShiftDown());
}

void ParameterValueEntry::enablementChanged()
{
    if (! isEnabled())
    {
        // A box that becomes disabled drops its edit and ends its run, either of which may delete
        // it.
        juce::Component::SafePointer<ParameterValueEntry> safeThis (this);
        cancelEditing();
        coalescer.endGesture();

        if (safeThis == nullptr)
            return;
    }

    repaint();
}

bool ParameterValueEntry::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    if (key == juce::KeyPress::returnKey)
    {
        beginEditing();
        return true;
    }

    if (key == juce::KeyPress::escapeKey && editing)
    {
        cancelEditing();
        return true;
    }

    // Non-zero for an arrow key, its sign giving the direction; shift takes the fine step.
    const auto direction = arrowKeyStep (key);

    if (direction == 0)
        return false;

    if (interactionAllowed() && canEdit())
        coalescer.stepBy (direction, feel, key.getModifiers().isShiftDown());

    // An arrow key counts as handled even when the step was refused.
    return true;
}

void ParameterValueEntry::focusGained (FocusChangeType)
{
    repaint();
}

void ParameterValueEntry::focusLost (FocusChangeType)
{
    endCoalescedGestureThenRepaint();
}

void ParameterValueEntry::resized()
{
    const auto px = [this] (float designUnits) { return juce::roundToInt (designUnits * scale); };

    const auto margin = px (3.0f);
    const auto innerHeight = juce::jmax (0, getHeight() - 2 * margin);
    const auto x = px (5.0f);
    const auto captionHeight = px (15.0f);

    // With scale 1 and a height of 40, margin is 3 and innerHeight 34; a caption puts the editor
    // at 18 with height 19.
    int top = margin, editorHeight = innerHeight, rightReserve = 0;

    if (showCaption)
    {
        top = margin + captionHeight;
        editorHeight = juce::jmax (0, innerHeight - captionHeight);
    }
    else if (invalid)
    {
        // Without a caption the marker sits beside the editor: at width 100 the editor gets 100 -
        // 10 - 16 = 74.
        rightReserve = px (16.0f); // room for the marker
    }

    editor.setBounds (x, top, juce::jmax (0, getWidth() - 2 * x - rightReserve), editorHeight);
}

void ParameterValueEntry::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto box = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, width - 1.0f), juce::jmax (0.0f, height - 1.0f));

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (box, 4.0f);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 71));
    g.drawLine (4.5f, 1.5f, width - 4.5f, 1.5f);
    g.setColour (textColour.withAlpha ((juce::uint8) 13));
    g.drawLine (4.5f, height - 1.5f, width - 4.5f, height - 1.5f);

    // Counts focus on the child editor too, so the box keeps its focus outline while typing.
    const auto focused = hasKeyboardFocus (true);
    // A refused value outranks focus, and focus outranks hover.
    const auto outline = invalid ? juce::Colour (0xffff8677)
                       : focused ? accentColour
                       : textColour.withAlpha (isMouseOver (true) ? 0.45f : 0.16f);
    g.setColour (outline);
    g.drawRoundedRectangle (box, 4.0f, (focused || invalid) ? 1.4f : 1.0f);

    const auto insetX = 9.0f * scale;
    const auto insetY = 4.0f * scale;
    const auto area = juce::Rectangle<float> (insetX, insetY,
                                              juce::jmax (0.0f, width - 2.0f * insetX),
                                              juce::jmax (0.0f, height - 2.0f * insetY));
    auto valueRow = area;
    auto captionRow = area;

    if (showCaption)
    {
        captionRow = valueRow.removeFromTop (juce::jmin (area.getHeight(), 14.0f * scale));

        g.setColour (textColour.withAlpha (isEnabled() ? 0.65f : 0.3f));
        g.setFont (glass::makeFont (10.0f * scale, false).withExtraKerningFactor (0.06f));
        auto captionText = captionRow;

        if (invalid)
            captionText.removeFromRight (16.0f * scale);

        g.drawText (name.toUpperCase(), captionText, juce::Justification::centredLeft, true);
    }

    if (invalid)
    {
        // The marker cell sits at the right end of the caption row, which is the whole area when
        // there is no caption.
        const auto cellWidth = juce::jmin (area.getWidth(), 14.0f * scale);
        g.setColour (textColour);
        g.setFont (glass::makeFont (12.0f * scale, false));
        g.drawText ("!", captionRow.withTrimmedLeft (captionRow.getWidth() - cellWidth), juce::Justification::centred, false);
    }

    // While editing, the editor shows the text and the value is not drawn under it.
    if (! editing)
    {
        auto valueText = valueRow;

        if (invalid && ! showCaption)
            valueText.removeFromRight (16.0f * scale);

        g.setColour (textColour.withAlpha (isEnabled() ? 1.0f : 0.4f));
        g.setFont (glass::makeFont (14.0f * scale, false));
        g.drawText (valueToText (currentValue), valueText, juce::Justification::centredLeft, true);
    }
}

} // namespace atrium5::ui
