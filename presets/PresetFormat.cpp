// The ".mlpreset" text format: the preset record, its writer and its two readers, all pure functions.
#include "presets/PresetFormat.h"

#include "presets/PresetNames.h"

#include <cstring>
#include <unordered_set>
#include <utility>

namespace morlen::presets
{
namespace
{
const char* const notAPresetMessage = "This is not a Morlen preset.";
const char* const damagedMessage = "The preset file is damaged.";

Result damagedFile() { return Result::failure (ResultCode::damaged, damagedMessage); }

// Lower-case only, so upper-case hex digits in a file make it damaged rather than being accepted.
bool isHexDigit (char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool isDecimalDigit (char c) noexcept { return c >= '0' && c <= '9'; }

// The next line without its line feed; false when no line feed is left.
bool takeLine (std::string_view text, std::size_t& offset, std::string_view& line) noexcept
{
    // An offset equal to the size is allowed and simply finds no line feed. A final line without a
    // trailing line feed is never returned, so a valid file must end with '\n'.
    if (offset > text.size())
        return false;

    const auto end = text.find ('\n', offset);

    if (end == std::string_view::npos)
        return false;

    line = text.substr (offset, end - offset);
    offset = end + 1;
    return true;
}

bool startsWith (std::string_view text, std::string_view prefix) noexcept
{
    return text.size() >= prefix.size() && text.compare (0, prefix.size(), prefix) == 0;
}

// 1 to 6 decimal digits, leading zeros allowed.
bool parseCount (std::string_view digits, std::uint32_t& value) noexcept
{
    // At most 6 digits keeps the value at 999999 or less, so the uint32 cannot overflow. For
    // example, "000123" gives 123.
    if (digits.empty() || digits.size() > 6)
        return false;

    value = 0;

    for (const auto c : digits)
    {
        if (! isDecimalDigit (c))
            return false;

        value = value * 10 + static_cast<std::uint32_t> (c - '0');
    }

    return true;
}

bool readCountLine (std::string_view text, std::size_t& offset, std::string_view keyword,
                    std::uint32_t limit, std::uint32_t& count) noexcept
{
    std::string_view line;

    // The count is checked against the limit before any caller reserves memory for it.
    return takeLine (text, offset, line)
        && startsWith (line, keyword)
        && parseCount (line.substr (keyword.size()), count)
        && count <= limit;
}

std::uint32_t floatBits (float value) noexcept
{
    std::uint32_t bits = 0;
    // Copies the float's bytes into an integer through memcpy, which reinterprets them without
    // undefined behaviour. Values are stored by their exact bit pattern, so a save and load
    // round-trip is exact.
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

float floatFromBits (std::uint32_t bits) noexcept
{
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

// True when every exponent bit of an IEEE single is set, the pattern shared by infinities and
// NaNs.
bool isInfOrNanBits (std::uint32_t bits) noexcept { return (bits & 0x7f800000u) == 0x7f800000u; }
} // namespace

// Built by delegating to move assignment, which leaves `other` empty.
Preset::Preset (Preset&& other) noexcept { *this = std::move (other); }

Preset& Preset::operator= (Preset&& other) noexcept
{
    // std::exchange empties each field of the source, so a moved-from Preset is left as a blank
    // record.
    productCode = std::exchange (other.productCode, {});
    name = std::exchange (other.name, {});
    params = std::exchange (other.params, {});
    extras = std::exchange (other.extras, {});
    return *this;
}

std::string toHexFixed (std::uint64_t value, int digits)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string text (static_cast<std::size_t> (digits), '0');

    // Fills from the right and stops once the value is used up, leaving the rest as '0'. For
    // example, 255 with 4 digits gives "00ff". A value wider than `digits` keeps only its low
    // digits, because the loop also ends when i passes 0.
    for (int i = digits - 1; i >= 0 && value != 0; --i, value >>= 4)
        text[static_cast<std::size_t> (i)] = hex[value & 0xf];

    return text;
}

bool parseHexDigits (std::string_view digits, std::uint64_t& value) noexcept
{
    // Up to 16 digits fill a uint64 exactly, so the shifts cannot overflow. On failure, `value` is
    // left unchanged.
    if (digits.empty() || digits.size() > 16)
        return false;

    std::uint64_t result = 0;

    for (const auto c : digits)
    {
        if (! isHexDigit (c))
            return false;

        result = (result << 4) | static_cast<std::uint64_t> (isDecimalDigit (c) ? c - '0' : c - 'a' + 10);
    }

    value = result;
    return true;
}

bool isValidProductCode (std::string_view code) noexcept
{
    if (code.empty() || code.size() > maxProductCodeBytes)
        return false;

    for (const auto c : code)
        if (! (c == '-' || c == '_' || isDecimalDigit (c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;

    return true;
}

bool isValidExtraKey (std::string_view key) noexcept
{
    if (key.empty() || key.size() > maxExtraKeyBytes)
        return false;

    for (const auto c : key)
        if (! (c == '-' || c == '.' || c == '_' || isDecimalDigit (c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;

    return true;
}

bool isValidParamId (std::string_view id) noexcept
{
    if (id.empty() || id.size() > maxParamIdBytes)
        return false;

    // Printable ASCII without the space. The space therefore always separates the id from its
    // value on a "p " line.
    for (const auto c : id)
        if (static_cast<unsigned char> (c) < 33 || static_cast<unsigned char> (c) > 126)
            return false;

    return true;
}

std::string escapeExtraValue (std::string_view value)
{
    std::string escaped;
    escaped.reserve (value.size());

    for (const auto c : value)
    {
        const auto byte = static_cast<unsigned char> (c);

        // For example, a tab (byte 9) becomes "\x09" and a backslash becomes "\\". The escaped
        // value never holds a line feed, so it fits on one line.
        if (c == '\\')               escaped += "\\\\";
        else if (c == '\n')          escaped += "\\n";
        else if (c == '\r')          escaped += "\\r";
        else if (byte < 32 || byte == 127) escaped += "\\x" + toHexFixed (byte, 2);
        else                         escaped += c;
    }

    return escaped;
}

bool unescapeExtraValue (std::string_view escaped, std::string& value)
{
    value.clear();

    for (std::size_t i = 0; i < escaped.size(); ++i)
    {
        // Checked before each output byte, so a decoded value larger than maxExtraValueBytes fails
        // however it was escaped.
        if (value.size() >= maxExtraValueBytes)
            return false;

        const auto c = escaped[i];

        if (c != '\\')
        {
            value += c;
            continue;
        }

        // A backslash at the very end has nothing to escape and makes the value damaged.
        if (++i >= escaped.size())
            return false;

        switch (escaped[i])
        {
            case '\\': value += '\\'; break;
            case 'n':  value += '\n'; break;
            case 'r':  value += '\r'; break;
            case 'x':
            {
                std::uint64_t byte = 0;

                // Needs exactly two more characters after the 'x', both lower-case hex. The index
                // then skips past them.
                if (escaped.size() - i - 1 < 2 || ! parseHexDigits (escaped.substr (i + 1, 2), byte))
                    return false;

                value += static_cast<char> (byte);
                i += 2;
                break;
            }
            default:
                return false;
        }
    }

    return true;
}

std::uint64_t presetChecksum (std::string_view text) noexcept
{
    // Each byte is XORed into the hash and the hash is multiplied by the prime, so a change to any
    // byte or to the byte order changes the result.
    auto hash = presetChecksumOffsetBasis;

    for (const auto c : text)
    {
        hash ^= static_cast<unsigned char> (c);
        hash *= presetChecksumPrime;
    }

    return hash;
}

Result serializePreset (const Preset& preset, std::string& text)
{
    // Cleared first, so on any failure the caller gets an empty text, never a partial preset.
    text.clear();

    if (! isValidProductCode (preset.productCode))
        return Result::failure (ResultCode::damaged, "Bad product code.");

    std::string validatedName;
    auto nameResult = validatePresetName (preset.name, validatedName);

    if (! nameResult.wasOk())
        return nameResult;

    // A name that validation would alter is refused instead of being silently changed, so the
    // saved name always equals the one asked for.
    if (validatedName != preset.name)
        return Result::failure (ResultCode::invalidName, "The name must be trimmed before saving.");

    if (preset.params.size() > maxPresetParams || preset.extras.size() > maxPresetExtras)
        return Result::failure (ResultCode::tooLarge, "Too many settings to save.");

    std::string out;
    out.reserve (64 + preset.name.size() + preset.params.size() * 32);
    out += "MORLEN-PRESET 1\n";
    out += "product " + preset.productCode + "\n";
    out += "name " + preset.name + "\n";
    out += "params " + std::to_string (preset.params.size()) + "\n";

    for (const auto& param : preset.params)
    {
        const auto bits = floatBits (param.value);

        if (! isValidParamId (param.id) || isInfOrNanBits (bits))
            return Result::failure (ResultCode::damaged, "A parameter could not be saved: " + param.id);

        out += "p " + param.id + " " + toHexFixed (bits, 8) + "\n";
    }

    out += "extras " + std::to_string (preset.extras.size()) + "\n";

    for (const auto& extra : preset.extras)
    {
        if (! isValidExtraKey (extra.key) || extra.value.size() > maxExtraValueBytes)
            return Result::failure (ResultCode::tooLarge, "An extra could not be saved: " + extra.key);

        out += "x " + extra.key + " " + escapeExtraValue (extra.value) + "\n";
    }

    // The final "end " line is 21 bytes (4 + 16 hex digits + line feed). The margin of 32 makes
    // sure the finished text stays within maxPresetTextBytes, the limit parsePreset enforces.
    if (out.size() + 32 > maxPresetTextBytes)
        return Result::failure (ResultCode::tooLarge, "The preset is too large to save.");

    // The checksum covers every byte before the "end " line. parsePreset hashes exactly that span.
    out += "end " + toHexFixed (presetChecksum (out), 16) + "\n";
    text = std::move (out);
    return Result::success();
}

Result parsePresetHeader (std::string_view text, std::size_t& offset, std::string& productCode, std::string& name)
{
    static constexpr std::string_view magic = "MORLEN-PRESET ";
    std::string_view line;
    std::uint32_t version = 0;

    // A missing or malformed magic line, or version 0, means the file is no preset at all. Only a
    // well-formed higher version is reported as newer.
    if (! takeLine (text, offset, line) || ! startsWith (line, magic)
        || ! parseCount (line.substr (magic.size()), version) || version < 1)
        return Result::failure (ResultCode::damaged, notAPresetMessage);

    if (version > 1)
        return Result::failure (ResultCode::newerVersion, "This preset was saved by a newer version of the plugin.");

    if (! takeLine (text, offset, line) || ! startsWith (line, "product "))
        return damagedFile();

    // 8 is the length of "product ". The rest of the line, spaces included, is the code, which
    // validation then checks.
    productCode = std::string (line.substr (8));

    if (! isValidProductCode (productCode))
        return damagedFile();

    if (! takeLine (text, offset, line) || ! startsWith (line, "name "))
        return damagedFile();

    name = std::string (line.substr (5));
    std::string validatedName;

    // The stored name must already be in the exact form validation produces, just as
    // serializePreset requires on saving.
    if (! validatePresetName (name, validatedName).wasOk() || validatedName != name)
        return damagedFile();

    return Result::success();
}

Result parsePreset (std::string_view text, std::string_view expectedProductCode, Preset& preset)
{
    // The output is reset at once and filled only at the end from `parsed`. Any failure therefore
    // leaves a default Preset.
    preset = Preset();

    if (text.size() > maxPresetTextBytes)
        return Result::failure (ResultCode::tooLarge, "That file is too large to be a preset.");

    // A carriage return anywhere (for example, line endings converted to CRLF) or a NUL byte makes
    // the whole file damaged.
    if (text.find ('\0') != std::string_view::npos || text.find ('\r') != std::string_view::npos)
        return damagedFile();

    Preset parsed;
    std::size_t offset = 0;
    auto header = parsePresetHeader (text, offset, parsed.productCode, parsed.name);

    if (! header.wasOk())
        return header;

    // Checked after the header, so a newer-version file is reported as such even when it belongs
    // to another plugin.
    if (parsed.productCode != expectedProductCode)
        return Result::failure (ResultCode::wrongPlugin, "This preset belongs to a different plugin.");

    std::uint32_t paramCount = 0;

    if (! readCountLine (text, offset, "params ", maxPresetParams, paramCount))
        return damagedFile();

    parsed.params.reserve (paramCount);
    // The views point into `text`, which outlives the set. A parameter id that appears twice makes
    // the file damaged.
    std::unordered_set<std::string_view> seenIds;
    std::string_view line;

    for (std::uint32_t i = 0; i < paramCount; ++i)
    {
        if (! takeLine (text, offset, line) || ! startsWith (line, "p "))
            return damagedFile();

        const auto rest = line.substr (2);
        const auto space = rest.find (' ');

        if (space == std::string_view::npos)
            return damagedFile();

        const auto id = rest.substr (0, space);
        const auto digits = rest.substr (space + 1);
        std::uint64_t bits = 0;

        // Exactly 8 hex digits, one float's bits. Infinities and NaNs are rejected, as on saving.
        if (! isValidParamId (id) || digits.size() != 8 || ! parseHexDigits (digits, bits)
            || isInfOrNanBits (static_cast<std::uint32_t> (bits)) || ! seenIds.insert (id).second)
            return damagedFile();

        parsed.params.push_back ({ std::string (id), floatFromBits (static_cast<std::uint32_t> (bits)) });
    }

    std::uint32_t extraCount = 0;

    if (! readCountLine (text, offset, "extras ", maxPresetExtras, extraCount))
        return damagedFile();

    std::unordered_set<std::string_view> seenKeys;

    for (std::uint32_t i = 0; i < extraCount; ++i)
    {
        if (! takeLine (text, offset, line) || ! startsWith (line, "x "))
            return damagedFile();

        const auto rest = line.substr (2);
        const auto space = rest.find (' ');

        if (space == std::string_view::npos)
            return damagedFile();

        const auto key = rest.substr (0, space);
        std::string value;

        if (! isValidExtraKey (key) || ! unescapeExtraValue (rest.substr (space + 1), value)
            || ! seenKeys.insert (key).second)
            return damagedFile();

        parsed.extras.push_back ({ std::string (key), std::move (value) });
    }

    // Marks where the checksummed part ends: everything before the "end " line.
    const auto checkedBytes = offset;
    std::uint64_t storedChecksum = 0;

    // "end " plus 16 hex digits is 20 characters. Nothing may follow that line, so offset must
    // land on the end of the text.
    if (! takeLine (text, offset, line) || ! startsWith (line, "end ") || line.size() != 20
        || ! parseHexDigits (line.substr (4), storedChecksum) || offset != text.size())
        return damagedFile();

    if (presetChecksum (text.substr (0, checkedBytes)) != storedChecksum)
        return damagedFile();

    // Reached only after every check passed, so the caller sees either a fully checked preset or
    // an empty one.
    preset = std::move (parsed);
    return Result::success();
}
} // namespace morlen::presets
