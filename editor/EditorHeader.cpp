#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

void KorvaloAudioProcessorEditor::setUpHeader() {}
void KorvaloAudioProcessorEditor::showOptionsMenu() {}
void KorvaloAudioProcessorEditor::toggleLowLatency() {}
