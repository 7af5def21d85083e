// LINK ALL propagation and parameter edits by plain value.
#include "processor/PluginProcessor.h"

#include "processor/MessageThread.h"

void KorvaloAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Host automation arrives on the audio thread and state loads on host threads: only edits made on
    // the message thread are linked or recorded.
    if (! isMessageThread())
        return;

    if (! parameterID.startsWith ("band"))
        return;

    const auto underscore = parameterID.indexOfChar ('_');

    if (underscore < 0)
        return;

    const auto bandNumber = parameterID.substring (4, underscore).getIntValue();
    const auto name = parameterID.substring (underscore + 1);

    if (bandNumber < 1 || bandNumber > numBands)
        return;

    const auto band = bandNumber - 1;
    const auto isThreshold = name == bandParamNames[bandThresh];

    // UNDO and REDO put back every band's own value: linking them again would move the others off it.
    if (linkAll.load() && ! restoringState.load() && ! undoManager.isPerformingUndoRedo())
    {
        if (name == bandParamNames[bandOn] || name == bandParamNames[bandSolo] || name == bandParamNames[bandMute])
            return;

        // The edits made here come back through this listener; the count keeps them from spreading again.
        const RestoringCount::Scope linking (restoringState);

        if (isThreshold)
        {
            // Thresholds move together by the same number of decibels, so their offsets are kept.
            const auto delta = newValue - lastBandThresholds[band];

            for (int other = 0; other < numBands; ++other)
                if (other != band)
                    setParameterPlainValue (bandParamId (other, bandParamNames[bandThresh]),
                                            juce::jlimit (-60.0f, 0.0f, lastBandThresholds[other] + delta));

            snapshotBandThresholds();
        }
        else
        {
            const auto suffix = name.toRawUTF8();

            for (int other = 0; other < numBands; ++other)
                if (other != band)
                    setParameterPlainValue (bandParamId (other, suffix), newValue);
        }

        return;
    }

    if (isThreshold)
        lastBandThresholds[band] = newValue;
}

void KorvaloAudioProcessor::setLinkAll (bool shouldLink)
{
    linkAll.exchange (shouldLink);

    // The first linked move is measured from the thresholds as they are now.
    if (shouldLink)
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
