// Lets the message thread find a latency change that the audio thread has marked, as a host's
// message loop does between blocks, without assuming how soon it looks.
#pragma once

#include "processor/PluginProcessor.h"

namespace testsupport
{

// Runs the message loop until the processor has taken the engine's latency mark (and so told the
// host of any new latency), or until a limit far beyond the period of its look. False if it has not.
inline bool deliverLatency (KorvaloAudioProcessor& processor, int limitMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    while (processor.engine.latencyChanged.load() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return ! processor.engine.latencyChanged.load();
}

} // namespace testsupport
