// A click-to-type value box bound to one parameter: shows its value, takes an exact typed value,
// steps with the wheel and arrow keys, and resets to the default on a reset click.
#pragma once

#include "ui_kit/ui/Feel.h"
#include "ui_kit/ui/GestureCoalescer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace atrium5::ui
{

/** Parses a typed number the same way in every locale: the whole text (an optional unit suffix
    aside) must be one finite decimal number that fits a float. */
std::optional<float> parseNumber (const juce::String& text, const juce::String& unitSuffix);

/** Drops trailing zeros (and then a bare point) from the number at the start of a text. */
juce::String tidyNumberText (const juce::String& text);

/** Writes one plain value as one undo step and one host change gesture; nothing when it is already there. */
void setValueAsOneGesture (juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager,
                           float plainValue, juce::Component::SafePointer<juce::Component> caller = {});

class ParameterValueEntry : public juce::Component,
                            public juce::SettableTooltipClient
{
public:
    using ValueToText = std::function<juce::String (float)>;
    using TextToValue = std::function<std::optional<float> (const juce::String&)>;

    ParameterValueEntry (juce::RangedAudioParameter& parameterToEdit, const juce::String& entryName,
                         const juce::String& tooltip, juce::UndoManager* undoManagerToUse);
    ~ParameterValueEntry() override;

    std::function<bool()> canInteract;
    std::function<void()> onBeforeEdit;
    bool showCaption = true;
    juce::Colour backgroundColour { 0xff14161a };
    juce::Colour textColour { 0xffe0e3e8 };
    juce::Colour accentColour { 0xffff684e };

    void setTextConverters (ValueToText newValueToText, TextToValue newTextToValue);
    void setFeel (const Feel& newFeel);
    void setScale (float newScale);

    void beginEditing();
    bool commitEditing();
    void cancelEditing();
    void clearError();
    void applyEditorColours();
    bool canEdit();

    bool isEditing() const noexcept { return editing; }
    bool isInvalid() const noexcept { return invalid; }
    float getCurrentValue() const noexcept { return currentValue; }
    float getScale() const noexcept { return scale; }
    juce::TextEditor& getEditor() noexcept { return editor; }
    GestureCoalescer& getCoalescer() noexcept { return coalescer; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheelDetails) override;
    void enablementChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;

private:
    bool interactionAllowed() const;
    void endCoalescedGestureThenRepaint();
    void installDefaultConverters();

    juce::RangedAudioParameter* parameter;
    juce::UndoManager* undoManager;
    juce::String name;
    juce::String textAtEditStart;
    juce::String rejectedText;
    float currentValue;
    float scale = 1.0f;
    bool editing = false;
    bool invalid = false;
    ValueToText valueToText;
    TextToValue textToValue;
    Feel feel;
    juce::TextEditor editor;
    juce::ParameterAttachment attachment;
    GestureCoalescer coalescer;
    WheelAccumulator wheel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterValueEntry)
};

} // namespace atrium5::ui
