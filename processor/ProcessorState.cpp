// Saved state and A/B slots. Placeholder until the state format lands.
#include "processor/PluginProcessor.h"

void KorvaloAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void KorvaloAudioProcessor::setStateInformation (const void*, int) {}
void KorvaloAudioProcessor::loadStateFromSlot (juce::ValueTree) {}
void KorvaloAudioProcessor::copyStateToOtherSlot() {}
void KorvaloAudioProcessor::setActiveSlot (bool) {}
void KorvaloAudioProcessor::migrateLegacyParamIds (juce::ValueTree) {}
juce::ValueTree KorvaloAudioProcessor::convertLegacyParamsTree (juce::ValueTree, const juce::Identifier&) { return {}; }
