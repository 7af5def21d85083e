// Lives beside the editor so that the processor layer needs no window code of its own.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

juce::AudioProcessorEditor* KorvaloAudioProcessor::createEditor()
{
    return new KorvaloAudioProcessorEditor (*this);
}
