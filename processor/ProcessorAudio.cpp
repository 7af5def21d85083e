// Audio entry points. Placeholder until the engine lands: audio passes through unchanged.
#include "processor/PluginProcessor.h"

void KorvaloAudioProcessor::prepareToPlay (double, int) {}

void KorvaloAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

void KorvaloAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

EngineSettings KorvaloAudioProcessor::makeEngineSettings() const { return {}; }
