// The ".mlpreset" text format: the preset record, its writer and its two readers, all pure functions.
#pragma once

#include "presets/PresetResult.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morlen::presets
{
inline constexpr std::size_t maxPresetParams = 4096;
inline constexpr std::size_t maxPresetExtras = 16;
inline constexpr std::size_t maxPresetTextBytes = 1048576;
inline constexpr std::size_t maxExtraValueBytes = 524288;
inline constexpr std::size_t maxParamIdBytes = 128;
inline constexpr std::size_t maxExtraKeyBytes = 64;
inline constexpr std::size_t maxProductCodeBytes = 16;

// 64-bit FNV-1a; the basis is fixed for good because stored files and file-name suffixes depend on it.
inline constexpr std::uint64_t presetChecksumOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t presetChecksumPrime = 0x100000001b3ull;

struct Preset
{
    struct Param
    {
        std::string id;
        float value = 0.0f;
    };

    struct Extra
    {
        std::string key;
        std::string value;
    };

    std::string productCode;
    std::string name;
    std::vector<Param> params;
    std::vector<Extra> extras;

    Preset() = default;
    Preset (Preset&& other) noexcept;
    Preset& operator= (Preset&& other) noexcept;
    Preset (const Preset&) = delete;
    Preset& operator= (const Preset&) = delete;
};

// Empties `text` first and fills it only on success.
Result serializePreset (const Preset& preset, std::string& text);

// Reads lines 1 to 3 from `offset`, advancing it past each line consumed. The outputs may hold
// partial values after a failure.
Result parsePresetHeader (std::string_view text, std::size_t& offset, std::string& productCode, std::string& name);

// Empties `preset` first and moves the parsed preset into it only on success.
Result parsePreset (std::string_view text, std::string_view expectedProductCode, Preset& preset);

std::string toHexFixed (std::uint64_t value, int digits);
bool parseHexDigits (std::string_view digits, std::uint64_t& value) noexcept;
bool isValidExtraKey (std::string_view key) noexcept;
bool isValidProductCode (std::string_view code) noexcept;
bool isValidParamId (std::string_view id) noexcept;
std::string escapeExtraValue (std::string_view value);
bool unescapeExtraValue (std::string_view escaped, std::string& value);
std::uint64_t presetChecksum (std::string_view text) noexcept;
} // namespace morlen::presets
