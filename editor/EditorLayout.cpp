#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

KorvaloAudioProcessorEditor::FloatingBar::FloatingBar()
{
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

void KorvaloAudioProcessorEditor::FloatingBar::paint (juce::Graphics&) {}

void KorvaloAudioProcessorEditor::resized()
{
    display.setBounds (getLocalBounds());
    updateNotice.setBounds (getLocalBounds());
}

void KorvaloAudioProcessorEditor::layoutBandBar (int) {}
void KorvaloAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff050608)); }
void KorvaloAudioProcessorEditor::paintOverChildren (juce::Graphics&) {}
void KorvaloAudioProcessorEditor::renderHarmonicsBackdrop (juce::Graphics&) {}
void KorvaloAudioProcessorEditor::applyEntranceAnimation() {}
void KorvaloAudioProcessorEditor::applyFadeAndOffset (juce::Component*, float, float) {}
