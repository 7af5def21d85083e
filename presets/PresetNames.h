// Preset display names and the file names derived from them.
#pragma once

#include "presets/PresetResult.h"

#include <cstddef>
#include <string>

namespace morlen::presets
{
inline constexpr const char* presetExtension = ".mlpreset";
inline constexpr std::size_t maxPresetNameCodePoints = 64;

// Empties `validatedName` first; on success it holds the trimmed name.
Result validatePresetName (const std::string& name, std::string& validatedName);

// A file-name stem that every common file system accepts; never empty. Expects a validated name.
std::string makeSafeFileStem (const std::string& name);

// True for a file name (without folder) of at least 10 bytes ending in ".mlpreset" in any ASCII case.
bool hasPresetExtension (const std::string& fileName);

// ASCII A to Z turned to lower case; every other byte kept.
std::string toLowerAscii (std::string text);
} // namespace morlen::presets
