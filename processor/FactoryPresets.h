// The six factory presets: sparse (parameter ID, plain value) lists applied over the defaults.
#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

struct FactoryPreset
{
    const char* name;
    std::vector<std::pair<juce::String, float>> values;
};

// One list for the whole process, shared by the processor's programs and the editor's preset box.
const std::vector<FactoryPreset>& getFactoryPresets();
