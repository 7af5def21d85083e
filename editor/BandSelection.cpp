#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

void KorvaloAudioProcessorEditor::selectBand (int band) { selectedBand = band; }
bool KorvaloAudioProcessorEditor::refreshStatus() { return true; }
void KorvaloAudioProcessorEditor::applyAccentColour (juce::Colour) {}

juce::String formatFrequency (float hz) { return juce::String (hz); }
