// The editor's controller of user presets: captures and applies parameter values and carries out
// save, load, rename and delete on preset files.
#include "presets/PresetManager.h"

#include "presets/AtomicFileWrite.h"
#include "presets/NameCase.h"
#include "presets/PresetNames.h"
#include "presets/PresetPaths.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace morlen::presets
{
namespace
{
namespace fs = std::filesystem;

// The number of single float steps tried in each direction, so valueLandingOn checks at most eight
// neighbours beyond the value itself.
constexpr int maxNeighbourSteps = 4;

Result alreadyExistsResult (const PresetEntry& found)
{
    // The quoted name comes from the entry found, which may be the name in that file's header
    // rather than the name the user typed.
    return Result::failure (ResultCode::alreadyExists, "A preset called \"" + found.name + "\" already exists.");
}

// A refusal that waiting or freeing space cannot cure is named, so that the user knows what to change.
Result writeFailedResult (WriteFailure failure, const std::string& action, const std::string& otherwise)
{
    // WriteFailure::none and WriteFailure::other both fall through to the caller's general
    // message.
    switch (failure)
    {
        case WriteFailure::readOnlyFile:
            return Result::failure (ResultCode::writeFailed, "Could not " + action + " the preset: its file is read-only.");
        case WriteFailure::accessDenied:
            return Result::failure (ResultCode::writeFailed,
                                    "Could not " + action + " the preset: access to the preset file or its folder was denied.");
        case WriteFailure::none:
        case WriteFailure::other:
            break;
    }

    return Result::failure (ResultCode::writeFailed, otherwise);
}

// The value to hand the parameter so that getValue reports exactly `value` afterwards, when a
// neighbour within a few float steps lands on it; otherwise `value` itself.
float valueLandingOn (const juce::RangedAudioParameter& parameter, float value)
{
    // When the value already survives legalising unchanged, it is returned as it is. Otherwise
    // each round moves one representable float up and one down, and the upward neighbour is tried
    // first, so a tie goes to the larger value.
    if (legaliseNormalisedValue (parameter, value) == value)
        return value;

    auto up = value;
    auto down = value;

    for (int step = 0; step < maxNeighbourSteps; ++step)
    {
        // At 1.0 (or 0.0 going down) nexttoward stays put, so the search never leaves the
        // normalised range.
        up = std::nexttoward (up, 1.0L);
        down = std::nexttoward (down, 0.0L);

        if (legaliseNormalisedValue (parameter, up) == value)
            return up;

        if (legaliseNormalisedValue (parameter, down) == value)
            return down;
    }

    // When no neighbour lands on the value, the parameter may still move it to a nearby legal
    // value.
    return value;
}

bool isOnMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    // getInstanceWithoutCreating avoids creating a message manager, so a process without one
    // reports false.
    return messageManager != nullptr && messageManager->isThisTheMessageThread();
}

// Runs afterLoad once beforeLoad has run, whatever happens in between.
struct LoadBracket
{
    // If beforeLoad throws, the constructor does not finish and afterLoad does not run. The
    // reference to config ties the bracket's lifetime to its PresetManager.
    explicit LoadBracket (const PresetManagerConfig& c) : config (c)
    {
        if (config.beforeLoad)
            config.beforeLoad();
    }

    ~LoadBracket()
    {
        if (config.afterLoad)
            config.afterLoad();
    }

    const PresetManagerConfig& config;
};
} // namespace

float legaliseNormalisedValue (const juce::RangedAudioParameter& parameter, float value)
{
    const auto& range = parameter.getNormalisableRange();
    // Clamps, converts to the plain range and snaps, then converts back, giving the normalised
    // value the parameter would hold. For example, with a linear range of 0 to 10 and an interval
    // of 1, 0.33 becomes 3.3, snaps to 3, and returns 0.3.
    const auto plain = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, value)));
    return range.convertTo0to1 (range.snapToLegalValue (plain));
}

PresetManager::PresetManager (PresetManagerConfig configToUse, juce::Component* ownerComponent)
    : config (std::move (configToUse)), owner (ownerComponent), alive (std::make_shared<bool> (true))
{
}

PresetManager::~PresetManager()
{
    *alive = false;

    // A dismissed window lives until the modal manager's next pass, which may come after the owner's
    // look-and-feel is gone: it lets go of that look now.
    for (auto& dialog : openDialogs)
    {
        // getComponent gives null for a dialog that has already been deleted, so those are
        // skipped.
        if (auto* window = dialog.getComponent())
        {
            window->exitModalState (0);
            window->setLookAndFeel (nullptr);
        }
    }
}

PresetLibrary PresetManager::getLibrary() const
{
    // Builds a new library on every call, so configured folders or the default folders are worked
    // out again each time.
    return PresetLibrary (config.pluginCode,
                          config.presetFolders.empty() ? defaultPresetFolders (config.productName) : config.presetFolders);
}

std::vector<juce::AudioProcessorParameterWithID*> PresetManager::collectParameters() const
{
    std::vector<juce::AudioProcessorParameterWithID*> result;

    if (config.processor == nullptr)
        return result;

    const auto* bypass = config.processor->getBypassParameter();

    for (auto* parameter : config.processor->getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);

        // Skipped: parameters without an ID, and the host bypass parameter.
        if (withId == nullptr || parameter == bypass)
            continue;

        const auto id = withId->paramID.toStdString();

        if (! isValidParamId (id)
            || std::find (config.excludedParameterIds.begin(), config.excludedParameterIds.end(), id) != config.excludedParameterIds.end())
            continue;

        // The result keeps the processor's parameter order.
        result.push_back (withId);
    }

    return result;
}

Preset PresetManager::capturePreset (const std::string& name) const
{
    Preset preset;
    preset.productCode = config.pluginCode;
    preset.name = name;

    for (auto* parameter : collectParameters())
        preset.params.push_back ({ parameter->paramID.toStdString(), parameter->getValue() });

    if (config.addExtras)
        config.addExtras (preset);

    return preset;
}

Result PresetManager::savePreset (const juce::String& name, bool overwrite)
{
    const auto library = getLibrary();
    auto preset = capturePreset (name.toStdString());

    std::string validatedName;
    auto nameResult = validatePresetName (preset.name, validatedName);

    if (! nameResult.wasOk())
        return nameResult;

    preset.name = validatedName;
    std::string text;
    // The name is validated and the text serialised before folders are checked, so a bad name is
    // reported ahead of noPresetFolder.
    auto serialised = serializePreset (preset, text);

    if (! serialised.wasOk())
        return serialised;

    if (library.folders.empty())
        return Result::failure (ResultCode::noPresetFolder, "Could not find a place to keep presets.");

    PresetEntry existing;

    // Without overwrite, a file for this name in any folder, matched ignoring case, blocks the
    // save.
    if (! overwrite && library.findExisting (validatedName, existing))
        return alreadyExistsResult (existing);

    const auto fileName = makeSafeFileStem (validatedName) + presetExtension;
    bool written = false;
    auto firstFailure = WriteFailure::other;

    for (const auto& folderText : library.folders)
    {
        fs::path folder, target;

        // findFileForName reuses an existing file whose name differs only in case, so a
        // case-sensitive file system does not gain a second file.
        if (! utf8ToPath (folderText, folder) || ! PresetLibrary::findFileForName (folder, fileName, target))
            continue;

        auto failure = WriteFailure::none;

        if (writeFileAtomically (pathToUtf8 (target), text, *fileSystem, failure))
        {
            written = true;
            break;
        }

        // Keeps the first failure that is not WriteFailure::other, so a named cause from a later
        // folder can still replace a general one. If no folder could be tried, the general message
        // is used.
        if (firstFailure == WriteFailure::other)
            firstFailure = failure;
    }

    if (! written)
        return writeFailedResult (firstFailure, "write", "Could not write the preset. Check the presets folder and free space.");

    currentPresetName = juce::String::fromUTF8 (validatedName.c_str());

    if (onPresetsChanged)
        onPresetsChanged();

    return Result::success();
}

Result PresetManager::loadPreset (const PresetEntry& entry)
{
    Preset preset;
    // The file is read and checked before the thread test, so errors in the file are reported
    // first.
    auto loaded = getLibrary().loadFile (entry.path, preset);

    if (! loaded.wasOk())
        return loaded;

    if (preset.productCode != config.pluginCode)
        return Result::failure (ResultCode::wrongPlugin, "This preset belongs to a different plugin.");

    if (! isOnMessageThread())
        return Result::failure (ResultCode::notOnMessageThread, "Presets must be loaded from the plugin window.");

    std::unordered_map<std::string_view, float> storedValues;

    // The keys are views into preset.params, which lives longer than the map. With duplicate IDs,
    // emplace keeps the first value.
    for (const auto& param : preset.params)
        storedValues.emplace (param.id, param.value);

    {
        const LoadBracket bracket (config);

        for (auto* parameter : collectParameters())
        {
            const auto id = parameter->paramID.toStdString();

            if (config.skipParameterOnLoad && config.skipParameterOnLoad (id))
                continue;

            const auto stored = storedValues.find (id);
            auto value = stored != storedValues.end() ? stored->second : parameter->getDefaultValue();
            // Values are clamped to 0 to 1 before the landing search, so out-of-range values
            // stored in the file cannot reach the parameter.
            value = juce::jlimit (0.0f, 1.0f, value);

            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                value = valueLandingOn (*ranged, value);

            parameter->setValueNotifyingHost (value);
        }

        if (config.applyExtras)
            config.applyExtras (preset);
    }

    // afterLoad has already run when the bracket's scope closed, before the name is set and
    // onPresetLoaded is called.
    currentPresetName = juce::String::fromUTF8 (preset.name.c_str());

    if (onPresetLoaded)
        onPresetLoaded (currentPresetName);

    return Result::success();
}

Result PresetManager::renamePreset (const PresetEntry& entry, const juce::String& newName)
{
    const auto library = getLibrary();
    Preset preset;
    // Loading first confirms that the file is one of this plugin's presets and parses it, so the
    // rewrite carries every stored value and extra.
    auto loaded = library.loadFile (entry.path, preset);

    if (! loaded.wasOk())
        return loaded;

    std::string validatedName;
    auto nameResult = validatePresetName (newName.toStdString(), validatedName);

    if (! nameResult.wasOk())
        return nameResult;

    fs::path oldPath;

    if (! library.resolvePresetPath (entry.path, oldPath))
        return Result::failure (ResultCode::notInLibrary, "That is not one of this plugin's presets.");

    // A read-only preset is one to keep as it is: not even its name changes.
    if (isReadOnlyFile (oldPath))
        return writeFailedResult (WriteFailure::readOnlyFile, "rename", "Could not rename the preset.");

    const auto newFileName = makeSafeFileStem (validatedName) + presetExtension;
    // Compares ignoring case, so renaming "bass" to "Bass" keeps the same file. It also skips the
    // duplicate check, which would otherwise find the preset itself.
    const auto keepsFile = equalIgnoringCase (newFileName, pathToUtf8 (oldPath.filename()));

    if (! keepsFile)
    {
        PresetEntry existing;

        if (library.findExisting (validatedName, existing))
            return alreadyExistsResult (existing);
    }

    preset.name = validatedName;
    std::string text;
    auto serialised = serializePreset (preset, text);

    if (! serialised.wasOk())
        return serialised;

    // A change of letter case alone rewrites the same file, so a case-sensitive file system does
    // not end up with two files for one preset.
    fs::path newPath = oldPath;

    // The new file goes in the same folder as the old one.
    if (! keepsFile && ! appendUtf8ToPath (oldPath.parent_path(), newFileName, newPath))
        return Result::failure (ResultCode::invalidName, "That name cannot be used as a file name.");

    if (auto failure = WriteFailure::none; ! writeFileAtomically (pathToUtf8 (newPath), text, *fileSystem, failure, oldPath))
        return writeFailedResult (failure, "rename", "Could not rename the preset.");

    // The preset is safe under its new name now; an old file that stays behind only lists twice.
    if (! keepsFile)
        removeFile (oldPath, *fileSystem);

    const auto oldName = juce::String::fromUTF8 (entry.name.c_str());

    // The match uses the name the caller passed in entry, not the name read from the file.
    if (currentPresetName.isNotEmpty() && currentPresetName == oldName)
        currentPresetName = juce::String::fromUTF8 (validatedName.c_str());

    if (onPresetsChanged)
        onPresetsChanged();

    return Result::success();
}

Result PresetManager::deletePreset (const PresetEntry& entry)
{
    fs::path path;

    // Only the path is checked. The file is not read before it is removed.
    if (! getLibrary().resolvePresetPath (entry.path, path))
        return Result::failure (ResultCode::notInLibrary, "That is not one of this plugin's presets.");

    if (auto failure = WriteFailure::none; ! removeFile (path, *fileSystem, failure))
        return writeFailedResult (failure, "delete", "Could not delete the preset.");

    if (currentPresetName.isNotEmpty() && currentPresetName == juce::String::fromUTF8 (entry.name.c_str()))
        currentPresetName.clear();

    if (onPresetsChanged)
        onPresetsChanged();

    return Result::success();
}
} // namespace morlen::presets
