// Factory programs: the host's program list and applying one over the defaults.
#include "processor/FactoryPresets.h"
#include "processor/MessageThread.h"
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

    const auto& program = getFactoryPresets()[(size_t) index];
    const auto name = juce::String::fromUTF8 (program.name != nullptr ? program.name : "");

    // The host may choose a program on a thread of its own, where the undo history and the slots'
    // preset names must not be touched. The lock keeps the program whole against loads.
    const auto onMessageThread = isMessageThread();
    const juce::ScopedLock lock (slotLock);
    const auto before = onMessageThread ? beginLoadStep (name) : getLoadedFrom();

    currentProgram = index;

    {
        // The audio takes the program whole, with its reset request.
        const LoadCount::Scope loading (loadsInProgress);

        // Every value below is a program value, not a user edit: LINK ALL must not copy it between bands.
        {
            const RestoringCount::Scope restoring (restoringState);

            for (auto* parameter : getParameters())
                parameter->setValueNotifyingHost (parameter->getDefaultValue());

            for (const auto& [parameterId, plainValue] : program.values)
                setParameterPlainValue (parameterId, plainValue);
        }

        requestEngineReset();
    }

    snapshotBandThresholds();

    if (onMessageThread)
    {
        setActiveSlotPreset ({ index, {} });
        endLoadStep (before, getLoadedFrom(), name);
        return;
    }

    // Programs before this one that the message thread has not recorded yet make one step with it:
    // UNDO goes back to before the first.
    auto& step = pendingHostChanges.program;

    if (step.has_value())
        step->program = index;
    else
        step = HostProgramStep { before.program, index, {} };

    step->name = name;
    hostChangesUpdate.triggerAsyncUpdate();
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
