// The plug-in window. A plain placeholder until the editor's parts land.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KorvaloAudioProcessor;

class KorvaloAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit KorvaloAudioProcessorEditor (KorvaloAudioProcessor& processorToEdit);
    ~KorvaloAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    KorvaloAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaloAudioProcessorEditor)
};
