// The harmonics row (IN DRIVE, MODE, OS, COMP, OUT EXCITER) and the output row (LOOKAHEAD, MIX,
// OUTPUT): built once in the editor constructor, after the band strips.
#include "editor/PluginEditor.h"

#include "processor/ParameterText.h"
#include "processor/PluginProcessor.h"
#include "ui_kit/ui/ParameterValueEntry.h"

namespace
{
    using atrium5::ui::Feel;
    using atrium5::ui::StepMode;
    using atrium5::ui::parseNumber;

    // Every knob here shares a step origin of 0, fine drags at a tenth of the speed, a snap
    // tolerance of 0.15, a detent at 0 and reset enabled; callers set the steps, snap interval,
    // detent tolerance and reset value.
    Feel makeFeel (StepMode stepMode, double normalStep, double fineStep, double snapInterval, double detentTolerance,
                   double resetValue)
    {
        Feel feel;
        feel.stepMode = stepMode;
        feel.normalStep = normalStep;
        feel.fineStep = fineStep;
        feel.stepOrigin = 0.0;
        feel.fineDragScale = 0.1;
        feel.snapInterval = snapInterval;
        feel.snapTolerance = 0.15;
        feel.detentValue = 0.0;
        feel.detentTolerance = detentTolerance;
        feel.resetEnabled = true;
        feel.resetValue = resetValue;
        return feel;
    }

    // Case and surrounding spaces are ignored, so " Off " counts as off.
    bool isOff (const juce::String& text) { return text.trim().equalsIgnoreCase ("off"); }

    // The 0..1 (or 0..2) amounts are shown and typed as percentages.
    juce::String percentWithOneDecimal (double v) { return juce::String (v * 100.0, 1) + " %"; }
    // The amount is rounded to a whole percent: 1.234 shows as "123 %".
    juce::String wholePercent (double v) { return juce::String (juce::roundToInt (v * 100.0)) + " %"; }
    // getDoubleValue reads the leading number, so "150 %" gives 150, which becomes 1.5.
    double fromPercentText (const juce::String& text) { return text.getDoubleValue() / 100.0; }

    // A value parseNumber accepts with the "%" unit is scaled down, so "45 %" gives 0.45; text it
    // rejects yields no value.
    std::optional<float> parsePercent (const juce::String& text)
    {
        if (const auto percent = parseNumber (text, "%"))
            return (float) ((double) *percent / 100.0);

        return std::nullopt;
    }

    // Decibels pass through unscaled, as parseNumber returns them.
    std::optional<float> parseDecibels (const juce::String& text) { return parseNumber (text, "dB"); }
}

void KorvaloAudioProcessorEditor::buildGlobalControls()
{
    auto& state = processorRef.parameters;
    // The feel's reset value is also passed as its own argument, so double-click reset and the
    // feel agree.
    const auto makeKnob = [&state] (const char* id, const char* caption, Feel feel, bool utility)
    { return std::make_unique<kvoui::PrecisionKnob> (state, id, caption, feel.resetValue, feel, utility); };

    // Drive and exciter step linearly by 0.05, or by 0.01 when fine, with no snap and a reset to
    // 0.
    inDriveKnob = makeKnob ("harmIn", "IN DRIVE", makeFeel (StepMode::linear, 0.05, 0.01, 0.0, 0.0, 0.0), false);
    outExciterKnob = makeKnob ("harmOut", "OUT EXCITER", makeFeel (StepMode::linear, 0.05, 0.01, 0.0, 0.0, 0.0), false);

    harmModeSelector = std::make_unique<atrium5::glass::SegmentSelector> (
        *state.getParameter ("harmInMode"), juce::StringArray { "DET ONLY", "AUDIBLE" }, false, "MODE");
    osSelector = std::make_unique<atrium5::glass::SegmentSelector> (
        *state.getParameter ("harmOs"), juce::StringArray { "OFF", "2X", "4X" }, false, "OS");
    harmModeSelector->setName ("Input harmonic mode");
    harmModeSelector->setComponentID ("harmInMode");
    osSelector->setName ("OS");
    osSelector->setComponentID ("harmOs");
    // The status refresh dims the OS selector by its alpha while it is disabled: that is its one fade.
    osSelector->fadesWhenDisabled = false;

    lookaheadKnob = makeKnob ("lookaheadMs", "LOOKAHEAD", makeFeel (StepMode::normalised, 0.05, 0.01, 0.0, 0.0, 0.0), true);
    // MIX resets to 1.0, which shows as 100 %.
    mixKnob = makeKnob ("mix", "MIX", makeFeel (StepMode::linear, 0.05, 0.01, 0.0, 0.0, 1.0), true);
    // OUTPUT steps by 0.5, or 0.1 when fine, snaps to every 1.0 and resets to 0.
    outputKnob = makeKnob ("outputTrim", "OUTPUT", makeFeel (StepMode::linear, 0.5, 0.1, 1.0, 0.35, 0.0), true);

    auto& lookahead = lookaheadKnob->slider;
    // Values below 0.05 read as OFF: 0.04 shows "OFF", while 2.5 shows "2.5 ms".
    lookahead.textFromValueFunction = [] (double v)
    { return v < 0.05 ? juce::String ("OFF") : juce::String (v, 1) + " ms"; };
    // Any form of "off" reads as 0; any other text is parsed as a number.
    lookahead.valueFromTextFunction = [] (const juce::String& text) { return isOff (text) ? 0.0 : text.getDoubleValue(); };

    for (auto* selector : { harmModeSelector.get(), osSelector.get() })
    {
        // Both selectors take the same pair of accents, and the repaint makes the new colours
        // show.
        selector->accent = juce::Colour (0xffff4a2bu);
        selector->secondAccent = juce::Colour (0xffff7d57u);
        selector->repaint();
    }

    // Clicks toggle the button, and the attachment keeps it in step with "harmComp" both ways.
    compButton.setClickingTogglesState (true);
    compAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, "harmComp",
                                                                                             compButton);

    // These are added after the band strips, so they sit above them in the child order.
    for (auto* control : std::initializer_list<juce::Component*> { inDriveKnob.get(), outExciterKnob.get(),
                                                                    lookaheadKnob.get(), mixKnob.get(),
                                                                    outputKnob.get(), harmModeSelector.get(),
                                                                    osSelector.get(), &compButton })
        addAndMakeVisible (control);

    // These text functions replace the default formatting after the knobs already exist.
    inDriveKnob->slider.textFromValueFunction = percentWithOneDecimal;
    outExciterKnob->slider.textFromValueFunction = percentWithOneDecimal;
    mixKnob->slider.textFromValueFunction = wholePercent;

    for (auto* knob : { inDriveKnob.get(), outExciterKnob.get(), mixKnob.get() })
        knob->slider.valueFromTextFunction = fromPercentText;

    outputKnob->slider.setTextValueSuffix (" dB");

    // Each value box refreshes here; without this it would keep the text formatted before the new
    // functions and suffix were set.
    for (auto* knob : { inDriveKnob.get(), outExciterKnob.get(), lookaheadKnob.get(), mixKnob.get(), outputKnob.get() })
        knob->slider.updateText();

    inDriveKnob->slider.setTooltip (juce::String::fromUTF8 (
        "IN DRIVE — harmonic drive into each band's detector; audible in AUDIBLE mode; 0–100 %"));
    harmModeSelector->setTooltip (juce::String::fromUTF8 (
        "MODE — DET ONLY drives just the detectors; AUDIBLE saturates the band audio pre-compression"));
    osSelector->setTooltip (juce::String::fromUTF8 (
        "OS — oversamples the audible pre-sat 2x/4x; less aliasing, some added latency"));
    compButton.setTooltip (juce::String::fromUTF8 (
        "COMP — trims the audible pre-sat by 6 dB × IN DRIVE; a fixed trim, not a loudness match"));
    outExciterKnob->slider.setTooltip (juce::String::fromUTF8 (
        "OUT EXCITER — post-sum exciter; tone-filtered, auto level-matched within ±6 dB, so settings above about "
        "45 % play louder; 0–100 %"));
    lookaheadKnob->slider.setTooltip (juce::String::fromUTF8 (
        "LOOKAHEAD — delays the audio behind the detectors; 0–10 ms, reported to the host as latency"));
    mixKnob->slider.setTooltip (juce::String::fromUTF8 (
        "MIX — parallel dry/wet blend; above 100 % adds wet gain; 0–200 %, double-click resets"));
    outputKnob->slider.setTooltip (juce::String::fromUTF8 ("OUTPUT — final output trim; ±24 dB, double-click resets"));

    // The tooltips are in place, so each value box gets its knob's tooltip followed by the entry hint.
    installExactEntry (*inDriveKnob, parsePercent);
    installExactEntry (*outExciterKnob, parsePercent);
    installExactEntry (*mixKnob, parsePercent);
    // LOOKAHEAD's box accepts milliseconds or "off" through the shared parameter text reader.
    installExactEntry (*lookaheadKnob, parametertext::readMillisecondsOrOff);
    // OUTPUT's box accepts decibels.
    installExactEntry (*outputKnob, parseDecibels);
}
