// The product's knob: a caption, a vertically dragged rotary slider and a click-to-type readout, all
// bound to one parameter, coordinated so that only one of the two interacts at a time.
#pragma once

#include "ui_kit/ui/FeelSlider.h"
#include "ui_kit/ui/ParameterValueEntry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace kvoui
{

class PrecisionKnob : public juce::Component
{
public:
    /** The rotary control. It drags by its own relative rule (vertical travel, fine key, snapping) and
        asks the knob before every interaction, so that an open readout edit is closed first. */
    class CoordinatedSlider : public atrium5::ui::FeelSlider
    {
    public:
        CoordinatedSlider() = default;
        ~CoordinatedSlider() override;

        std::function<bool()> allowInteraction;

        /** Ends the drag notification of a press whose release never arrived. */
        void finishPendingDrag();

        /** Enabled, allowed by the knob, and still alive and enabled after asking. */
        bool canInteract();

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheelDetails) override;
        bool keyPressed (const juce::KeyPress& key) override;
        double snapValue (double attemptedValue, DragMode dragMode) override;

        bool isOwnDragInProgress() const noexcept { return ownDrag; }

    private:
        /** Asks as canInteract() does, then ends a wheel or key gesture and a drag left pending.
            Each of those may delete or disable the knob; false then, and nothing of it may be touched. */
        bool readyForPress();

        bool ownDrag = false;
        juce::Point<float> dragPosition;
        double dragProportion = 0.0;
        std::optional<juce::MouseEvent> pendingEvent;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoordinatedSlider)
    };

    /** The value as plain text under the knob; the full value box appears on hover, focus or edit. */
    class Readout : public atrium5::ui::ParameterValueEntry
    {
    public:
        using ParameterValueEntry::ParameterValueEntry;

        std::function<juce::String (float)> displayText;
        float displayScale = 1.0f;

        void paint (juce::Graphics& g) override;

        /** True when the plain text is drawn instead of the full value box. */
        bool showsPlainText() const;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Readout)
    };

    PrecisionKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                   const juce::String& captionText, double resetValue, atrium5::ui::Feel feel, bool utility);
    ~PrecisionKnob() override;

    /** Interface scale: sizes the layout and the readout's text; the caption keeps its 10 px font. */
    void setScale (float s);

    /** Closes whatever the knob has open: the readout's edit and gesture, a step run, a pending drag. */
    void closeEntry();

    bool isUtility() const noexcept { return utility; }
    float getScale() const noexcept { return scale; }

    void visibilityChanged() override;
    void enablementChanged() override;
    void resized() override;

    /** Called whenever the slider or the readout is about to interact; it may delete the knob. */
    std::function<void()> onInteractionStart;

private:
    // Stands in only when the state lacks the parameter, so that the readout always has one to show.
    std::unique_ptr<juce::RangedAudioParameter> standIn;
    bool busy = false; // a coordination step is running: blocks re-entry

public:
    juce::Label caption;
    CoordinatedSlider slider;
    Readout readout;

private:
    bool utility;
    float scale = 1.0f;
    juce::RangedAudioParameter* boundParameter = nullptr;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrecisionKnob)
};

} // namespace kvoui
