// The file-system side of one plug-in's user presets: listing, finding, loading and checking paths.
#pragma once

#include "presets/PresetFormat.h"

#include <filesystem>
#include <string>
#include <vector>

namespace morlen::presets
{
struct PresetEntry
{
    std::string name;
    std::string path;
};

inline constexpr std::size_t maxScanEntriesPerFolder = 2000;
inline constexpr std::size_t maxListedPresets = 1000;
inline constexpr std::size_t presetHeadBytes = 4096;

class PresetLibrary
{
public:
    PresetLibrary (std::string code, std::vector<std::string> folderList);

    // Every preset of this plug-in in all folders, one per name ignoring ASCII case, sorted.
    std::vector<PresetEntry> scan() const;

    // True when a file for that name exists in one of the folders. File names are matched ignoring
    // letter case, as on the file systems presets are shared with, so "bass" finds "Bass.mlpreset"
    // and "äpfel" finds "Äpfel.mlpreset".
    bool findExisting (const std::string& name, PresetEntry& entry) const;

    Result loadFile (const std::string& pathUtf8, Preset& preset) const;

    // True when the path is a regular preset file directly inside one of the folders.
    bool resolvePresetPath (const std::string& pathUtf8, std::filesystem::path& resolved) const;

    // The path in `folder` that a preset file called `fileName` takes: an existing file whose name
    // differs only in letter case, else folder / fileName. False when the name cannot be joined.
    static bool findFileForName (const std::filesystem::path& folder, const std::string& fileName,
                                 std::filesystem::path& result);

    const std::string pluginCode;
    const std::vector<std::string> folders;
};

// The folder for a product's presets below the user's data folder; empty when none is available.
std::vector<std::string> defaultPresetFolders (const std::string& productName);

std::string getEnvironmentUtf8 (const std::string& variableName);

bool readFileHead (const std::filesystem::path& path, std::string& head);

bool comparePresetNames (const PresetEntry& a, const PresetEntry& b);
} // namespace morlen::presets
