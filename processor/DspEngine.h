// The whole signal path of the processor. Placeholder until the engine lands: passes audio through.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

struct EngineSettings
{
};

class DspEngine
{
public:
    std::atomic<bool> resetRequested { false };
    std::atomic<int> latencySamples { 0 };
    std::atomic<bool> latencyChanged { false };
};
