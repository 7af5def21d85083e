#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

void KorvaloAudioProcessorEditor::buildGlobalControls() {}
