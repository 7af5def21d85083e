// LINK ALL propagation and parameter edits by plain value.
#include "processor/PluginProcessor.h"

void KorvaloAudioProcessor::parameterChanged (const juce::String&, float) {}

void KorvaloAudioProcessor::setLinkAll (bool shouldLink)
{
    const auto wasLinked = linkAll.exchange (shouldLink);

    if (shouldLink && ! wasLinked)
        snapshotBandThresholds();
}

void KorvaloAudioProcessor::snapshotBandThresholds()
{
    for (int band = 0; band < numBands; ++band)
        lastBandThresholds[band] = bandParamValues[band][bandThresh]->load();
}

void KorvaloAudioProcessor::setParameterPlainValue (const juce::String& parameterId, float plainValue)
{
    if (auto* parameter = parameters.getParameter (parameterId))
    {
        const auto& range = parameter->getNormalisableRange();
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
    }
}
