// One band's strip of controls: eight knobs, DETECT and MODE selectors and the ON, SOLO and MUTE
// switches, with the value texts and typed-entry parsers that the band knobs (and the global knobs)
// share.
#include "editor/BandStrip.h"
#include "editor/BandColours.h"
#include "editor/PluginEditor.h"

#include "processor/ParameterIds.h"
#include "processor/ParameterText.h"
#include "processor/PluginProcessor.h"
#include "ui_kit/ui/ParameterValueEntry.h"

namespace
{
    using atrium5::ui::Feel;
    using atrium5::ui::StepMode;
    using atrium5::ui::parseNumber;

    // installExactEntry appends this to each knob box's tooltip; the band knobs' boxes have it
    // replaced later.
    const juce::String exactEntryHint (" Click for exact entry; Return commits, Escape cancels.");

    // A pointer to a BandStrip member lets one table build, format, give tooltips to and clear all
    // eight knobs.
    struct KnobSpec
    {
        std::unique_ptr<kvoui::PrecisionKnob> BandStrip::*member;
        const char* parameter;
        const char* caption;
        StepMode stepMode;
        // These step, snap, detent and reset values are copied into the knob's Feel by makeFeel.
        // resetValue is also passed to the knob itself.
        double normalStep, fineStep, stepOrigin, snapInterval, detentTolerance, resetValue;
        const char* tooltip;
    };

    // In strip order, which is also the order the knobs are built and added in.
    const KnobSpec knobSpecs[] = {
        { &BandStrip::thresholdKnob, "thresh", "THRESHOLD", StepMode::linear, 1.0, 0.1, 0.0, 1.0, 0.35, -18.0,
          "THRESHOLD — level separating upward lift from downward compression; -60 to 0 dB, double-click resets" },
        { &BandStrip::ratioKnob, "ratio", "RATIO", StepMode::ratio, 1.12, 1.025, 1.0, 0.0, 0.0, 4.0,
          "RATIO — strength of gain change around the threshold; 1:1–20:1" },
        { &BandStrip::kneeKnob, "knee", "KNEE", StepMode::linear, 0.5, 0.1, 0.0, 1.0, 0.35, 0.0,
          "KNEE — soft-knee width around the threshold; 0–12 dB" },
        { &BandStrip::attackKnob, "attack", "ATTACK", StepMode::ratio, 1.1, 1.02, 1.0, 0.0, 0.0, 10.0,
          "ATTACK — how fast this band's gain responds; 0.1–200 ms; a fixed 20 ms gain smoothing rounds settings under about 20 ms" },
        { &BandStrip::releaseKnob, "release", "RELEASE", StepMode::ratio, 1.1, 1.02, 1.0, 0.0, 0.0, 120.0,
          "RELEASE — how fast the gain recovers; 10–2000 ms" },
        { &BandStrip::makeupKnob, "makeup", "MAKEUP", StepMode::linear, 1.0, 0.1, 0.0, 1.0, 0.35, 0.0,
          "MAKEUP — post-compression band gain; ±36 dB, double-click resets" },
        { &BandStrip::rangeKnob, "range", "RANGE", StepMode::linear, 1.0, 0.1, 0.0, 1.0, 0.35, 60.0,
          "RANGE — caps this band's gain change; 0–60 dB, MAX = 60 dB" },
        { &BandStrip::detHpfKnob, "detHpfHz", "DET HPF", StepMode::normalised, 0.05, 0.01, 0.0, 0.0, 0.0, 0.0,
          "DET HPF — high-passes this band's detector sidechain; OFF to 400 Hz" },
    };

    // Each knob's own fields come from its spec; the fine-drag scale of 0.1, snap tolerance of
    // 0.15 and detent at 0 are shared by all eight knobs.
    Feel makeFeel (const KnobSpec& spec)
    {
        Feel feel;
        feel.stepMode = spec.stepMode;
        feel.normalStep = spec.normalStep;
        feel.fineStep = spec.fineStep;
        feel.stepOrigin = spec.stepOrigin;
        feel.fineDragScale = 0.1;
        feel.snapInterval = spec.snapInterval;
        feel.snapTolerance = 0.15;
        feel.detentValue = 0.0;
        feel.detentTolerance = spec.detentTolerance;
        feel.resetEnabled = true;
        feel.resetValue = spec.resetValue;
        return feel;
    }

    /** The band colour lifted towards white: the lighter end of a selector's pill. */
    juce::Colour liftedAccent (juce::Colour c)
    {
        // Uses the same factor as the editor's second accent, in double arithmetic. For example,
        // 67 becomes 115, because 255 - 188 × 0.7407407 = 115.7, truncated.
        const auto lift = [] (juce::uint8 x) { return (juce::uint8) (int) (255.0 - (255.0 - x) * 0.7407407); };
        return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
    }

    juce::RangedAudioParameter& parameterFor (juce::AudioProcessorValueTreeState& state, const juce::String& id)
    {
        // Every band ID is in the processor's fixed layout.
        auto* parameter = state.getParameter (id);
        jassert (parameter != nullptr);
        return *parameter;
    }

    // Leading and trailing spaces and case are ignored, so " Max " matches "max".
    bool isWord (const juce::String& text, const char* word) { return text.trim().equalsIgnoreCase (word); }

    std::optional<float> parseDecibels (const juce::String& text) { return parseNumber (text, "dB"); }

    /** Lets go of a strip's controls, attachments before the buttons they listen to. */
    void clearStrip (BandStrip& strip)
    {
        strip.onAttachment.reset();
        strip.soloAttachment.reset();
        strip.muteAttachment.reset();
        strip.onButton.reset();
        strip.soloButton.reset();
        strip.muteButton.reset();
        strip.detectSelector.reset();
        strip.modeSelector.reset();

        // The knobs are released through the table's member pointers.
        for (const auto& spec : knobSpecs)
            (strip.*spec.member).reset();
    }
}

// clearStrip runs first, so building a band again replaces its controls instead of adding a second
// set.
void KorvaloAudioProcessorEditor::buildBandStrip (int band)
{
    auto& strip = bandStrips[band];
    auto& state = processorRef.parameters;
    const auto id = [band] (const char* name) { return bandParamId (band, name); };

    clearStrip (strip);

    // The knobs are built in table order.
    for (const auto& spec : knobSpecs)
        strip.*spec.member = std::make_unique<kvoui::PrecisionKnob> (state, id (spec.parameter), spec.caption,
                                                                     spec.resetValue, makeFeel (spec), false);

    strip.detectSelector = std::make_unique<atrium5::glass::SegmentSelector> (
        parameterFor (state, id ("detector")), juce::StringArray { "RMS", "PEAK" }, true, "DETECT");
    strip.modeSelector = std::make_unique<atrium5::glass::SegmentSelector> (
        parameterFor (state, id ("mode")), juce::StringArray { "DOWN", "UP" }, true, "MODE");

    const juce::Colour bandColour (bandAccentColours[band]);

    // Each selector starts in its own band's colour; applyAccentColour later retints the selected
    // strip's selectors.
    for (auto* selector : { strip.detectSelector.get(), strip.modeSelector.get() })
    {
        selector->accent = bandColour;
        selector->secondAccent = liftedAccent (bandColour);
        selector->repaint();
    }

    strip.onButton = std::make_unique<juce::TextButton> ("ON");
    strip.soloButton = std::make_unique<juce::TextButton> ("SOLO");
    strip.muteButton = std::make_unique<juce::TextButton> ("MUTE");

    // Each click flips the button, which the attachment below turns into a parameter change.
    for (auto* button : { strip.onButton.get(), strip.soloButton.get(), strip.muteButton.get() })
        button->setClickingTogglesState (true);

    // Through the parameter state, so that each click is one undo step with the processor's history.
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    strip.onAttachment = std::make_unique<ButtonAttachment> (state, id ("on"), *strip.onButton);
    strip.soloAttachment = std::make_unique<ButtonAttachment> (state, id ("solo"), *strip.soloButton);
    strip.muteAttachment = std::make_unique<ButtonAttachment> (state, id ("mute"), *strip.muteButton);

    // Touching a threshold knob and dragging on the display are two ways to one value: only one may
    // have an entry open.
    juce::Component::SafePointer<KorvaloAudioProcessorEditor> safeThis (this);
    // The handler holds a SafePointer, so a knob interaction after the editor has gone does
    // nothing.
    strip.thresholdKnob->onInteractionStart = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->display.closeEntry();
    };

    // The formatters need the knobs built above, and they set the typed-entry parsers as well as
    // the displayed text.
    setBandStripFormatters (strip);

    for (const auto& spec : knobSpecs)
        (strip.*spec.member)->slider.setTooltip (juce::String::fromUTF8 (spec.tooltip));

    strip.detectSelector->setTooltip (juce::String::fromUTF8 (
        "DETECT — RMS averages the level (smooth); PEAK follows transients"));
    strip.modeSelector->setTooltip (juce::String::fromUTF8 (
        "MODE — DOWN compresses above the threshold; UP lifts quiet signal below it"));
    strip.onButton->setTooltip (juce::String::fromUTF8 ("ON — engages compression for this band"));
    strip.soloButton->setTooltip (juce::String::fromUTF8 ("SOLO — hear this band alone"));
    strip.muteButton->setTooltip (juce::String::fromUTF8 ("MUTE — silences this band"));

    // The band knobs' boxes carry their knob's tooltip alone: the strip is too narrow for the hint.
    for (const auto& spec : knobSpecs)
    {
        auto& knob = *(strip.*spec.member);
        knob.readout.setTooltip (knob.slider.getTooltip());
    }

    // Hidden until the band is selected.
    juce::Component* controls[] = {
        strip.thresholdKnob.get(), strip.ratioKnob.get(), strip.kneeKnob.get(), strip.attackKnob.get(),
        strip.releaseKnob.get(), strip.makeupKnob.get(), strip.rangeKnob.get(), strip.detHpfKnob.get(),
        strip.detectSelector.get(), strip.modeSelector.get(),
        strip.onButton.get(), strip.soloButton.get(), strip.muteButton.get()
    };

    // Each control is hidden and then added without being shown; selectBand shows the selected
    // band's controls.
    for (auto* control : controls)
    {
        control->setVisible (false);
        addChildComponent (control);
    }
}

void KorvaloAudioProcessorEditor::setBandStripFormatters (BandStrip& strip)
{
    strip.thresholdKnob->slider.setTextValueSuffix (" dB");
    strip.makeupKnob->slider.setTextValueSuffix (" dB");
    strip.kneeKnob->slider.setTextValueSuffix (" dB");

    auto& ratio = strip.ratioKnob->slider;
    // For example, 4 shows as "4.00:1". Typed "4:1" and "4" both read as 4.
    ratio.textFromValueFunction = [] (double v) { return juce::String (v, 2) + ":1"; };
    ratio.valueFromTextFunction = [] (const juce::String& text)
    { return text.upToFirstOccurrenceOf (":", false, false).getDoubleValue(); };

    strip.attackKnob->slider.setTextValueSuffix (" ms");

    auto& release = strip.releaseKnob->slider;
    // Rounds to whole milliseconds: 120.4 shows as "120 ms".
    release.textFromValueFunction = [] (double v) { return juce::String (juce::roundToInt (v)) + " ms"; };
    release.valueFromTextFunction = [] (const juce::String& text) { return text.getDoubleValue(); };

    auto& detHpf = strip.detHpfKnob->slider;
    // Values below 1 Hz show as OFF. Others are truncated, so 87.9 shows as "87 Hz".
    detHpf.textFromValueFunction = [] (double v)
    { return v < 1.0 ? juce::String ("OFF") : juce::String ((juce::int64) v) + " Hz"; };
    detHpf.valueFromTextFunction = [] (const juce::String& text)
    { return isWord (text, "off") ? 0.0 : text.getDoubleValue(); };

    auto& range = strip.rangeKnob->slider;
    // The 59.9999 cutoff lets a stored 60 that is a hair low still show as MAX; 45 shows as "45.0
    // dB".
    range.textFromValueFunction = [] (double v)
    { return v >= 59.9999 ? juce::String ("MAX") : juce::String (v, 1) + " dB"; };
    range.valueFromTextFunction = [] (const juce::String& text)
    { return isWord (text, "max") ? 60.0 : text.getDoubleValue(); };

    // These parsers serve the typed-entry box; the slider's valueFromText functions above are
    // separate.
    installExactEntry (*strip.thresholdKnob, parseDecibels);
    installExactEntry (*strip.kneeKnob, parseDecibels);
    installExactEntry (*strip.makeupKnob, parseDecibels);
    installExactEntry (*strip.ratioKnob, [] (const juce::String& text) { return parseNumber (text, ":1"); });
    installExactEntry (*strip.attackKnob, parametertext::readMilliseconds);
    installExactEntry (*strip.releaseKnob, parametertext::readMilliseconds);
    installExactEntry (*strip.detHpfKnob, parametertext::readHertz);
    // Typed "max" in any case gives the 60 dB ceiling.
    installExactEntry (*strip.rangeKnob, [] (const juce::String& text) -> std::optional<float>
    {
        if (isWord (text, "max"))
            return 60.0f;

        return parseDecibels (text);
    });

    // Redraws the current values with the new formatters.
    for (const auto& spec : knobSpecs)
        (strip.*spec.member)->slider.updateText();
}

void installExactEntry (kvoui::PrecisionKnob& knob, std::function<std::optional<float> (const juce::String&)> parser)
{
    // The readout is destroyed before the slider (member order), so the slider outlives this function.
    auto* slider = &knob.slider;
    // The box displays the slider's own text for a value, tidied, and reads typed text through the
    // given parser.
    knob.readout.setTextConverters ([slider] (float v)
                                    { return atrium5::ui::tidyNumberText (slider->getTextFromValue ((double) v)); },
                                    std::move (parser));
    // The hint is appended to whatever tooltip the slider has at the time of the call.
    knob.readout.setTooltip (knob.slider.getTooltip() + exactEntryHint);
}
