// What a processor tells the preset manager: whose parameters presets cover and the hooks around a load.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <string>
#include <vector>

namespace morlen::presets
{
struct Preset;

struct PresetManagerConfig
{
    juce::AudioProcessor* processor = nullptr;
    std::string pluginCode;
    std::string productName;
    std::vector<std::string> excludedParameterIds;
    std::function<void()> beforeLoad;
    std::function<void()> afterLoad;
    std::function<bool (const std::string&)> skipParameterOnLoad;
    std::function<void (Preset&)> addExtras;
    std::function<void (const Preset&)> applyExtras;
    std::vector<std::string> presetFolders;

    PresetManagerConfig() = default;
    PresetManagerConfig (PresetManagerConfig&& other) noexcept { *this = std::move (other); }

    // A move leaves the source empty, so a moved-from config can never run a hook twice.
    PresetManagerConfig& operator= (PresetManagerConfig&& other) noexcept
    {
        processor = std::exchange (other.processor, nullptr);
        pluginCode = std::exchange (other.pluginCode, {});
        productName = std::exchange (other.productName, {});
        excludedParameterIds = std::exchange (other.excludedParameterIds, {});
        beforeLoad = std::exchange (other.beforeLoad, nullptr);
        afterLoad = std::exchange (other.afterLoad, nullptr);
        skipParameterOnLoad = std::exchange (other.skipParameterOnLoad, nullptr);
        addExtras = std::exchange (other.addExtras, nullptr);
        applyExtras = std::exchange (other.applyExtras, nullptr);
        presetFolders = std::exchange (other.presetFolders, {});
        return *this;
    }

    PresetManagerConfig (const PresetManagerConfig&) = delete;
    PresetManagerConfig& operator= (const PresetManagerConfig&) = delete;
};
} // namespace morlen::presets
