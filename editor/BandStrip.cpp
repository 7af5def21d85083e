#include "editor/BandStrip.h"
#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "ui_kit/ui/ParameterValueEntry.h"

void KorvaloAudioProcessorEditor::buildBandStrip (int) {}
void KorvaloAudioProcessorEditor::setBandStripFormatters (BandStrip&) {}

void installExactEntry (kvoui::PrecisionKnob&, std::function<std::optional<float> (const juce::String&)>) {}

std::optional<float> parseMillisecondsText (const juce::String& text) { return atrium5::ui::parseNumber (text, {}); }
std::optional<float> parseHertzText (const juce::String& text) { return atrium5::ui::parseNumber (text, "Hz"); }
