// Factory programs: the host's program list and applying one over the defaults.
#include "processor/FactoryPresets.h"
#include "processor/PluginProcessor.h"

int KorvaloAudioProcessor::getNumPrograms()
{
    return (int) getFactoryPresets().size();
}

int KorvaloAudioProcessor::getCurrentProgram()
{
    return currentProgram;
}

void KorvaloAudioProcessor::setCurrentProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumPrograms()))
        return;

    currentProgram = index;

    // Every value below is a program value, not a user edit: LINK ALL must not copy it between bands.
    {
        const RestoringCount::Scope restoring (restoringState);

        for (auto* parameter : getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

        for (const auto& [parameterId, plainValue] : getFactoryPresets()[(size_t) index].values)
            setParameterPlainValue (parameterId, plainValue);
    }

    requestEngineReset();
    snapshotBandThresholds();
    setActiveSlotPreset ({ index, {} });
}

const juce::String KorvaloAudioProcessor::getProgramName (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumPrograms()))
        return {};

    return getFactoryPresets()[(size_t) index].name;
}

void KorvaloAudioProcessor::changeProgramName (int, const juce::String&)
{
}
