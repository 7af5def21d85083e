// Preset names: what a typed name becomes, which names are refused, and the file stems they get.
#include "presets/PresetNames.h"

#include "presets/PresetFormat.h"

#include <gtest/gtest.h>

using namespace morlen::presets;

namespace
{
// The refused rows compare against this wording exactly, so any change to a message has to be made
// here as well.
const std::string controlMessage = "Preset names cannot contain control characters.";
const std::string tooLongMessage = "Preset names can be up to 64 characters.";

// Appends piece count times; a count of zero or less gives an empty string. The tests use it to
// build names that sit exactly at a length limit or just past it.
std::string repeat (const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}
} // namespace

TEST (PresetNames, TrickyNamesAreValidatedOrRefused)
{
    // A row is checked as refused when its message is non-empty: the result must be invalidName
    // and the output must be cleared. Otherwise the name must come back as validated, and its file
    // stem must equal stem.
    struct Case
    {
        std::string typed;
        std::string validated; // empty when refused
        std::string message;   // empty when accepted
        std::string stem {};   // of the validated name
    };

    const std::string emoji = "\xf0\x9f\x8e\xb8"; // U+1F3B8, four bytes

    // The emoji rows show that the 64 limit counts code points, not bytes: 64 emoji (256 bytes)
    // are accepted and 65 are refused. The accepted name's stem keeps 21 emoji (84 bytes), then
    // "-", then eight hex digits of the checksum's low 32 bits, because a 22nd emoji would end
    // past the 87-byte cut.
    const std::vector<Case> cases {
        { "  Drums  ", "Drums", "", "Drums" },
        { "   ", "", "A preset needs a name." },
        { "", "", "A preset needs a name." },
        { "\tDrums", "", controlMessage },
        { "Dr\x7fums", "", controlMessage },
        { "Dr\xc2\x85ums", "", controlMessage },                // U+0085
        { "Line\xe2\x80\xa8Sep", "", controlMessage },          // U+2028
        { "Evil\xe2\x80\xaeRTL", "", controlMessage },          // U+202E right-to-left override
        { "Mark\xe2\x80\x8f", "", controlMessage },             // U+200F right-to-left mark
        { "Iso\xe2\x81\xa6late", "", controlMessage },          // U+2066
        { "\xef\xbb\xbf" "Bom", "", controlMessage },           // U+FEFF
        { "Arabic\xd8\x9c", "", controlMessage },               // U+061C
        { repeat ("x", 70) + "\n", "", controlMessage },        // control check comes before length
        { repeat ("a", 64), repeat ("a", 64), "", repeat ("a", 64) },
        { repeat ("a", 65), "", tooLongMessage },
        { repeat (emoji, 64), repeat (emoji, 64), "", repeat (emoji, 21) + "-" + toHexFixed (presetChecksum (repeat (emoji, 64)) & 0xffffffffu, 8) },
        { repeat (emoji, 65), "", tooLongMessage },
        { "  " + repeat ("a", 64) + "  ", repeat ("a", 64), "", repeat ("a", 64) },
        { "...", "", "Please use letters or numbers in the name." },
        { ".", "", "Please use letters or numbers in the name." },
        { ". .", ". .", "", "_" },
        { "..", "", "Please use letters or numbers in the name." },
        { "../x", "../x", "", "_._x" },
        { "lpt1 ", "lpt1", "", "_lpt1" },
        { "Mix. ", "Mix.", "", "Mix" },
        { "a/b\\c", "a/b\\c", "", "a_b_c" },
        { "CON", "CON", "", "_CON" },
        { "Café 低音", "Café 低音", "", "Café 低音" },
        { "Bad\xc0\x80", "", "That name is not valid text." },    // overlong NUL
        { "\xed\xa0\x80", "", "That name is not valid text." },   // encoded surrogate
        { "\xf4\x90\x80\x80", "", "That name is not valid text." }, // above U+10FFFF
        { "\x80", "", "That name is not valid text." },
        { "\xe2\x82", "", "That name is not valid text." },       // cut short
    };

    for (const auto& c : cases)
    {
        // Starting from "stale" shows that a refused name clears the output to empty rather than
        // leaving it as it was.
        std::string validated = "stale";
        const auto result = validatePresetName (c.typed, validated);
        EXPECT_EQ (result.code, c.message.empty() ? ResultCode::ok : ResultCode::invalidName) << c.typed;
        EXPECT_EQ (result.message, c.message) << c.typed;
        EXPECT_EQ (validated, c.validated) << c.typed;

        // Only accepted names have a stem to check, since a refused name leaves validated empty.
        if (result.wasOk())
        {
            EXPECT_EQ (makeSafeFileStem (validated), c.stem) << c.typed;
        }
    }
}

TEST (PresetNames, SafeStemsForTrickyNames)
{
    // Characters that file systems reserve become "_", and a leading dot becomes "_". Trailing
    // dots and spaces are dropped. The reserved device names (CON, NUL, AUX, PRN, COM0–9, LPT0–9,
    // including superscript digits) get a leading "_" even with an extension, while longer or
    // shorter lookalikes such as com10, com and lptx are kept. An empty or all-space name falls
    // back to "preset", and a name of only dots falls back to "_".
    const std::vector<std::pair<std::string, std::string>> cases {
        { "a/b:c?", "a_b_c_" },
        { "x\\y|z*\"<>", "x_y_z____" },
        { ".hidden", "_hidden" },
        { "Bass.", "Bass" },
        { "Bass . . ", "Bass" },
        { ". .", "_" },
        { "..", "_" },
        { "con", "_con" },
        { "CON", "_CON" },
        { "Con.Live", "_Con.Live" },
        { "Console", "Console" },
        { "nul.txt", "_nul.txt" },
        { "AUX", "_AUX" },
        { "prn.", "_prn" },
        { "COM1.x", "_COM1.x" },
        { "com0", "_com0" },
        { "LPT9", "_LPT9" },
        { "lpt\xc2\xb2", "_lpt\xc2\xb2" },
        { "COM\xc2\xb9", "_COM\xc2\xb9" },
        { "com10", "com10" },
        { "com", "com" },
        { "lptx", "lptx" },
        { "Café 低音", "Café 低音" },
        { "a\xc2\xa0" "b", "a\xc2\xa0" "b" },                  // U+00A0 is kept
        { "Evil\xe2\x80\xaeRTL", "Evil\xe2\x80\xaeRTL" },     // only file-system rules apply here
        { "a\x01" "b", "a_b" },
        { "a\xc2\x85" "b", "a_b" },                           // one "_" per code point
        { "a\xff" "b", "a_b" },                               // invalid byte
        { "", "preset" },
        { "...", "_" },
        { " ", "preset" },
        { "../../etc/passwd", "_._.._etc_passwd" },
    };

    for (const auto& [name, stem] : cases)
        EXPECT_EQ (makeSafeFileStem (name), stem) << name;
}

TEST (PresetNames, LongStemsAreCutAtCodePointsAndTaggedWithTheChecksum)
{
    // A stem of up to 96 bytes is kept whole. A longer one is cut to at most 87 bytes and gets "-"
    // plus eight hex digits, so the suffix adds 9 bytes.
    EXPECT_EQ (makeSafeFileStem (repeat ("a", 96)), repeat ("a", 96));

    // Checksum of a hundred "x": low 32 bits ec411035.
    EXPECT_EQ (makeSafeFileStem (repeat ("x", 100)), repeat ("x", 87) + "-ec411035");

    // 'é' is two bytes: byte 87 falls inside one, so the cut moves back to 86.
    const auto accented = repeat ("\xc3\xa9", 50);
    // Fifty two-byte 'é' make 100 bytes. Bytes 86 and 87 (counting from zero) form the 44th 'é',
    // so the cut backs off to 86 bytes, and 86 + 9 gives 95.
    const auto stem = makeSafeFileStem (accented);
    EXPECT_EQ (stem.substr (0, 86), accented.substr (0, 86));
    EXPECT_EQ (stem.size(), 86u + 9u);
    EXPECT_EQ (stem[86], '-');

    // Dots and spaces before the cut are trimmed before the suffix.
    const auto dotted = makeSafeFileStem (repeat ("a", 80) + repeat (". ", 10) + repeat ("b", 20));
    // The name is 80 'a', then 20 bytes of ". ", then 20 'b', which is 120 bytes. The 87-byte cut
    // lands inside the dot-and-space run, and that run is trimmed back to the 80 'a' before the
    // "-".
    EXPECT_EQ (dotted.substr (0, 81), repeat ("a", 80) + "-");

    // Names that share their first 87 bytes get different stems.
    EXPECT_NE (makeSafeFileStem (repeat ("y", 99) + "1"), makeSafeFileStem (repeat ("y", 99) + "2"));

    // These names are 256 and 154 bytes long. The check is that cutting on four-byte and
    // three-byte code points still keeps the stem plus its suffix within 96 bytes.
    for (const auto& name : { repeat ("\xf0\x9f\x8e\xb8", 64), repeat ("z", 64) + repeat ("\xe4\xbd\x8e", 30) })
        EXPECT_LE (makeSafeFileStem (name).size(), 96u);
}

TEST (PresetNames, PresetExtension)
{
    // The extension matches in any letter case.
    for (const auto* yes : { "A.MLPRESET", "x.mlpreset", "Bass.MlPreset" })
        EXPECT_TRUE (hasPresetExtension (yes)) << yes;

    // A match needs a non-empty part before ".mlpreset" and must end with it exactly, so a bare
    // extension, backup, temporary and plural forms are all rejected.
    for (const auto* no : { ".mlpreset", "a.mlpreset.bak", "a.mlpresets", "a.mlpreset.tmp-1-0", "mlpreset", "" })
        EXPECT_FALSE (hasPresetExtension (no)) << no;
}
