// The XML gate: one table of texts it must accept (everything our writers produce, and XML that the
// parser reads safely) and must refuse (each way in which JUCE's parser hangs, crashes or misreads).
#include "untrusted/XmlGate.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <string>

using morlen::untrusted::XmlVerdict;
using morlen::untrusted::checkXmlText;

namespace
{
// Concatenates piece the given number of times; a count of zero or less gives an empty string.
std::string repeated (const std::string& piece, int times)
{
    std::string result;

    for (int i = 0; i < times; ++i)
        result += piece;

    return result;
}

// Builds depth opening tags followed by the same number of closing tags, so nested (3) is
// "<a><a><a></a></a></a>", with every element open at once at the innermost point.
std::string nested (int depth) { return repeated ("<a>", depth) + repeated ("</a>", depth); }

// Maps a verdict to its enumerator name so that failed expectations print readable words instead
// of raw enum values.
const char* verdictName (XmlVerdict verdict)
{
    switch (verdict)
    {
        case XmlVerdict::accepted:              return "accepted";
        case XmlVerdict::tooLarge:              return "tooLarge";
        case XmlVerdict::notUtf8:               return "notUtf8";
        case XmlVerdict::declaration:           return "declaration";
        case XmlVerdict::lateInstruction:       return "lateInstruction";
        case XmlVerdict::malformedTag:          return "malformedTag";
        case XmlVerdict::badReference:          return "badReference";
        case XmlVerdict::unterminated:          return "unterminated";
        case XmlVerdict::tooDeep:               return "tooDeep";
        case XmlVerdict::tooManyNames:          return "tooManyNames";
    }

    // Fallback for a value that no case above names.
    return "?";
}
} // namespace

// One table drives the checks: every case is run through the gate with default limits, timed, and
// compared with its expected verdict.
TEST (XmlGate, AcceptsWhatTheParserReadsSafelyAndRefusesTheRest)
{
    // 50000 copies of "</" make 100000 bytes; it is built once and shared by the three cases that
    // hide would-be closing tags inside comments, CDATA and attribute values.
    const std::string hidden50000 = repeated ("</", 50000);

    // Each case pairs a label for the trace with the text to check and the verdict the gate must
    // return.
    const struct
    {
        const char* name;
        std::string text;
        XmlVerdict expected;
    } cases[] = {
        // What our writers and JUCE's write.
        { "declaration, comment and instruction in the prolog",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- note --><?app hint?>\n<A b=\"1\"><C d='2'/></A>", XmlVerdict::accepted },
        { "escaped and numeric references", "<A v=\"&amp;&lt;&gt;&quot;&apos;&#10;&#13;&#x9;&#x1F600;&#128512;\">x &amp; y</A>", XmlVerdict::accepted },
        { "markup inside attribute values", "<A v=\"</a></b><!DOCTYPE <?x?>\" w='\"/>'/>", XmlVerdict::accepted },
        { "CDATA and comments holding markup", "<A><![CDATA[<?x?> <!DOCTYPE a> </a>]]><!-- <?x?> </a> --></A>", XmlVerdict::accepted },
        { "comment between attributes", "<A <!-- > /> --> b=\"1\"/>", XmlVerdict::accepted },
        { "space and comments around '='", "<A b = \"1\"\tc=<!-- x -->'2'd=\"3\"\n/>", XmlVerdict::accepted },
        { "unknown named reference", "<A v=\"&nbsp;\">&AMP;&Custom-name.1;</A>", XmlVerdict::accepted },
        { "byte-order mark and multi-byte text", "\xef\xbb\xbf<A n=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\"/>", XmlVerdict::accepted },
        { "instruction at the very start of an element is still after the prolog", "<a><?x?></a>", XmlVerdict::lateInstruction },
        { "nested exactly to the cap", nested (256), XmlVerdict::accepted },
        { "self-closing tags open nothing", "<a>" + repeated ("<b/>", 5000) + "</a>", XmlVerdict::accepted },
        { "closing tags skip to the next '>' only", "<a>" + repeated ("<b></b x=\"<c>\">", 300) + "</a>", XmlVerdict::accepted },
        { "empty text", "", XmlVerdict::accepted },

        // A processing instruction after the prolog: the parser steps back before it for ever.
        { "instruction then text inside an element", "<a><?x?>b</a>", XmlVerdict::lateInstruction },
        { "instruction between attributes", "<a <?x?> b=\"1\"/>", XmlVerdict::lateInstruction },
        { "instruction after the root", "<a/><?x?>", XmlVerdict::lateInstruction },

        // Declarations: entity expansion recursion, entities applied to values, external files.
        { "recursive entity", "<!DOCTYPE a [<!ENTITY x \"&&x;\">]><a v=\"&x;\"/>", XmlVerdict::declaration },
        { "plain entity", "<!DOCTYPE a [<!ENTITY x \"-7\">]><a v=\"&x;\"/>", XmlVerdict::declaration },
        { "external DTD", "<!DOCTYPE a SYSTEM \"/etc/passwd\"><a/>", XmlVerdict::declaration },
        { "entity declaration inside the root", "<a><!ENTITY x \"y\"></a>", XmlVerdict::declaration },
        { "other '<!' markup", "<a><!ELEMENT a ANY></a>", XmlVerdict::declaration },

        // Nesting counted as the parser counts it.
        { "one level too deep", nested (257), XmlVerdict::tooDeep },
        { "closing tags hidden in a comment", "<a><!--" + hidden50000 + "-->" + repeated ("<b>", 300), XmlVerdict::tooDeep },
        { "closing tags hidden in CDATA", "<a><![CDATA[" + hidden50000 + "]]>" + repeated ("<b>", 300), XmlVerdict::tooDeep },
        { "closing tags hidden in attribute values", "<a v=\"" + hidden50000 + "\" w='</'>" + repeated ("<b>", 300), XmlVerdict::tooDeep },
        { "opening tags without end", repeated ("<a>", 400000), XmlVerdict::tooDeep },

        // Text that is not UTF-8 (the parser reads past the end of it) or that the parser cuts short.
        { "byte that never starts a character", "<PROPERTIES\xff/>", XmlVerdict::notUtf8 },
        { "truncated multi-byte character", "<PROPERTIES\xc3", XmlVerdict::notUtf8 },
        { "overlong forms", "<a v=\"\xc0\xbc\"/>", XmlVerdict::notUtf8 },
        { "overlong three-byte form", "<a v=\"\xe0\x80\xbc\"/>", XmlVerdict::notUtf8 },
        { "surrogate", "<a v=\"\xed\xa0\x80\"/>", XmlVerdict::notUtf8 },
        { "beyond U+10FFFF", "<a v=\"\xf4\x90\x80\x80\"/>", XmlVerdict::notUtf8 },
        { "UTF-16 byte-order mark", std::string ("\xff\xfe<\0a\0/\0>\0", 10), XmlVerdict::notUtf8 },
        { "NUL inside", std::string ("<a>\0</a>", 8), XmlVerdict::notUtf8 },

        // Numeric references the parser turns into characters without checking them.
        { "reference to NUL", "<a v=\"&#0;\"/>", XmlVerdict::badReference },
        { "reference to a surrogate", "<a>&#xD800;</a>", XmlVerdict::badReference },
        { "reference beyond U+10FFFF", "<a>&#x110000;</a>", XmlVerdict::badReference },
        { "reference with too many digits", "<a>&#000000065;</a>", XmlVerdict::badReference },
        { "reference without digits", "<a v=\"&#;\"/>", XmlVerdict::badReference },
        { "reference with a foreign digit", "<a>&#12a;</a>", XmlVerdict::badReference },
        { "reference without its semicolon", "<a v=\"&#65\"/>", XmlVerdict::badReference },

        // Tags the parser leaves early without stopping: what follows is read as text.
        { "value without quotes, then a quoted instruction (found by fuzzing)",
          "<P><V name=,,,val=\"<?xml version='1.0'?>\r\nb\"/></P>", XmlVerdict::malformedTag },
        { "value without quotes", "<a b=1/>", XmlVerdict::malformedTag },
        { "attribute without value", "<a b/>", XmlVerdict::malformedTag },
        { "space before the tag name", "< a/>", XmlVerdict::malformedTag },
        { "no tag name", "<a><>x</a>", XmlVerdict::malformedTag },
        { "name that is not ASCII", "<\xc3\xa9/>", XmlVerdict::malformedTag },
        { "tag name starting with a digit", "<a><1b/></a>", XmlVerdict::malformedTag },
        { "attribute name starting with a dot", "<a .b=\"1\"/>", XmlVerdict::malformedTag },
        { "stray character in a tag", "<a b=\"1\" ?/>", XmlVerdict::malformedTag },

        // A reference runs to the next ';', across tags: here it swallows every closing tag.
        { "references that swallow closing tags", "<a>" + repeated ("<b>&x</b>;", 300) + "</a>", XmlVerdict::badReference },
        { "reference that swallows a quote", "<a v=\"&x\"/><b w=\";\"/>", XmlVerdict::badReference },
        { "bare ampersand", "<a>fish & chips</a>", XmlVerdict::badReference },

        { "comment that never ends", "<a><!-- </a>", XmlVerdict::unterminated },
        { "CDATA that never ends", "<a><![CDATA[ </a>", XmlVerdict::unterminated },
        { "prolog instruction that never ends", "<?xml version=\"1.0\"<a/>", XmlVerdict::unterminated },
        { "attribute value that never ends", "<a v=\"/>", XmlVerdict::unterminated },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The elapsed time is reported with a failure so that a case that makes the gate slow
        // shows up as a large figure next to the wrong verdict.
        const auto start = std::chrono::steady_clock::now();
        // Pointer and length are passed, not a C string, so texts with an embedded NUL (the "NUL
        // inside" and UTF-16 cases, built with explicit lengths) reach the gate whole.
        const auto verdict = checkXmlText (c.text.data(), c.text.size());
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

        // Comparing names rather than enum values keeps failure output legible; any text the gate
        // accepts is then also handed to juce::parseXML, so an accepted text that hung or crashed
        // the parser would stall or break this test.
        EXPECT_STREQ (verdictName (verdict), verdictName (c.expected)) << "after " << ms << " ms";

        // What passes must be something the parser finishes with.
        if (verdict == XmlVerdict::accepted)
            juce::parseXML (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()));
    }
}

// The byte cap is inclusive: "<a>" plus 1000 'x' plus "</a>" is 1007 bytes.
TEST (XmlGate, SizeCapCountsBytes)
{
    const std::string text = "<a>" + std::string (1000, 'x') + "</a>";
    morlen::untrusted::XmlLimits limits;

    // A cap equal to the text's size, 1007, must still accept it.
    limits.maxBytes = text.size();
    EXPECT_EQ (checkXmlText (text.data(), text.size(), limits), XmlVerdict::accepted);

    // A cap of 1006, one byte short, must refuse the same text as too large.
    limits.maxBytes = text.size() - 1;
    EXPECT_EQ (checkXmlText (text.data(), text.size(), limits), XmlVerdict::tooLarge);
}

// Counts every distinct element or attribute name once, however often it repeats, and refuses a
// text whose count passes the cap.
TEST (XmlGate, DistinctNamesOfElementsAndAttributesAreCappedRepeatsAreNot)
{
    // Builds a single "<r .../>" element with count empty attributes, named a0, a1, ... when
    // distinct, or all named a0 when not.
    const auto attributes = [] (int count, bool distinct)
    {
        std::string text = "<r";

        for (int k = 0; k < count; ++k)
            text += " a" + std::to_string (distinct ? k : 0) + "=\"\"";

        return text + "/>";
    };

    // Builds an "r" root holding count children named e0, e1, ..., each with a "v" attribute, so
    // the text uses count + 2 distinct names.
    const auto elements = [] (int count)
    {
        std::string text = "<r>";

        for (int k = 0; k < count; ++k)
            text += "<e" + std::to_string (k) + " v=\"1\"/>";

        return text + "</r>";
    };

    // With the default cap, 255 attribute names plus "r" make 256 and pass, while 256 plus "r"
    // make 257 and fail; likewise 254 element names plus "r" and "v" make 256 and pass, and 255
    // make 257 and fail.
    const struct { const char* name; std::string text; XmlVerdict expected; } cases[] = {
        // "r" is a name too.
        { "255 distinct attribute names", attributes (255, true), XmlVerdict::accepted },
        { "256 distinct attribute names", attributes (256, true), XmlVerdict::tooManyNames },
        { "one attribute name 200000 times", attributes (200000, false), XmlVerdict::accepted },
        { "254 distinct element names", elements (254), XmlVerdict::accepted },
        { "255 distinct element names", elements (255), XmlVerdict::tooManyNames },
        { "80000 distinct attribute names", attributes (80000, true), XmlVerdict::tooManyNames },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_STREQ (verdictName (checkXmlText (c.text.data(), c.text.size())), verdictName (c.expected));
    }

    // With a custom cap the same rule holds: the text below uses exactly four distinct names, r,
    // a, e and b, even though r, a, b and e each appear more than once.
    morlen::untrusted::XmlLimits limits;
    limits.maxNames = 4;
    // A cap of four accepts it; a cap of three refuses it, which shows repeats are not counted
    // again.
    const std::string four = "<r a=\"\"><e a=\"\" b=\"\"/><e/><r b=\"\"/></r>";
    EXPECT_EQ (checkXmlText (four.data(), four.size(), limits), XmlVerdict::accepted);
    limits.maxNames = 3;
    EXPECT_EQ (checkXmlText (four.data(), four.size(), limits), XmlVerdict::tooManyNames);
}

// Round-trips through JUCE's own writer: whatever a stored value holds and however the output is
// laid out, the gate must accept it, and depth must be judged from the real element structure.
TEST (XmlGate, AcceptsWhatJuceWritesForAnyValueAndNestsAsTheParserDoes)
{
    // Every character class a stored value can hold, as JUCE escapes it.
    juce::XmlElement root ("ROOT");
    juce::String awkward;

    // Code points cover control characters (1, 31), tab, newline and carriage return, the five
    // markup characters, DEL, two- and three-byte characters, U+FFFD and a character that needs
    // four UTF-8 bytes.
    for (juce::juce_wchar c : std::initializer_list<juce::juce_wchar> { 1, 9, 10, 13, 31, '<', '>', '&', '"', '\'', 0x7f, 0xe9, 0x20ac, 0xfffd, 0x1f3b5 })
        awkward += juce::String::charToString (c);

    // The same awkward string goes into an attribute value and into element text, since the writer
    // escapes the two places separately.
    root.setAttribute ("v", awkward);
    root.createNewChildElement ("CHILD")->addTextElement (awkward);

    // Both the default multi-line layout and the single-line layout must pass.
    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine() })
    {
        // toStdString yields UTF-8 bytes, which is the form the gate checks.
        const auto text = root.toString (format).toStdString();
        EXPECT_EQ (checkXmlText (text.data(), text.size()), XmlVerdict::accepted) << text;
    }

    // A tree nested to the cap by JUCE's own writer still passes; one level more does not.
    for (const auto& [depth, expected] : { std::pair { 256, XmlVerdict::accepted }, std::pair { 257, XmlVerdict::tooDeep } })
    {
        // The top element owns the whole chain; each createNewChildElement call returns a pointer
        // to the child that its parent now owns.
        juce::XmlElement top ("L");
        auto* deepest = &top;

        // The loop runs depth - 1 times, so top plus its descendants give exactly depth levels,
        // 256 or 257.
        for (int level = 1; level < depth; ++level)
            deepest = deepest->createNewChildElement ("L");

        // The innermost element holds a value that reads like closing tags, so a count that took
        // it for markup would come out wrong; the gate has to go by the real element nesting.
        deepest->setAttribute ("x", "</L></L>");
        // The default layout adds indentation and line breaks between levels, so the gate sees the
        // nesting spread over many lines rather than as a single run of tags.
        const auto text = top.toString().toStdString();
        EXPECT_EQ (checkXmlText (text.data(), text.size()), expected) << depth;
    }
}
