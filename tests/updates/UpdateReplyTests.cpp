// Reading the update service's reply, and ordering version texts.
#include "updates/UpdateReply.h"
#include "updates/VersionCompare.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{
using namespace morlen::updates;

// The reply's keys of this platform ("win" on Windows) and of another one.
std::string forThisPlatform (std::string body)
{
    const std::string ours = platformName();
    const std::string other = ours == "win" ? "linux" : "win";

    for (const auto& [token, name] : { std::pair<std::string, std::string> { "OURS", ours }, { "OTHER", other } })
        for (auto at = body.find (token); at != std::string::npos; at = body.find (token, at + name.size()))
            body.replace (at, token.size(), name);

    return body;
}

TEST (UpdateReply, ReadsTheFieldsOfThisPlatform)
{
    const struct { const char* body; const char* latest; const char* page; const char* download; } cases[] = {
        { R"({"latest":" 2.2 ","page":" https://m.example/r ","download":{"OURS":" https://m.example/d.ours ","OTHER":"https://m.example/d.other"}})",
          "2.2", "https://m.example/r", "https://m.example/d.ours" },
        { R"({"OURSVersion":"2.3","download":"https://m.example/plain"})", "2.3", "", "" },
        { R"({"latest":"","OURSVersion":"","version":"2.4"})", "2.4", "", "" },
        { R"({"OTHERVersion":"2.5"})", "", "", "" },   // another platform's version is not ours
        { R"({"latest":3,"page":{"url":"x"}})", "3", "", "" },
        { R"({"latest":{"v":"9.9"}})", "", "", "" }, // a non-scalar is not a version
        { R"({"latest":["9.9"],"version":"2.6"})", "2.6", "", "" },
        { R"({"download":{"OURS":{"url":"x"}},"version":"2.7"})", "2.7", "", "" },
        { R"({"page":"https://m.example/r"})", "", "https://m.example/r", "" },
        { R"([{"latest":"2.2"}])", "", "", "" },
        { R"("2.2")", "", "", "" },
        { "<html><body>Not found</body></html>", "", "", "" },
        { R"({"latest":"2.2",)", "", "", "" },
        { "", "", "", "" },
    };

    for (const auto& c : cases)
    {
        const auto body = forThisPlatform (c.body);
        SCOPED_TRACE (body);
        const auto result = parseUpdateReply (juce::String::fromUTF8 (body.c_str()), "Kvo1", "2.1.12");
        EXPECT_EQ (result.productCode, "Kvo1");
        EXPECT_EQ (result.currentVersion, "2.1.12");
        EXPECT_EQ (result.latest, c.latest);
        EXPECT_EQ (result.page, c.page);
        EXPECT_EQ (result.download, c.download);
        EXPECT_EQ (result.checkedAt, 0);
    }
}

std::string nested (int depth, const std::string& inner = {})
{
    return std::string ((size_t) depth, '[') + inner + std::string ((size_t) depth, ']');
}

TEST (UpdateReply, AVersionLongerThanAnyReleaseIsNoVersion)
{
    const auto text = [] (int length) { return "2.1.13-" + std::string ((size_t) length - 7, 'x'); };

    const struct { std::string body, latest; } cases[] = {
        { R"({"latest":")" + text (32) + R"("})", text (32) },
        { R"({"latest":"  )" + text (32) + R"( "})", text (32) },   // counted once trimmed
        { R"({"latest":")" + text (33) + R"("})", "" },
        { R"({"latest":")" + text (12001) + R"(","page":"https://m.example/r"})", "" },
        { R"({"latest":")" + text (33) + R"(","OURSVersion":")" + text (40) + R"(","version":"2.6"})", "2.6" },
    };

    for (const auto& c : cases)
    {
        const auto body = forThisPlatform (c.body);
        SCOPED_TRACE (body.substr (0, 80));
        EXPECT_EQ (parseUpdateReply (juce::String::fromUTF8 (body.c_str()), "Kvo1", "2.1.12").latest, juce::String (c.latest));
    }
}

TEST (UpdateReply, NestingBeyondTheLimitIsRefusedBeforeParsing)
{
    const struct { std::string text; bool tooDeep; } cases[] = {
        { nested (maxReplyNesting), false },
        { nested (maxReplyNesting + 1), true },
        { "{\"a\":" + nested (maxReplyNesting - 1) + "}", false },
        { "{\"a\":" + nested (maxReplyNesting) + "}", true },
        { "[\"" + std::string (200, '[') + "\"]", false },          // brackets inside a string
        { "['" + std::string (200, '{') + "']", false },            // single quotes delimit strings too
        { "[\"\\\"" + std::string (200, '[') + "\"]", false },      // an escaped quote stays inside
        { std::string (40, '[') + "\"" + std::string (80, ']') + "\"," + nested (40) + std::string (40, ']'), true }, // closers in strings do not count
        { nested (30) + nested (30) + nested (30), false },         // siblings do not add up
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substr (0, 120));
        EXPECT_EQ (isNestedDeeperThan (juce::String::fromUTF8 (c.text.c_str()), maxReplyNesting), c.tooDeep);
    }

    // Parsed as it is, this reply would recurse far enough to overflow the thread's stack.
    const auto bomb = "{\"latest\":\"9.9\",\"x\":" + nested (2000000) + "}";
    EXPECT_EQ (parseUpdateReply (juce::String::fromUTF8 (bomb.c_str()), "Kvo1", "2.1.12").latest, juce::String());

    const auto justDeepEnough = "{\"latest\":\"9.9\",\"x\":" + nested (maxReplyNesting - 1) + "}";
    EXPECT_EQ (parseUpdateReply (juce::String::fromUTF8 (justDeepEnough.c_str()), "Kvo1", "2.1.12").latest, "9.9");
}

TEST (UpdateReply, NumbersTheParserCannotReadAreRefusedBeforeParsing)
{
    const auto digits = [] (int count) { return std::string ((size_t) count, '7'); };

    const struct { std::string text; bool refused; } cases[] = {
        { "{\"latest\":\"9.9\",\"n\":" + digits (18) + "}", false },
        { "{\"latest\":\"9.9\",\"n\":" + digits (19) + "}", true },    // overflows the parser's 64-bit sum
        { "{\"latest\":\"9.9\",\"n\":-" + digits (19) + "}", true },
        { "{\"latest\":\"9.9\",\"n\":1." + digits (19) + "}", true },
        { "{\"latest\":\"9.9\",\"n\":1e" + digits (9) + ",\"m\":2E-" + digits (9) + "}", false },
        { "{\"latest\":\"9.9\",\"n\":1e" + digits (10) + "}", true },  // overflows the exponent's int
        { "{\"latest\":\"9.9\",\"n\":1.5E+" + digits (10) + "}", true },
        { "{\"latest\":\"9.9\",\"n\":-  3,\"m\":1e-5}", false },       // the parser skips white space after a minus
        { "{\"latest\":\"9.9\",\"n\":[1,-]}", true },                  // a minus without digit reads on past it
        { "{\"latest\":\"9.9\",\"n\":-", true },                       // ... up to the text's end and beyond
        { "{\"latest\":\"9.9\",\"n\":--1}", true },
        { "{\"latest\":\"9.9\",\"n\":-\"e\"0}", true },              // nor a string, digits after it or not
        { "{\"latest\":\"9." + digits (28) + "\",\"n\":'-'}", false }, // digits and minus signs in strings are text
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto text = juce::String::fromUTF8 (c.text.c_str());
        EXPECT_EQ (hasUnreadableNumber (text), c.refused);
        EXPECT_EQ (parseUpdateReply (text, "Kvo1", "2.1.12").latest.isEmpty(), c.refused);
    }

    // Found by fuzzing: after a minus the parser stepped over a NUL and summed the digits behind it.
    juce::MemoryOutputStream withNul;
    withNul << "[-\n";
    withNul.writeByte (0);
    withNul << digits (40).c_str() << "]";
    const auto body = juce::String::createStringFromData (withNul.getData(), (int) withNul.getDataSize());
    EXPECT_EQ (parseUpdateReply (body, "Kvo1", "2.1.12").latest, juce::String());
}

TEST (UpdateReply, FieldsThatTheSettingsFileWouldParseAsXmlAreDropped)
{
    // The cached fields go into the settings file, whose save parses any value that looks like XML.
    const auto result = parseUpdateReply (R"({"latest":"<a><?x?>b</a>","page":"https://example.com/<x>","download":{"linux":"<!DOCTYPE a>"}})",
                                          "Kvo1", "2.1.12");
    EXPECT_EQ (result.latest, juce::String());
    EXPECT_EQ (result.page, juce::String());
    EXPECT_EQ (result.download, juce::String());
}

// Hands out a fixed body in reads of at most `maxPerRead` bytes and counts what was taken.
class CountingStream : public juce::InputStream
{
public:
    CountingStream (std::string data, int maxPerReadToUse) : body (std::move (data)), maxPerRead (maxPerReadToUse) {}

    juce::int64 getTotalLength() override { return (juce::int64) body.size(); }
    bool isExhausted() override { return position >= body.size(); }
    juce::int64 getPosition() override { return (juce::int64) position; }
    bool setPosition (juce::int64) override { return false; }

    int read (void* dest, int numBytes) override
    {
        ++numReads;
        largestRequest = juce::jmax (largestRequest, numBytes);
        const auto n = (size_t) juce::jmin (numBytes, maxPerRead, (int) (body.size() - position));
        memcpy (dest, body.data() + position, n);
        position += n;
        return (int) n;
    }

    std::string body;
    int maxPerRead;
    size_t position = 0;
    int numReads = 0;
    int largestRequest = 0;
};

TEST (UpdateReply, BodyIsReadInChunksUpToItsCap)
{
    const std::atomic<bool> notCancelled { false };
    const auto cap = (size_t) (maxBodyBytes + readChunkBytes - 1);

    const struct { size_t size; int perRead; size_t expectedLength; } cases[] = {
        { 1 << 20, 1024, (size_t) maxBodyBytes },       // whole chunks land exactly on the cap
        { 1 << 20, 1023, (size_t) (16 * 1023 + 1023) }, // the read that passes the cap is the last
        { 1 << 20, 7, (size_t) 2341 * 7 },               // small pieces stop just past it
        { 500, 1024, 500 },
        { 0, 1024, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.size) + " bytes, " + std::to_string (c.perRead) + " per read");
        CountingStream stream (std::string (c.size, 'x'), c.perRead);
        const auto body = readCappedBody (stream, notCancelled);

        EXPECT_EQ ((size_t) body.length(), c.expectedLength);
        EXPECT_LE (stream.position, cap);
        EXPECT_LE (stream.largestRequest, readChunkBytes);
    }

    const std::atomic<bool> cancelled { true };
    CountingStream stream (std::string (4096, 'x'), 1024);
    EXPECT_TRUE (readCappedBody (stream, cancelled).isEmpty());
    EXPECT_EQ (stream.numReads, 0);
}

TEST (UpdateReply, BodyTextHonoursAUtf16ByteOrderMark)
{
    const std::atomic<bool> notCancelled { false };
    const char16_t utf16[] = u"\xfeff{\"latest\":\"2.2\"}";
    CountingStream utf16Stream (std::string (reinterpret_cast<const char*> (utf16), sizeof (utf16) - 2), 1024);
    EXPECT_EQ (readCappedBody (utf16Stream, notCancelled), "{\"latest\":\"2.2\"}");

    CountingStream utf8Stream ("{\"page\":\"caf\xc3\xa9\"}", 1024);
    EXPECT_EQ (readCappedBody (utf8Stream, notCancelled), juce::String::fromUTF8 ("{\"page\":\"caf\xc3\xa9\"}"));
}

TEST (VersionCompare, OrdersVersionTexts)
{
    const struct { const char* a; const char* b; int sign; } cases[] = {
        { "2.1.9", "2.1.12", -1 },
        { "2.2", "2.1.12", 1 },
        { "2.1.12.0", "2.1.12", 0 },
        { " 2.1.12 ", "2.1.12", 0 },
        { "2.1.12b", "2.1.12", 1 },
        { "2.1.012", "2.1.12", 0 },
        { "2..1", "2.0.1", -1 },   // an empty part is text, not a missing part
        { "", "0", 0 },
        { "3", "2.99.99", 1 },
        { "2.1.99999999999999999999", "2.1.99999999999999999998", 1 }, // beyond any machine integer
        { "2.1.4294967296", "2.1.1", 1 },
        { "2.1.beta", "2.1.alpha", 1 },
        { "2.1.10", "2.1.9a", -1 }, // a part with a letter compares as text: "10" < "9a"
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.a) + " vs " + c.b);
        const auto order = compareVersions (c.a, c.b);
        EXPECT_EQ ((order > 0) - (order < 0), c.sign);
        const auto reverse = compareVersions (c.b, c.a);
        EXPECT_EQ ((reverse > 0) - (reverse < 0), -c.sign);
    }
}

} // namespace
