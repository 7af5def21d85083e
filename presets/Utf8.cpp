// Strict UTF-8 decoding shared by preset names and preset paths.
#include "presets/Utf8.h"

namespace morlen::presets
{
std::size_t decodeUtf8 (std::string_view text, std::size_t offset, char32_t& codePoint) noexcept
{
    if (offset >= text.size())
        return 0;

    const auto lead = static_cast<unsigned char> (text[offset]);

    // ASCII bytes decode alone. For other bytes, the lead byte's high bits pick the length, and a
    // continuation byte or an F8 to FF lead falls through to return 0.
    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }

    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;

    if ((lead & 0xe0) == 0xc0)      { length = 2; value = lead & 0x1f; minimum = 0x80; }
    else if ((lead & 0xf0) == 0xe0) { length = 3; value = lead & 0x0f; minimum = 0x800; }
    else if ((lead & 0xf8) == 0xf0) { length = 4; value = lead & 0x07; minimum = 0x10000; }
    else                            return 0;

    // Checked before any continuation byte is read, so a sequence cut off by the end of the text
    // fails instead of reading past it.
    if (length > text.size() - offset)
        return 0;

    for (std::size_t i = 1; i < length; ++i)
    {
        const auto next = static_cast<unsigned char> (text[offset + i]);

        if ((next & 0xc0) != 0x80)
            return 0;

        value = (value << 6) | (next & 0x3f);
    }

    // Example: C0 80 decodes to 0, below the 0x80 minimum, so it is refused. codePoint is written
    // only on success.
    if (value < minimum || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff)
        return 0;

    codePoint = value;
    return length;
}

bool isValidUtf8 (std::string_view text) noexcept
{
    // Empty text counts as valid; the first failed decode makes the whole text invalid.
    for (std::size_t offset = 0; offset < text.size();)
    {
        char32_t codePoint = 0;
        const auto length = decodeUtf8 (text, offset, codePoint);

        if (length == 0)
            return false;

        offset += length;
    }

    return true;
}

std::size_t countCodePoints (std::string_view text) noexcept
{
    std::size_t count = 0;

    // Each byte that is not of the form 10xxxxxx counts as one code point.
    for (const auto c : text)
        if ((static_cast<unsigned char> (c) & 0xc0) != 0x80)
            ++count;

    return count;
}
} // namespace morlen::presets
