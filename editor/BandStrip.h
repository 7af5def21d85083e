// One band's strip of controls in the editor's floating band bar, and the text helpers its knobs
// (and the global knobs) share.
#pragma once

#include "ui_kit/glass/SegmentSelector.h"
#include "ui_kit/kvoui/PrecisionKnob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

struct BandStrip
{
    std::unique_ptr<kvoui::PrecisionKnob> thresholdKnob, ratioKnob, kneeKnob, attackKnob, releaseKnob,
        makeupKnob, rangeKnob, detHpfKnob;
    std::unique_ptr<atrium5::glass::SegmentSelector> detectSelector, modeSelector;
    std::unique_ptr<juce::TextButton> onButton, soloButton, muteButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> onAttachment, soloAttachment, muteAttachment;
};

/** Gives a knob's value box its exact-entry converters and its tooltip. */
void installExactEntry (kvoui::PrecisionKnob& knob, std::function<std::optional<float> (const juce::String&)> parser);

