// Reading a saved state: the blob a session holds, and large well-formed blobs a host may hand over.
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace
{
// Joins piece(0) through piece(count - 1) in order; a count of zero or less gives an empty string.
// For example, two attribute pieces give " unknown0=\"1\" unknown1=\"1\"".
std::string repeated (int count, const std::function<std::string (int)>& piece)
{
    std::string text;

    for (int k = 0; k < count; ++k)
        text += piece (k);

    return text;
}

// Builds a whole state document with three insertion points: rootAttributes goes inside the root
// tag after its fixed attributes, insideLive goes inside PARAMETERS after its one fixed PARAM, and
// insideRoot goes after PARAMETERS and before the two empty slot elements.
std::string stateText (const std::string& rootAttributes, const std::string& insideRoot, const std::string& insideLive)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?> <ATRIUM5_KVO_STATE dspVersion="2" linkAll="0" usingB="0")" + rootAttributes
           + R"(><PARAMETERS><PARAM id="band1_thresh" value="-30"/>)" + insideLive + "</PARAMETERS>" + insideRoot
           + "<SLOT_A/><SLOT_B/></ATRIUM5_KVO_STATE>";
}

// Lays the text out as setStateInformation receives it: a four-byte tag, the text length as an
// int, the text bytes, and a closing zero byte.
juce::MemoryBlock blobOf (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// This is the processor's own save after both slots got random values. Seed 3 makes the blob the
// same on every run, and setActiveSlot (slot == 1) switches to the second slot on the second pass,
// so the two slots differ.
juce::MemoryBlock sessionState()
{
    KorvaloAudioProcessor processor;
    juce::Random random (3);

    for (int slot = 0; slot < 2; ++slot)
    {
        processor.setActiveSlot (slot == 1);

        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());
    }

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

// Adds count attributes whose names the state never uses; rootAttributes10MB passes 700000.
juce::MemoryBlock rootAttributes (int count)
{
    return blobOf (stateText (repeated (count, [] (int k) { return " unknown" + std::to_string (k) + "=\"1\""; }), {}, {}));
}

// Adds 300000 entries for the same parameter id, with values cycling through 1.25 to 19.25 (k % 19
// runs from 0 to 18, plus 1).
juce::MemoryBlock repeatedEntries()
{
    return blobOf (stateText ({}, {}, repeated (300000, [] (int k)
    { return R"(<PARAM id="band2_ratio" value=")" + std::to_string (1 + k % 19) + R"(.25"/>)"; })));
}

// Adds 200000 empty elements of an unknown tag, placed directly under the root.
juce::MemoryBlock unknownChildren()
{
    return blobOf (stateText ({}, repeated (200000, [] (int) { return "<UNKNOWN a=\"1\"/>"; }), {}));
}

// One load per iteration into the same processor; the next save's size is reported.
void loadState (benchmark::State& state, juce::MemoryBlock (*makeBlob)())
{
    // Declared before the processor, so it is destroyed after it.
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    const auto blob = makeBlob();
    KorvaloAudioProcessor processor;

    // The same blob is loaded again on each iteration, each load over the previous one.
    for (auto _ : state)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

    // The size of a save made after loading shows how much of the blob the processor kept.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    state.counters["blobKB"] = (double) blob.getSize() / 1024.0;
    state.counters["nextSaveKB"] = (double) saved.getSize() / 1024.0;
}
} // namespace

BENCHMARK_CAPTURE (loadState, session, sessionState)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadState, rootAttributes80k, [] { return rootAttributes (80000); })->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadState, rootAttributes10MB, [] { return rootAttributes (700000); })->Unit (benchmark::kMillisecond);
// Large blobs run a fixed three iterations to bound the run time.
BENCHMARK_CAPTURE (loadState, repeatedEntries300k, repeatedEntries)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (loadState, unknownChildren200k, unknownChildren)->Unit (benchmark::kMillisecond)->Iterations (3);
