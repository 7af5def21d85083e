// Helpers shared by the state, slot, program and LINK ALL tests.
#pragma once

#include "processor/PluginProcessor.h"

#include <optional>
#include <ostream>
#include <utility>
#include <vector>

// What the active slot was loaded from and the program, readable in a failure.
inline void PrintTo (const KorvaloAudioProcessor::LoadedFrom& loadedFrom, std::ostream* out)
{
    *out << "{ slot program " << loadedFrom.slotPreset.program << ", user preset \"" << loadedFrom.slotPreset.userPreset
         << "\", current program " << loadedFrom.program << " }";
}

namespace statetest
{
juce::MemoryBlock saveState (KorvaloAudioProcessor& processor);
void loadState (KorvaloAudioProcessor& processor, const juce::MemoryBlock& blob);

// A blob laid out by hand: magic, length field (the text's size unless given), text, zero byte.
juce::MemoryBlock blobFromText (const juce::String& xmlText, std::optional<int> lengthField = {});
juce::MemoryBlock blobFromBytes (const void* bytes, size_t size, int lengthField);
juce::MemoryBlock blobFromTree (const juce::ValueTree& root);

// The XML text inside a blob written by the processor.
juce::String xmlTextOf (const juce::MemoryBlock& blob);

// A "PARAMETERS" tree (or another type) with one "PARAM" child per pair; a void value writes no "value".
juce::ValueTree paramTree (std::vector<std::pair<juce::String, juce::var>> params, const juce::Identifier& type = "PARAMETERS");

float plain (KorvaloAudioProcessor& processor, const juce::String& id);
float defaultPlain (KorvaloAudioProcessor& processor, const juce::String& id);
std::vector<float> allPlainValues (KorvaloAudioProcessor& processor);
std::vector<float> thresholds (KorvaloAudioProcessor& processor);
std::vector<float> lastThresholds (KorvaloAudioProcessor& processor);

// Runs the message loop until the slots' preset names have changed since the given count, as the
// editor sees it, or until a limit far beyond a message loop's delay. False if they have not.
bool waitForSlotPresetChange (KorvaloAudioProcessor& processor, int sinceChanges, int limitMs = 10000);

// Sets every parameter to a random legal value.
void scramble (KorvaloAudioProcessor& processor, juce::Random& random);

// Everything a load may change, to tell "unchanged" apart.
struct Snapshot
{
    std::vector<float> values;
    bool linkAll = false, usingB = false;
    int dspVersion = 0;
    juce::String slotA, slotB;

    bool operator== (const Snapshot& other) const;
};

Snapshot takeSnapshot (KorvaloAudioProcessor& processor);
} // namespace statetest
