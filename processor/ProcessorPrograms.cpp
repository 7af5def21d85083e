// Factory programs. Placeholder until the programs land.
#include "processor/PluginProcessor.h"

int KorvaloAudioProcessor::getNumPrograms() { return 6; }
int KorvaloAudioProcessor::getCurrentProgram() { return currentProgram; }
void KorvaloAudioProcessor::setCurrentProgram (int) {}

const juce::String KorvaloAudioProcessor::getProgramName (int index)
{
    static const char* names[] = { "Default", "Vocal De-Ess", "Bass Tightener", "Mastering Gentle", "Presence Control", "Pumpy Multi" };
    return juce::isPositiveAndBelow (index, 6) ? juce::String (names[index]) : juce::String();
}

void KorvaloAudioProcessor::changeProgramName (int, const juce::String&) {}
