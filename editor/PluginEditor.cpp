#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

KorvaloAudioProcessorEditor::KorvaloAudioProcessorEditor (KorvaloAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), processorRef (processorToEdit)
{
    setSize (1120, 800);
}

KorvaloAudioProcessorEditor::~KorvaloAudioProcessorEditor() = default;

void KorvaloAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15181d));
    g.setColour (juce::Colours::white);
    g.setFont (24.0f);
    g.drawText (processorRef.getName(), getLocalBounds(), juce::Justification::centred);
}
