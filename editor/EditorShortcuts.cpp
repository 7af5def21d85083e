#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

void KorvaloAudioProcessorEditor::registerShortcuts() {}
bool KorvaloAudioProcessorEditor::keyPressed (const juce::KeyPress&) { return false; }
void KorvaloAudioProcessorEditor::showShortcutSheet() {}
void KorvaloAudioProcessorEditor::toggleShownBandParameter (const juce::String&) {}
