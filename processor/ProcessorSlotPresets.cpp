// What the A/B slots were loaded from: the names the preset box shows for the active slot.
#include "processor/PluginProcessor.h"

KorvaloAudioProcessor::SlotPreset KorvaloAudioProcessor::getActiveSlotPreset() const
{
    const juce::ScopedLock lock (slotLock);
    return slotPresets[usingB.load() ? 1 : 0];
}

void KorvaloAudioProcessor::setActiveSlotUserPreset (const juce::String& name)
{
    setActiveSlotPreset ({ -1, name });
}

void KorvaloAudioProcessor::setActiveSlotPreset (SlotPreset preset)
{
    {
        const juce::ScopedLock lock (slotLock);
        slotPresets[usingB.load() ? 1 : 0] = std::move (preset);
    }

    ++slotPresetChanges;
}

void KorvaloAudioProcessor::forgetSlotPresets()
{
    {
        const juce::ScopedLock lock (slotLock);

        for (auto& preset : slotPresets)
            preset = {};
    }

    ++slotPresetChanges;
}
