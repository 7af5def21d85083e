// The editor's controller of user presets: captures and applies parameter values and carries out
// save, load, rename and delete on preset files.
#pragma once

#include "presets/AtomicFileWrite.h"
#include "presets/PresetFormat.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetManagerConfig.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morlen::presets
{
// What the parameter's getValue reports after it is given `value`.
float legaliseNormalisedValue (const juce::RangedAudioParameter& parameter, float value);

class PresetManager
{
public:
    explicit PresetManager (PresetManagerConfig configToUse, juce::Component* ownerComponent = nullptr);
    ~PresetManager();

    PresetLibrary getLibrary() const;
    std::vector<juce::AudioProcessorParameterWithID*> collectParameters() const;
    Preset capturePreset (const std::string& name) const;

    Result savePreset (const juce::String& name, bool overwrite);
    Result loadPreset (const PresetEntry& entry);
    Result renamePreset (const PresetEntry& entry, const juce::String& newName);
    Result deletePreset (const PresetEntry& entry);

    PresetManagerConfig config;
    std::function<void (const juce::String&)> onPresetLoaded;
    std::function<void()> onPresetsChanged;
    juce::Component* owner = nullptr;
    std::vector<PresetEntry> presets;
    juce::String currentPresetName;
    std::vector<juce::Component::SafePointer<juce::Component>> openDialogs;
    std::shared_ptr<bool> alive;

    // The system calls behind saving, renaming and deleting preset files; tests make them fail.
    const FileSystemCalls* fileSystem = &FileSystemCalls::system();

private:
    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace morlen::presets
