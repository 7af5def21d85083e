#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

void KorvaloAudioProcessorEditor::onDisplayRefresh (double) {}
void KorvaloAudioProcessorEditor::onFrame (float) {}
