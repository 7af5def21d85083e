// Strict UTF-8 decoding shared by preset names and preset paths.
#pragma once

#include <cstddef>
#include <string_view>

namespace morlen::presets
{
// Decodes the code point that starts at `offset`. Returns its length in bytes (1 to 4), or 0 when the
// bytes there are not valid UTF-8 (stray or overlong forms, surrogates, values above 0x10FFFF).
std::size_t decodeUtf8 (std::string_view text, std::size_t offset, char32_t& codePoint) noexcept;

bool isValidUtf8 (std::string_view text) noexcept;

// Counts code points; only meaningful for valid text.
std::size_t countCodePoints (std::string_view text) noexcept;
} // namespace morlen::presets
