// The ".mlpreset" writer and readers: exact bytes, bit-exact round trips and hostile texts.
#include "presets/PresetFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace morlen::presets;

namespace
{
// memcpy reads the float's bit pattern directly, so tests can tell -0.0 from 0.0 and check exact
// values where == cannot.
std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

// Inverse of bitsOf, used to build a float from an exact pattern such as the smallest subnormal.
float floatWithBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

// Product code "Kvo1" matches the code every parse in these tests expects, so made presets parse
// as this plugin's own.
Preset makePreset (std::string name, std::vector<Preset::Param> params, std::vector<Preset::Extra> extras = {})
{
    Preset preset;
    preset.productCode = "Kvo1";
    preset.name = std::move (name);
    preset.params = std::move (params);
    preset.extras = std::move (extras);
    return preset;
}

// Appends a correct "end" line, so a test can change the body and still pass the checksum.
std::string seal (const std::string& body)
{
    // The checksum covers exactly body and is written as 16 lower-case hex digits, so a test can
    // edit body before sealing and still get an end line that checks out.
    return body + "end " + toHexFixed (presetChecksum (body), 16) + "\n";
}

// The three header lines: magic with version, product code and name, each ended by a line feed.
const std::string header = "MORLEN-PRESET 1\nproduct Kvo1\nname Warm Bus\n";
// Body without its end line; 3f000000 and 3e800000 are the bit patterns of 0.5f and 0.25f, as the
// exact-bytes test below shows.
const std::string warmBusBody = header + "params 2\np outputTrim 3f000000\np mix 3e800000\nextras 0\n";

// Serializes, parses back, compares IDs, value bits and extras in order, then serializes the
// parsed preset again.
void expectRoundTrip (const Preset& original)
{
    std::string text;
    ASSERT_EQ (serializePreset (original, text).code, ResultCode::ok);

    Preset parsed;
    const auto result = parsePreset (text, "Kvo1", parsed);
    ASSERT_EQ (result.code, ResultCode::ok) << result.message;
    // A successful parse leaves the message empty.
    EXPECT_TRUE (result.message.empty());

    EXPECT_EQ (parsed.productCode, original.productCode);
    EXPECT_EQ (parsed.name, original.name);
    ASSERT_EQ (parsed.params.size(), original.params.size());

    for (std::size_t i = 0; i < parsed.params.size(); ++i)
    {
        EXPECT_EQ (parsed.params[i].id, original.params[i].id);
        // Compared by bits, so 0.0 and -0.0, or two different NaN-free patterns that compare
        // equal, still count as different.
        EXPECT_EQ (bitsOf (parsed.params[i].value), bitsOf (original.params[i].value)) << parsed.params[i].id;
    }

    ASSERT_EQ (parsed.extras.size(), original.extras.size());

    for (std::size_t i = 0; i < parsed.extras.size(); ++i)
    {
        EXPECT_EQ (parsed.extras[i].key, original.extras[i].key);
        EXPECT_EQ (parsed.extras[i].value, original.extras[i].value);
    }

    // Writing the parsed preset again gives the same bytes.
    std::string again;
    ASSERT_EQ (serializePreset (parsed, again).code, ResultCode::ok);
    // Writing is deterministic: the same preset gives the same bytes.
    EXPECT_EQ (again, text);
}
} // namespace

TEST (PresetChecksum, IsFnv1aWithTheFixedBasisAndPrime)
{
    EXPECT_EQ (presetChecksumOffsetBasis, 0xcbf29ce484222325ull);
    EXPECT_EQ (presetChecksumPrime, 0x100000001b3ull);
    // With no input bytes the hash is its offset basis unchanged.
    EXPECT_EQ (presetChecksum (""), 0xcbf29ce484222325ull);
    EXPECT_EQ (presetChecksum ("a"), 0xaf63dc4c8601ec8cull);
}

TEST (PresetFormat, WarmBusIsWrittenAsExactlyEightLines)
{
    // The output is replaced, not appended to: "left over" must be gone.
    std::string text = "left over";
    ASSERT_EQ (serializePreset (makePreset ("Warm Bus", { { "outputTrim", 0.5f }, { "mix", 0.25f } }), text).code, ResultCode::ok);

    // Parameters keep their given order, and each value is its float bits as eight lower-case hex
    // digits.
    EXPECT_EQ (text,
               "MORLEN-PRESET 1\n"
               "product Kvo1\n"
               "name Warm Bus\n"
               "params 2\n"
               "p outputTrim 3f000000\n"
               "p mix 3e800000\n"
               "extras 0\n"
               "end 137e596ee8bef750\n");
}

TEST (PresetFormat, RoundTripsBitForBit)
{
    // A preset with no params and no extras still round-trips.
    expectRoundTrip (makePreset ("Empty", {}));

    expectRoundTrip (makePreset ("Odd values",
                                 { { "zero", 0.0f },
                                   { "negZero", -0.0f },
                                   { "subnormal", floatWithBits (0x00000001) },
                                   { "third", 1.0f / 3.0f },
                                   { "huge", std::numeric_limits<float>::max() },
                                   { "negative", -2.5f },
                                   { "band1_thresh", 0.123456789f },
                                   { "~!#{}", 1.0f } }));

    std::string everyByte;
    // Every byte value from 0 to 255, NUL and line feed included, must survive escaping and
    // unescaping as an extra value.
    for (int b = 0; b < 256; ++b)
        everyByte += static_cast<char> (b);

    expectRoundTrip (makePreset ("Extras é 鍵",
                                 { { "mix", 0.75f } },
                                 { { "every-byte", everyByte }, { "empty", "" }, { "spaces", "  a b  " }, { "A.b_c-9", "\\n" } }));

    std::string text;
    ASSERT_EQ (serializePreset (makePreset ("Z", { { "negZero", -0.0f } }), text).code, ResultCode::ok);
    // Negative zero keeps its sign bit in the written text.
    EXPECT_NE (text.find ("p negZero 80000000\n"), std::string::npos);
}

TEST (PresetFormat, EscapesExtraValuesByteForByte)
{
    std::string text;
    ASSERT_EQ (serializePreset (makePreset ("E", {}, { { "k", "\\\n\r\t\x7f\xc3\xa9 x" } }), text).code, ResultCode::ok);
    // Backslash, line feed and carriage return get short escapes, tab and DEL become \x with two
    // lower-case digits, while bytes from 0x80 up and spaces are written as they are.
    EXPECT_NE (text.find ("x k \\\\\\n\\r\\x09\\x7f\xc3\xa9 x\n"), std::string::npos);

    std::string value;
    // A raw tab is accepted when reading, and \x can give any byte, NUL included.
    EXPECT_TRUE (unescapeExtraValue ("a\tb\\x00\\xff", value));
    EXPECT_EQ (value, std::string ("a\tb\0\xff", 5));

    // Refused: a lone or trailing backslash, an unknown escape, \x with fewer than two digits or a
    // non-hex digit, upper-case hex digits and an upper-case X.
    for (const auto* bad : { "\\", "a\\", "\\q", "\\x", "\\x4", "\\x4G", "\\x4F", "\\X41" })
        EXPECT_FALSE (unescapeExtraValue (bad, value)) << bad;

    // The limit is on the decoded length: 524288 bytes pass, one more fails, even when that byte
    // comes from an escape.
    EXPECT_TRUE (unescapeExtraValue (std::string (524288, 'a'), value));
    EXPECT_FALSE (unescapeExtraValue (std::string (524289, 'a'), value));
    EXPECT_FALSE (unescapeExtraValue (std::string (524288, 'a') + "\\n", value));
}

TEST (PresetFormat, HexHelpers)
{
    // Output is zero-padded to the given width, in lower case.
    EXPECT_EQ (toHexFixed (0xabc, 8), "00000abc");
    EXPECT_EQ (toHexFixed (0x123456789abcdef0ull, 16), "123456789abcdef0");

    std::uint64_t value = 0;
    EXPECT_TRUE (parseHexDigits ("ffffffffffffffff", value));
    EXPECT_EQ (value, ~0ull);

    // Refused: empty input, upper-case digits, a 0x prefix, more than 16 digits and non-hex
    // characters.
    for (const auto* bad : { "", "F", "0x1", "12345678901234567", "g" })
        EXPECT_FALSE (parseHexDigits (bad, value)) << bad;
}

TEST (PresetFormat, WriterRefusesWhatCannotBeStored)
{
    struct Case
    {
        const char* what;
        Preset preset;
        ResultCode code;
        std::string message;
    };

    // Builds an otherwise valid preset so only the product code is wrong.
    auto withCode = [] (std::string code)
    {
        auto preset = makePreset ("P", {});
        preset.productCode = std::move (code);
        return preset;
    };

    // One over the 4096 parameters that the end of this test shows accepted.
    std::vector<Preset::Param> tooManyParams (4097, { "p", 0.5f });
    std::vector<Preset::Extra> tooManyExtras (17, { "k", "" });
    // Each value sits at the 524288-byte limit for one extra, but together they push the text past
    // 1 MiB.
    std::vector<Preset::Extra> twoBigExtras { { "a", std::string (524288, 'a') }, { "b", std::string (524288, 'b') } };

    std::vector<Case> cases;
    cases.push_back ({ "empty code", withCode (""), ResultCode::damaged, "Bad product code." });
    cases.push_back ({ "code with space", withCode ("Kv 1"), ResultCode::damaged, "Bad product code." });
    cases.push_back ({ "17-byte code", withCode (std::string (17, 'K')), ResultCode::damaged, "Bad product code." });
    cases.push_back ({ "untrimmed name", makePreset (" P", {}), ResultCode::invalidName, "The name must be trimmed before saving." });
    cases.push_back ({ "control character", makePreset ("P\x01", {}), ResultCode::invalidName, "Preset names cannot contain control characters." });
    cases.push_back ({ "4097 params", makePreset ("P", tooManyParams), ResultCode::tooLarge, "Too many settings to save." });
    cases.push_back ({ "17 extras", makePreset ("P", {}, tooManyExtras), ResultCode::tooLarge, "Too many settings to save." });
    cases.push_back ({ "ID with space", makePreset ("P", { { "a b", 0.0f } }), ResultCode::damaged, "A parameter could not be saved: a b" });
    cases.push_back ({ "129-byte ID", makePreset ("P", { { std::string (129, 'i'), 0.0f } }), ResultCode::damaged,
                       "A parameter could not be saved: " + std::string (129, 'i') });
    cases.push_back ({ "NaN", makePreset ("P", { { "n", std::numeric_limits<float>::quiet_NaN() } }), ResultCode::damaged, "A parameter could not be saved: n" });
    cases.push_back ({ "infinity", makePreset ("P", { { "i", -std::numeric_limits<float>::infinity() } }), ResultCode::damaged, "A parameter could not be saved: i" });
    // A bad extra key gives tooLarge, not damaged as a bad parameter ID does.
    cases.push_back ({ "bad extra key", makePreset ("P", {}, { { "a b", "" } }), ResultCode::tooLarge, "An extra could not be saved: a b" });
    cases.push_back ({ "huge extra", makePreset ("P", {}, { { "big", std::string (524289, 'x') } }), ResultCode::tooLarge, "An extra could not be saved: big" });
    cases.push_back ({ "over 1 MiB", makePreset ("P", {}, twoBigExtras), ResultCode::tooLarge, "The preset is too large to save." });

    for (const auto& c : cases)
    {
        std::string text = "left over";
        const auto result = serializePreset (c.preset, text);
        EXPECT_EQ (result.code, c.code) << c.what;
        EXPECT_EQ (result.message, c.message) << c.what;
        // On every refusal the output string is left empty.
        EXPECT_TRUE (text.empty()) << c.what;
    }

    std::string text;
    // 4096 params and a 128-byte ID are accepted, one more of either is not.
    EXPECT_EQ (serializePreset (makePreset ("P", std::vector<Preset::Param> (4096, { "p", 0.5f })), text).code, ResultCode::ok);
    EXPECT_EQ (serializePreset (makePreset ("P", { { std::string (128, 'i'), 0.0f } }), text).code, ResultCode::ok);
}

TEST (PresetFormat, HostileTextsAreRefusedWithExactResults)
{
    const std::string notPreset = "This is not a Morlen preset.";
    const std::string damaged = "The preset file is damaged.";
    const std::string newer = "This preset was saved by a newer version of the plugin.";
    const std::string valid = seal (warmBusBody);
    // tail is the body after the header, reused so a case can vary only the first lines.
    const auto tail = warmBusBody.substr (header.size());

    // Each wrapper fills in the section not under test with an empty valid one and seals the
    // result, so only the given lines can be wrong.
    auto withParams = [&] (const std::string& lines) { return seal (header + lines + "extras 0\n"); };
    auto withExtras = [&] (const std::string& lines) { return seal (header + "params 0\n" + lines); };

    std::string flipped = valid;
    // One flipped bit in the sealed text; the parse must refuse it as damaged.
    flipped[30] ^= 0x01;

    std::string upperChecksum = valid;
    // Upper-cases the 16 checksum digits, from 17 bytes before the end up to the final line feed;
    // only lower-case digits are accepted.
    for (auto i = upperChecksum.size() - 17; i < upperChecksum.size() - 1; ++i)
        upperChecksum[i] = static_cast<char> (std::toupper (static_cast<unsigned char> (upperChecksum[i])));

    std::string wrongChecksum = valid;
    // Replaces the last checksum digit with a different digit.
    wrongChecksum[wrongChecksum.size() - 2] = wrongChecksum[wrongChecksum.size() - 2] == '0' ? '1' : '0';

    std::string crlf;
    // Every line feed becomes CR LF, which the parser refuses as damaged rather than tolerating.
    for (const auto c : valid)
        crlf += c == '\n' ? std::string ("\r\n") : std::string (1, c);

    struct Case
    {
        const char* what;
        std::string text;
        ResultCode code;
        std::string message;
    };

    // The table pins down: up to six version digits with leading zeros are read, seven are not;
    // version 0 and a byte-order mark are not presets; product codes compare case-sensitively;
    // out-of-range values and unknown IDs still load; counts must match the lines; 1 MiB of noise
    // fails on the magic while one byte more is refused for size.
    const std::vector<Case> cases {
        { "empty", "", ResultCode::damaged, notPreset },
        { "wrong magic", seal ("MORLEN-PRESETS 1\nproduct Kvo1\nname Warm Bus\n" + tail), ResultCode::damaged, notPreset },
        { "lower-case magic", seal ("morlen-preset 1\nproduct Kvo1\nname Warm Bus\n" + tail), ResultCode::damaged, notPreset },
        { "version 0", seal ("MORLEN-PRESET 0\nproduct Kvo1\nname Warm Bus\n" + tail), ResultCode::damaged, notPreset },
        { "seven-digit version", seal ("MORLEN-PRESET 0000001\nproduct Kvo1\nname Warm Bus\n" + tail), ResultCode::damaged, notPreset },
        { "first line without line feed", "MORLEN-PRESET 1", ResultCode::damaged, notPreset },
        { "byte-order mark", "\xef\xbb\xbf" + valid, ResultCode::damaged, notPreset },
        { "version 2", seal ("MORLEN-PRESET 2\nproduct Kvo1\nname Warm Bus\n" + tail), ResultCode::newerVersion, newer },
        { "version 000002", seal ("MORLEN-PRESET 000002\nproduct Kvo1\nname Warm Bus\n" + tail), ResultCode::newerVersion, newer },
        { "version 000001", seal ("MORLEN-PRESET 000001\nproduct Kvo1\nname Warm Bus\n" + tail), ResultCode::ok, "" },
        { "other product", seal ("MORLEN-PRESET 1\nproduct Abc2\nname Warm Bus\n" + tail), ResultCode::wrongPlugin, "This preset belongs to a different plugin." },
        { "product of other case", seal ("MORLEN-PRESET 1\nproduct kvo1\nname Warm Bus\n" + tail), ResultCode::wrongPlugin, "This preset belongs to a different plugin." },
        { "bad product code", seal ("MORLEN-PRESET 1\nproduct Kv/1\nname Warm Bus\n" + tail), ResultCode::damaged, damaged },
        { "CRLF line ends", crlf, ResultCode::damaged, damaged },
        { "NUL byte", seal (header + "params 0\nextras 1\nx k a\\x00b\n").insert (50, 1, '\0'), ResultCode::damaged, damaged },
        { "flipped byte", flipped, ResultCode::damaged, damaged },
        { "wrong checksum", wrongChecksum, ResultCode::damaged, damaged },
        { "upper-case checksum", upperChecksum, ResultCode::damaged, damaged },
        { "short checksum", warmBusBody + "end 137e596ee8bef75\n", ResultCode::damaged, damaged },
        { "blank line after end", valid + "\n", ResultCode::damaged, damaged },
        { "no line feed after end", valid.substr (0, valid.size() - 1), ResultCode::damaged, damaged },
        { "missing end line", warmBusBody, ResultCode::damaged, damaged },
        { "upper-case bits", withParams ("params 1\np mix 3E800000\n"), ResultCode::damaged, damaged },
        { "seven hex digits", withParams ("params 1\np mix 3e80000\n"), ResultCode::damaged, damaged },
        { "NaN", withParams ("params 1\np mix 7fc00000\n"), ResultCode::damaged, damaged },
        { "infinity", withParams ("params 1\np mix 7f800000\n"), ResultCode::damaged, damaged },
        { "negative infinity", withParams ("params 1\np mix ff800000\n"), ResultCode::damaged, damaged },
        { "out of range value", withParams ("params 2\np mix 40000000\np trim bf800000\n"), ResultCode::ok, "" },
        { "unknown ID", withParams ("params 1\np noSuchParameter 3f000000\n"), ResultCode::ok, "" },
        { "duplicate ID", withParams ("params 2\np mix 3f000000\np mix 3e800000\n"), ResultCode::damaged, damaged },
        { "more params than lines", withParams ("params 3\np a 3f000000\np b 3e800000\n"), ResultCode::damaged, damaged },
        { "fewer params than lines", withParams ("params 1\np a 3f000000\np b 3e800000\n"), ResultCode::damaged, damaged },
        { "4097 params", withParams ("params 4097\n"), ResultCode::damaged, damaged },
        { "huge count", withParams ("params 999999\n"), ResultCode::damaged, damaged },
        { "seven-digit count", withParams ("params 0000001\np a 3f000000\n"), ResultCode::damaged, damaged },
        { "leading zeros in count", withParams ("params 000001\np a 3f000000\n"), ResultCode::ok, "" },
        { "129-byte ID", withParams ("params 1\np " + std::string (129, 'i') + " 3f000000\n"), ResultCode::damaged, damaged },
        { "128-byte ID", withParams ("params 1\np " + std::string (128, 'i') + " 3f000000\n"), ResultCode::ok, "" },
        { "ID with control byte", withParams ("params 1\np a\x7f 3f000000\n"), ResultCode::damaged, damaged },
        { "param line without value", withParams ("params 1\np mix\n"), ResultCode::damaged, damaged },
        { "two spaces in param line", withParams ("params 1\np mix  3f000000\n"), ResultCode::damaged, damaged },
        { "17 extras", withExtras ("extras 17\n"), ResultCode::damaged, damaged },
        { "duplicate extra key", withExtras ("extras 2\nx k a\nx k b\n"), ResultCode::damaged, damaged },
        { "bad extra key", withExtras ("extras 1\nx k/ a\n"), ResultCode::damaged, damaged },
        { "bad escape", withExtras ("extras 1\nx k a\\q\n"), ResultCode::damaged, damaged },
        { "extra without space", withExtras ("extras 1\nx k\n"), ResultCode::damaged, damaged },
        { "extra too long", withExtras ("extras 1\nx k " + std::string (524289, 'a') + "\n"), ResultCode::damaged, damaged },
        { "missing extras line", seal (header + "params 0\n"), ResultCode::damaged, damaged },
        { "65-code-point name", seal ("MORLEN-PRESET 1\nproduct Kvo1\nname " + std::string (65, 'n') + "\nparams 0\nextras 0\n"), ResultCode::damaged, damaged },
        { "name with outer space", seal ("MORLEN-PRESET 1\nproduct Kvo1\nname Warm \nparams 0\nextras 0\n"), ResultCode::damaged, damaged },
        { "empty name", seal ("MORLEN-PRESET 1\nproduct Kvo1\nname \nparams 0\nextras 0\n"), ResultCode::damaged, damaged },
        { "invalid UTF-8 name", seal ("MORLEN-PRESET 1\nproduct Kvo1\nname W\xc0\x80rm\nparams 0\nextras 0\n"), ResultCode::damaged, damaged },
        { "surrogate in name", seal ("MORLEN-PRESET 1\nproduct Kvo1\nname \xed\xa0\x80\nparams 0\nextras 0\n"), ResultCode::damaged, damaged },
        { "1 MiB of noise", std::string (1048576, 'a'), ResultCode::damaged, notPreset },
        { "over 1 MiB", std::string (1048577, 'a'), ResultCode::tooLarge, "That file is too large to be a preset." },
    };

    for (const auto& c : cases)
    {
        // The output starts stale, so the test can see whether a failed parse clears it.
        Preset preset = makePreset ("Stale", { { "old", 1.0f } });
        const auto result = parsePreset (c.text, "Kvo1", preset);
        EXPECT_EQ (result.code, c.code) << c.what;
        EXPECT_EQ (result.message, c.message) << c.what;

        if (c.code != ResultCode::ok)
        {
            // A failed parse must leave name, product code and params empty, not stale or
            // half-read values.
            EXPECT_TRUE (preset.name.empty() && preset.productCode.empty() && preset.params.empty()) << c.what;
        }
    }
}

TEST (PresetFormat, EveryTruncationIsRefused)
{
    const auto valid = seal (header + "params 1\np mix 3e800000\nextras 1\nx note a\\nb\n");
    const auto firstLineFeed = valid.find ('\n');

    for (std::size_t length = 0; length < valid.size(); ++length)
    {
        Preset preset;
        const auto result = parsePreset (std::string_view (valid).substr (0, length), "Kvo1", preset);
        EXPECT_EQ (result.code, ResultCode::damaged) << length;
        // A prefix ending at or before the first line feed lacks it and is not a preset; any
        // longer prefix is damaged.
        EXPECT_EQ (result.message, length <= firstLineFeed ? "This is not a Morlen preset." : "The preset file is damaged.") << length;
    }
}

TEST (PresetFormat, TextOfExactlyOneMebibyteIsRead)
{
    // The first extra sits at the 524288-byte limit for one value; the second is sized to fill the
    // text.
    auto body = header + "params 0\nextras 2\nx a " + std::string (524288, 'a') + "\nx b ";
    // Subtracts 1 for the fill's own line feed and 21 for the end line: "end ", 16 hex digits and
    // a line feed.
    const auto fill = 1048576 - body.size() - 1 - 21;
    body += std::string (fill, 'b') + "\n";
    const auto text = seal (body);
    // Exactly 1048576 bytes, the largest text still read.
    ASSERT_EQ (text.size(), 1048576u);

    Preset preset;
    const auto result = parsePreset (text, "Kvo1", preset);
    EXPECT_EQ (result.code, ResultCode::ok) << result.message;
    EXPECT_EQ (preset.extras.size(), 2u);
}

TEST (PresetFormat, HeaderReaderStopsAfterTheNameLine)
{
    const auto text = "junk" + seal (warmBusBody);
    // Reading starts at the given offset, here past "junk", and the offset is moved to just after
    // the name line.
    std::size_t offset = 4;
    std::string code, name;

    ASSERT_EQ (parsePresetHeader (text, offset, code, name).code, ResultCode::ok);
    EXPECT_EQ (code, "Kvo1");
    EXPECT_EQ (name, "Warm Bus");
    EXPECT_EQ (offset, 4 + header.size());

    // The header does not look at the product code or anything after the name.
    offset = 0;
    // Neither the product code "Other" nor the garbage after the name is checked by the header
    // reader.
    EXPECT_EQ (parsePresetHeader ("MORLEN-PRESET 1\nproduct Other\nname X\ngarbage", offset, code, name).code, ResultCode::ok);
}

TEST (PresetFormat, MoveEmptiesTheSource)
{
    auto source = makePreset ("Moved", { { "a", 0.5f } }, { { "k", "v" } });
    Preset target;
    target = std::move (source);

    EXPECT_EQ (target.name, "Moved");
    // The moved-from preset must be empty in every field.
    EXPECT_TRUE (source.productCode.empty() && source.name.empty() && source.params.empty() && source.extras.empty());
}
