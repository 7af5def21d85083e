// Preset display names and the file names derived from them.
#include "presets/PresetNames.h"

#include "presets/PresetFormat.h"
#include "presets/Utf8.h"

#include <string_view>

namespace morlen::presets
{
namespace
{
// Refuses the C0 controls below 0x20, DEL with the C1 range 0x7F to 0x9F, and a fixed set of
// single code points and short ranges above 0x600. A name holding any of them is rejected rather
// than rewritten.
bool isRefusedNameCodePoint (char32_t c) noexcept
{
    return c < 0x20
        || (c >= 0x7f && c <= 0x9f)
        || c == 0x061c || c == 0x200e || c == 0x200f
        || (c >= 0x2028 && c <= 0x202e)
        || (c >= 0x2066 && c <= 0x2069)
        || c == 0xfeff;
}

bool isAllowedInFileName (char32_t c) noexcept
{
    // Code points from 0xA0 up are kept. Below that, only printable ASCII passes, minus the nine
    // characters in the string below, so DEL and the C1 range become '_' in a stem.
    if (c >= 0xa0)
        return true;

    if (c < 32 || c > 126)
        return false;

    return std::string_view ("\"*/:<>?\\|").find (static_cast<char> (c)) == std::string_view::npos;
}

void trimTrailingDotsAndSpaces (std::string& text)
{
    while (! text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
}

bool isReservedDeviceName (const std::string& stem)
{
    // Only the part before the first dot counts, in any ASCII case, so "CON.txt" matches just as
    // "con" does.
    const auto base = toLowerAscii (stem.substr (0, stem.find ('.')));

    if (base == "con" || base == "prn" || base == "aux" || base == "nul")
        return true;

    if (base.compare (0, 3, "com") != 0 && base.compare (0, 3, "lpt") != 0)
        return false;

    const auto tail = std::string_view (base).substr (std::min<std::size_t> (3, base.size()));

    // After a "com" or "lpt" prefix the tail must be one ASCII digit or one of the three byte
    // pairs below: "COM1" matches, while "com", "com10" and "comx" do not.
    if (tail.size() == 1)
        return tail[0] >= '0' && tail[0] <= '9';

    return tail == "\xc2\xb9" || tail == "\xc2\xb2" || tail == "\xc2\xb3";
}
} // namespace

std::string toLowerAscii (std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');

    return text;
}

Result validatePresetName (const std::string& name, std::string& validatedName)
{
    validatedName.clear();

    if (! isValidUtf8 (name))
        return Result::failure (ResultCode::invalidName, "That name is not valid text.");

    const auto first = name.find_first_not_of (' ');

    if (first == std::string::npos)
        return Result::failure (ResultCode::invalidName, "A preset needs a name.");

    // Only ASCII spaces are trimmed. For "  ab " first is 2 and the last non-space is 3, giving
    // the two-byte view "ab"; tabs stay and are refused below.
    const auto trimmed = std::string_view (name).substr (first, name.find_last_not_of (' ') - first + 1);

    for (std::size_t offset = 0; offset < trimmed.size();)
    {
        char32_t codePoint = 0;
        offset += decodeUtf8 (trimmed, offset, codePoint);

        if (isRefusedNameCodePoint (codePoint))
            return Result::failure (ResultCode::invalidName, "Preset names cannot contain control characters.");
    }

    // The count is taken after trimming and in code points, not bytes, so 64 multi-byte characters
    // still pass.
    if (countCodePoints (trimmed) > maxPresetNameCodePoints)
        return Result::failure (ResultCode::invalidName, "Preset names can be up to 64 characters.");

    if (trimmed.find_first_not_of ('.') == std::string_view::npos)
        return Result::failure (ResultCode::invalidName, "Please use letters or numbers in the name.");

    validatedName = std::string (trimmed);
    return Result::success();
}

std::string makeSafeFileStem (const std::string& name)
{
    std::string stem;
    stem.reserve (name.size());

    for (std::size_t offset = 0; offset < name.size();)
    {
        char32_t codePoint = 0;
        const auto length = decodeUtf8 (name, offset, codePoint);

        // An undecodable byte becomes one '_' and the scan moves on by a single byte, so a stray
        // byte never swallows the bytes after it.
        if (length == 0)
        {
            stem += '_';
            ++offset;
            continue;
        }

        if (isAllowedInFileName (codePoint))
            stem.append (name, offset, length);
        else
            stem += '_';

        offset += length;
    }

    if (! stem.empty() && stem.front() == '.')
        stem.front() = '_';

    trimTrailingDotsAndSpaces (stem);

    if (stem.empty())
        stem = "preset";

    if (isReservedDeviceName (stem))
        stem.insert (stem.begin(), '_');

    // Stems of 97 bytes or more are cut to at most 87 bytes, backed off to a UTF-8 lead byte,
    // trimmed again and given "-" plus 8 hex digits from the whole name's checksum. That leaves at
    // most 87 + 1 + 8 = 96 bytes, under the threshold, and names sharing their first 87 bytes
    // differ whenever their checksums do.
    if (stem.size() >= 97)
    {
        std::size_t cut = 87;

        while (cut > 0 && (static_cast<unsigned char> (stem[cut]) & 0xc0) == 0x80)
            --cut;

        stem.resize (cut);
        trimTrailingDotsAndSpaces (stem);
        stem += "-" + toHexFixed (presetChecksum (name) & 0xffffffffu, 8);
    }

    return stem;
}

bool hasPresetExtension (const std::string& fileName)
{
    static constexpr std::size_t extensionLength = 9;

    // ".mlpreset" is 9 bytes, and at least 10 are required, so the bare extension with no stem is
    // refused.
    return fileName.size() >= extensionLength + 1
        && toLowerAscii (fileName.substr (fileName.size() - extensionLength)) == presetExtension;
}
} // namespace morlen::presets
