// The saved state blob: exact round trip, older formats, and input that must change nothing.
#include "StateFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <regex>

using namespace statetest;

namespace
{
// Wraps a parameter tree as the first child of a root of the current format's type, so a test can
// build a state the loader treats as current. The flags are set on the root only when passed in,
// so an empty list gives a root with no dspVersion, linkAll or usingB at all. Unlike withChild,
// the live tree is appended as it is rather than as a copy.
juce::ValueTree currentFormat (const juce::ValueTree& live, std::vector<std::pair<juce::Identifier, juce::var>> properties = {})
{
    juce::ValueTree root ("ATRIUM5_KVO_STATE");

    for (const auto& [name, value] : properties)
        root.setProperty (name, value, nullptr);

    root.appendChild (live, nullptr);
    return root;
}

// The node is a ValueTree handle taken by value, so the caller's tree gains the child as well and
// the returned handle refers to that same tree. The child is deep-copied, so one child tree can
// serve under several parents; this is why callers pass legacyRoot.createCopy() to keep legacyRoot
// itself bare.
juce::ValueTree withChild (juce::ValueTree node, const juce::ValueTree& child)
{
    node.appendChild (child.createCopy(), nullptr);
    return node;
}

// A processor whose every value, flag and slot differs from a new one, with an undo step pending.
void makeLived (KorvaloAudioProcessor& processor, int seed)
{
    // The seed makes the lived state reproducible, and different seeds per test keep one test's
    // values from matching another's.
    juce::Random random (seed);
    // Scrambles the values while slot A is active; the switch that follows leaves these behind and
    // opens slot B, which the second scramble changes in turn.
    scramble (processor, random);
    processor.setActiveSlot (true);
    scramble (processor, random);
    processor.setLinkAll (true);
    // A loaded current-format state carries version 2, so starting at 1 lets a test tell whether
    // the version was read or left alone.
    processor.dspVersion = 1;

    // Opens a fresh transaction so the edit below becomes an undo step of its own, which the tests
    // then expect a refused load to keep and an accepted one to clear.
    processor.undoManager.beginNewTransaction();
    processor.setParameterPlainValue ("mix", 0.5f);
    processor.parameters.copyState(); // flushes the edit into the tree, and so into the undo history

    // Cleared last, after everything that may request a reset, so that a true value later can only
    // come from the load under test.
    processor.engine.resetRequested = false;
}
} // namespace

// Saves a processor whose slots and live values all differ, loads the blob into a processor that
// differs in every respect, and demands an exact copy, byte-identical when saved again.
TEST (SavedState, RoundTripRestoresEveryValueFlagAndSlotExactly)
{
    juce::Random random (7);
    KorvaloAudioProcessor source;

    // Three different parameter sets: slot A, slot B and the live state (working copy of B).
    scramble (source, random);
    // Each switch leaves the values just scrambled in the slot being left, so after four scrambles
    // the two stored slots and the live values (B is active) are three different sets.
    source.setActiveSlot (true);
    scramble (source, random);
    source.setActiveSlot (false);
    scramble (source, random);
    source.setActiveSlot (true);
    scramble (source, random);
    source.setLinkAll (true);

    const auto blob = saveState (source);

    KorvaloAudioProcessor target;
    // The target starts with every value, slot and flag changed and an undo step pending, so any
    // part the load skipped would show up in the comparisons below.
    makeLived (target, 8);
    loadState (target, blob);

    EXPECT_EQ (allPlainValues (target), allPlainValues (source)) << "every value must come back bit for bit";
    EXPECT_FALSE (target.undoManager.canUndo()) << "a loaded state clears the undo history";
    EXPECT_TRUE (target.engine.resetRequested.load());
    EXPECT_TRUE (target.linkAll.load());
    EXPECT_TRUE (target.usingB.load());
    // The source never set a version, yet the target reads back 2: a saved new processor writes
    // version 2, and the target's own 1 from makeLived is overwritten.
    EXPECT_EQ (target.dspVersion.load(), 2);
    EXPECT_TRUE (target.slotA.isEquivalentTo (source.slotA));
    EXPECT_TRUE (target.slotB.isEquivalentTo (source.slotB));
    // Guards the round trip against a load that wrote the same tree into both slots.
    EXPECT_FALSE (target.slotA.isEquivalentTo (target.slotB));
    // Compares whole blobs, so attribute order, number formatting and child order must all be
    // reproduced by the load.
    EXPECT_EQ (saveState (target), blob) << "saving the restored state must give the same bytes";
}

// Checks the container: a four-character magic, a little-endian length, the XML text and a final
// zero byte, so that 9 bytes of each blob are not text.
TEST (SavedState, BlobFollowsTheXmlBlockLayout)
{
    KorvaloAudioProcessor processor;
    processor.setLinkAll (true);
    const auto blob = saveState (processor);
    const auto* bytes = static_cast<const char*> (blob.getData());

    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    // The length field counts only the text between the 8-byte header and the closing zero; a
    // 1009-byte blob, for example, must carry 1000.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = xmlTextOf (blob);
    // The declaration, a space and the root are expected on one line, with the three flags written
    // as attributes of the root; a processor with LINK ALL on must write linkAll="1".
    EXPECT_TRUE (text.startsWith (R"(<?xml version="1.0" encoding="UTF-8"?> <ATRIUM5_KVO_STATE dspVersion="2" linkAll="1" usingB="0">)")) << text.substring (0, 120);
    // No line breaks anywhere, so the whole state is written as a single line of text.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto root = juce::ValueTree::fromXml (text);
    // Exactly three children in a fixed order: the live parameters first, then slot A, then slot
    // B.
    ASSERT_EQ (root.getNumChildren(), 3);
    EXPECT_EQ (root.getChild (0).getType().toString(), "PARAMETERS");
    EXPECT_EQ (root.getChild (1).getType().toString(), "SLOT_A");
    EXPECT_EQ (root.getChild (2).getType().toString(), "SLOT_B");

    // One "PARAM" per parameter, in the parameter state's own order; readers look them up by "id".
    const auto live = root.getChild (0);
    // One entry per parameter of the processor, 92 in all.
    ASSERT_EQ (live.getNumChildren(), 92);

    for (auto* parameter : processor.getParameters())
    {
        const auto& id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).paramID;
        // Entries are found by their id rather than by position, as a reader would look them up.
        const auto param = live.getChildWithProperty ("id", id);
        EXPECT_EQ (param.getType().toString(), "PARAM") << id;
        // The stored text must read back as exactly the parameter's plain value, with no rounding.
        EXPECT_EQ ((float) param["value"], plain (processor, id)) << id;
    }

    for (int slot = 1; slot <= 2; ++slot)
    {
        // Each slot wraps its values in a single PARAMETERS tree of the same shape as the live
        // one.
        ASSERT_EQ (root.getChild (slot).getNumChildren(), 1);
        EXPECT_EQ (root.getChild (slot).getChild (0).getType().toString(), "PARAMETERS");
    }
}

// Feeds each broken or foreign input to a lived processor and requires that values, slots, flags,
// the reset request and the undo history are all left as they were.
TEST (SavedState, MalformedOrUnknownInputChangesNothing)
{
    KorvaloAudioProcessor reference;
    const auto valid = saveState (reference);
    const auto validText = xmlTextOf (valid);
    // The text length of a valid blob, used to make a length field that stops halfway through the
    // text.
    const auto validLength = (int) valid.getSize() - 9;
    // A sound parameter tree placed under wrong roots, so a refusal in those cases can come only
    // from the root and not from the values.
    const auto someParameters = paramTree ({ { "band1_thresh", -30.0f } });

    juce::Random random (99);
    juce::MemoryBlock randomBytes (4096);
    random.fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());

    // Random bytes behind a correct header that gives 4096 as the text length, so the magic and
    // length checks pass and the text itself must be refused.
    juce::MemoryBlock randomAfterMagic = blobFromBytes (randomBytes.getData(), randomBytes.getSize(), 4096);

    auto wrongMagic = valid;
    // Only the first magic byte changes and everything after it stays valid, so this case
    // exercises the magic check alone.
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    // A 0xff byte inside an attribute; the length passed leaves out the string's terminating zero.
    const char notUtf8[] = "<PARAMETERS><PARAM id=\"band1_thresh\" value=\"-30\xff\"/></PARAMETERS>";

    // 400000 opening tags of 12 characters each, about 4.8 million characters that are never
    // closed.
    const auto deeplyNested = juce::String::repeatedString ("<PARAMETERS>", 400000);

    // An older-format root with both of its flags set; the cases below give it no usable
    // currentState, so its flags alone must not be applied either.
    juce::ValueTree emptyCurrentState ("currentState");
    juce::ValueTree legacyRoot ("ATRIUM5_PLUGIN_STATE");
    legacyRoot.setProperty ("activeState", "B", nullptr);
    legacyRoot.setProperty ("linkAllEnabled", true, nullptr);

    // The length-field cases reuse valid text with a field of 0, a negative one, or one that ends
    // halfway, so only the field is wrong.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "length field 0", blobFromText (validText, 0) },
        { "negative length field", blobFromText (validText, -20) },
        { "wrong magic", wrongMagic },
        { "random bytes", randomBytes },
        { "random bytes after the magic", randomAfterMagic },
        { "cut in the middle", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) },
        { "length field cuts the text", blobFromText (validText, validLength / 2) },
        { "text that is no XML", blobFromText ("certainly not xml") },
        { "opening tags nested 400000 deep", blobFromText (deeplyNested) },
        { "bytes that are not UTF-8", blobFromBytes (notUtf8, sizeof (notUtf8) - 1, (int) sizeof (notUtf8) - 1) },
        { "another root", blobFromTree (withChild (juce::ValueTree ("SOMETHING_ELSE"), someParameters)) },
        { "older tree name as root", blobFromTree (paramTree ({ { "band1_thresh", -30.0f } }, "PARAMS")) },
        { "current format without parameters",
          blobFromTree (withChild (currentFormat (paramTree ({}, "PARAMS"), { { "linkAll", false }, { "usingB", false }, { "dspVersion", 2 } }),
                                   withChild (juce::ValueTree ("SLOT_A"), someParameters))) },
        { "older state without currentState", blobFromTree (legacyRoot.createCopy()) },
        { "older state with an empty currentState", blobFromTree (withChild (legacyRoot.createCopy(), emptyCurrentState)) },
        { "older state with a foreign first child",
          blobFromTree (withChild (legacyRoot.createCopy(), withChild (juce::ValueTree ("currentState"), paramTree ({ { "band1_thresh", -30.0f } }, "OTHER")))) },
    };

    // A fresh lived processor per case, so a case that did change something cannot hide the next
    // case's result.
    for (const auto& [name, blob] : cases)
    {
        SCOPED_TRACE (name);
        KorvaloAudioProcessor processor;
        makeLived (processor, 5);
        const auto before = takeSnapshot (processor);

        loadState (processor, blob);

        // A snapshot taken before the load and compared after covers values, both slots and the
        // flags at once.
        EXPECT_TRUE (takeSnapshot (processor) == before);
        EXPECT_FALSE (processor.engine.resetRequested.load());
        // A refused load must not clear the undo history the way an accepted one does.
        EXPECT_TRUE (processor.undoManager.canUndo()) << "the undo history must survive";
    }

    KorvaloAudioProcessor processor;
    const auto before = takeSnapshot (processor);
    // A null pointer with a non-zero size must be refused without touching the state.
    processor.setStateInformation (nullptr, 100);
    EXPECT_TRUE (takeSnapshot (processor) == before);
}

// Each blob here is refused before it can change anything, and the time each refusal takes is
// printed; the final load shows the same slot text with harmless markup still goes through.
TEST (SavedState, HostileBlobsAreRefusedAndChangeNothing)
{
    // A state this plug-in writes, with the hostile part placed inside one A/B slot.
    const auto slotText = [] (const juce::String& insideSlotB)
    {
        // Builds a state this plug-in could write, whose slot B tree holds the given text after
        // its mix entry, so the markup under test sits only inside a stored slot.
        return R"(<ATRIUM5_KVO_STATE dspVersion="2" linkAll="0" usingB="0"><PARAMETERS><PARAM id="band1_thresh" value="-30"/></PARAMETERS>)"
               R"(<SLOT_A/><SLOT_B><PARAMETERS><PARAM id="mix" value="0.5"/>)" + insideSlotB + "</PARAMETERS></SLOT_B></ATRIUM5_KVO_STATE>";
    };

    // Puts count closing-tag openers between the given comment or CDATA delimiters; hidden
    // ("<!--", "-->", 3) gives "<!--</</</-->".
    const auto hidden = [] (const char* open, const char* close, int count)
    { return juce::String (open) + juce::String::repeatedString ("</", count) + close; };

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        // The 22 bytes that made the parser go round for ever.
        { "instruction then text inside an element", blobFromText ("<a><?x?>b</a>") },
        // The 79 bytes whose entity expansion ran the stack out.
        { "recursive entity", blobFromText (R"(<!DOCTYPE a [<!ENTITY x "&&x;">]><ATRIUM5_KVO_STATE dspVersion="&x;"/>)") },
        { "entity that sets a threshold",
          blobFromText (R"(<!DOCTYPE a [<!ENTITY x "-7">]><PARAMETERS><PARAM id="band1_thresh" value="&x;"/></PARAMETERS>)") },
        // 250 KB: closing tags hidden from the parser, then nesting far past the cap.
        { "closing tags hidden in a comment",
          blobFromText ("<PARAMETERS>" + hidden ("<!--", "-->", 50000) + juce::String::repeatedString ("<a>", 50000)) },
        { "closing tags hidden in CDATA",
          blobFromText ("<PARAMETERS>" + hidden ("<![CDATA[", "]]>", 50000) + juce::String::repeatedString ("<a>", 50000)) },
        { "instruction inside slot B", blobFromText (slotText ("<?x?>b")) },
        { "entity declaration inside slot B", blobFromText (slotText (R"(<!ENTITY x "-7">)")) },
        { "bad character reference inside slot B", blobFromText (slotText (R"(<PARAM id="band1_thresh" value="&#0;"/>)")) },
    };

    for (const auto& [name, blob] : cases)
    {
        SCOPED_TRACE (name);
        KorvaloAudioProcessor processor;
        makeLived (processor, 6);
        const auto before = takeSnapshot (processor);

        // The times are printed and not asserted; the assertions are only that nothing changed.
        const auto start = std::chrono::steady_clock::now();
        loadState (processor, blob);
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        std::cout << name << " (" << blob.getSize() << " bytes): refused in " << ms << " ms\n";

        EXPECT_TRUE (takeSnapshot (processor) == before);
        // No reset may be requested by a refused blob.
        EXPECT_FALSE (processor.engine.resetRequested.load());
    }

    // The same slot with harmless markup loads: the gate refuses no state this plug-in could write.
    KorvaloAudioProcessor processor;
    // A comment holding "</a>", CDATA holding "</b>", and escaped text in an attribute other than
    // value look like the hostile cases but must all be accepted.
    loadState (processor, blobFromText (slotText (R"(<!-- </a> --><![CDATA[</b>]]><PARAM id="band2_thresh" value="-20" note="&lt;/PARAM&gt;&#10;"/>)")));
    // The live tree is loaded into slot A, which is active because usingB is 0.
    EXPECT_FLOAT_EQ (plain (processor, "band1_thresh"), -30.0f);
    // Switching to slot B shows that the slot's entries before and after the harmless markup were
    // both read.
    processor.setActiveSlot (true);
    EXPECT_FLOAT_EQ (plain (processor, "mix"), 0.5f);
    EXPECT_FLOAT_EQ (plain (processor, "band2_thresh"), -20.0f);
}

// A length field that claims more than the blob holds must not stop a complete text from loading.
TEST (SavedState, LengthFieldLargerThanTheDataStillLoadsCompleteText)
{
    KorvaloAudioProcessor source;
    source.setParameterPlainValue ("band2_ratio", 7.5f);
    auto blob = saveState (source);
    // Replaces the second 32-bit word, the length field, with four times the blob's size, written
    // little-endian like the original.
    static_cast<juce::uint32*> (blob.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) blob.getSize() * 4);

    KorvaloAudioProcessor target;
    loadState (target, blob);
    EXPECT_EQ (plain (target, "band2_ratio"), 7.5f);
}

// Text between elements of a parameter tree is skipped, and a bare PARAMETERS root loads as well.
TEST (SavedState, TextBetweenElementsIsIgnored)
{
    KorvaloAudioProcessor processor;
    loadState (processor, blobFromText (R"(<PARAMETERS>stray text<PARAM id="band1_thresh" value="-31"/>more</PARAMETERS>)"));
    EXPECT_EQ (plain (processor, "band1_thresh"), -31.0f);
}

// Each case sets, or leaves out, the three root attributes and checks how they are read.
TEST (SavedState, DspVersionAndFlagsAreReadAndClamped)
{
    struct Case
    {
        juce::var dspVersion, linkAll, usingB;
        int expectedVersion;
        bool expectedLinkAll, expectedUsingB;
    };

    // Traced through the cases: 7 gives 2, while absent, 0, -4 and "abc" give 1; a flag is true
    // for "1", 1 and "2" and false for "0", 0, "abc" or no attribute.
    const Case cases[] = {
        { 7, "1", "1", 2, true, true },
        { {}, {}, {}, 1, false, false },
        { 0, "0", "0", 1, false, false },
        { -4, "abc", "abc", 1, false, false },
        { "abc", 1, 0, 1, true, false },
        { 1, "2", "1", 1, true, true },
        { 2, 0, 1, 2, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (("dspVersion " + c.dspVersion.toString() + ", linkAll " + c.linkAll.toString() + ", usingB " + c.usingB.toString()).toStdString());

        auto root = currentFormat (paramTree ({ { "band1_thresh", -20.0f } }));

        if (! c.dspVersion.isVoid()) root.setProperty ("dspVersion", c.dspVersion, nullptr);
        if (! c.linkAll.isVoid()) root.setProperty ("linkAll", c.linkAll, nullptr);
        if (! c.usingB.isVoid()) root.setProperty ("usingB", c.usingB, nullptr);

        KorvaloAudioProcessor processor;
        // Starts LINK ALL at the opposite of the expected result, so a load that ignored the flag
        // would fail.
        processor.setLinkAll (! c.expectedLinkAll);
        loadState (processor, blobFromTree (root));

        EXPECT_EQ (processor.dspVersion.load(), c.expectedVersion);
        EXPECT_EQ (processor.linkAll.load(), c.expectedLinkAll);
        EXPECT_EQ (processor.usingB.load(), c.expectedUsingB);
        // Whatever the flags hold, the parameters in the tree still load.
        EXPECT_EQ (plain (processor, "band1_thresh"), -20.0f);
    }
}

TEST (SavedState, MissingParameterKeepsItsValueAndMissingValueMeansDefault)
{
    // The same parameter tree, once bare and once under a current-format root, must load alike.
    const juce::ValueTree roots[] = {
        paramTree ({ { "band2_thresh", -30.0f }, { "band3_knee", {} }, { "noSuchParameter", 5.0f } }),
        currentFormat (paramTree ({ { "band2_thresh", -30.0f }, { "band3_knee", {} }, { "noSuchParameter", 5.0f } }), { { "dspVersion", 2 } }),
    };

    for (const auto& root : roots)
    {
        SCOPED_TRACE (root.getType().toString());
        KorvaloAudioProcessor processor;
        // These values all differ from the defaults, so keeping and resetting can be told apart.
        processor.setParameterPlainValue ("band1_thresh", -40.0f);
        processor.setParameterPlainValue ("band3_knee", 6.0f);
        processor.setParameterPlainValue ("xover3", 2000.0f);

        loadState (processor, blobFromTree (root));

        EXPECT_EQ (plain (processor, "band1_thresh"), -40.0f) << "not named by the loaded tree: kept";
        EXPECT_EQ (plain (processor, "xover3"), 2000.0f);
        EXPECT_EQ (plain (processor, "band2_thresh"), -30.0f);
        // The default of band3_knee is 0, so a named entry without a value resets it to 0 rather
        // than keeping 6.
        EXPECT_EQ (plain (processor, "band3_knee"), 0.0f) << "named without a value: back to the default";

        // The live tree names every parameter again, so the next save carries the kept value.
        const auto live = processor.parameters.copyState();
        EXPECT_EQ ((float) live.getChildWithProperty ("id", "band1_thresh")["value"], -40.0f);
        // An entry for an unknown id stays in the live tree, so it is saved again.
        EXPECT_TRUE (live.getChildWithProperty ("id", "noSuchParameter").isValid());

        KorvaloAudioProcessor reloaded;
        loadState (reloaded, saveState (processor));
        // The kept values survive a save and load into a new processor.
        EXPECT_EQ (allPlainValues (reloaded), allPlainValues (processor));
    }
}

TEST (SavedState, NonFiniteValuesAreTreatedAsAbsent)
{
    // "1e39" and "-1e40" are finite as doubles but infinite as the floats a parameter holds.
    const auto live = paramTree ({ { "band1_thresh", "nan" }, { "band2_ratio", "inf" }, { "xover1", "-inf" },
                                   { "band3_knee", "1e999" }, { "band4_thresh", -30.0f }, { "band5_makeup", "1e39" },
                                   { "band6_makeup", "-1e40" }, { "fromANewerVersion", "nan" }, { "kept", 0.5f } });
    // The stored slot mixes a NaN, a finite -12 and a text that is infinite as a float.
    const auto storedSlot = paramTree ({ { "band1_thresh", "NaN" }, { "band5_thresh", -12.0f }, { "band2_makeup", "1e39" } });

    // usingB 1 makes B the active slot, so the live tree is loaded into B and this slot becomes
    // the stored slot A.
    auto root = currentFormat (live, { { "dspVersion", 2 }, { "linkAll", 0 }, { "usingB", 1 } });
    root.appendChild (withChild (juce::ValueTree ("SLOT_A"), storedSlot), nullptr);

    KorvaloAudioProcessor processor;
    processor.setParameterPlainValue ("band1_thresh", -40.0f);
    processor.setParameterPlainValue ("band2_ratio", 6.0f);
    processor.setParameterPlainValue ("xover1", 200.0f);
    processor.setParameterPlainValue ("band3_knee", 3.0f);
    processor.setParameterPlainValue ("band5_makeup", 4.0f);
    processor.setParameterPlainValue ("band6_makeup", -5.0f);
    processor.setParameterPlainValue ("band2_makeup", 6.0f);

    loadState (processor, blobFromTree (root));

    // Each non-finite entry leaves its parameter as set above, while the finite band4_thresh
    // loads.
    EXPECT_EQ (plain (processor, "band1_thresh"), -40.0f);
    EXPECT_EQ (plain (processor, "band2_ratio"), 6.0f);
    EXPECT_EQ (plain (processor, "xover1"), 200.0f);
    EXPECT_EQ (plain (processor, "band3_knee"), 3.0f);
    EXPECT_EQ (plain (processor, "band4_thresh"), -30.0f);
    EXPECT_EQ (plain (processor, "band5_makeup"), 4.0f);
    EXPECT_EQ (plain (processor, "band6_makeup"), -5.0f);

    // The slot keeps its usable entries only; switching to it leaves the unusable one's parameter alone.
    EXPECT_FALSE (processor.slotA.getChildWithProperty ("id", "band1_thresh").isValid());
    EXPECT_FALSE (processor.slotA.getChildWithProperty ("id", "band2_makeup").isValid());
    // Switching to slot A applies only its surviving entries, so band5_thresh changes and the
    // other two keep their values.
    processor.setActiveSlot (false);
    EXPECT_EQ (plain (processor, "band1_thresh"), -40.0f);
    EXPECT_EQ (plain (processor, "band2_makeup"), 6.0f);
    EXPECT_EQ (plain (processor, "band5_thresh"), -12.0f);

    // No parameter may hold a non-finite value after the load and the switch.
    for (auto value : allPlainValues (processor))
        EXPECT_TRUE (std::isfinite (value));

    // The next save may carry no non-finite text in any tree, under any spelling.
    const auto saved = xmlTextOf (saveState (processor));
    EXPECT_FALSE (saved.containsIgnoreCase ("nan") || saved.containsIgnoreCase ("inf"));
    EXPECT_FALSE (saved.contains ("fromANewerVersion")) << "an unusable entry that names no parameter is dropped too";
    EXPECT_TRUE (saved.contains ("kept")) << "a usable one stays for the version that knows it";
}

// For each text, band1_thresh and band1_ratio must either take the number it reads as or keep
// their value, in the live tree and in a stored slot alike.
TEST (SavedState, ValueTextsThatAreNoNumberKeepTheParameter)
{
    struct Case
    {
        juce::String text;
        std::optional<float> threshold; // what band 1's threshold becomes; nothing: it keeps its value
        float ratio = 1.0f;              // what band 1's ratio becomes when the text is a number
    };

    // A number text of 402 characters, far past the length a writer produces.
    const auto fourHundredDigits = "-42." + juce::String::repeatedString ("0", 398);
    // The longest number text a file may hold, and one character more.
    const auto sixtyFourCharacters = "-42." + juce::String::repeatedString ("0", 60);
    const auto sixtyFiveCharacters = sixtyFourCharacters + "0";

    // The ratio expectation is used only when a threshold is given: -42 gives a ratio of 1 and a
    // threshold of -42, while the last text reads as 5 and leaves the threshold at 0, so each
    // value is expected inside its parameter's own range.
    const Case cases[] = {
        { "abc", {} }, { "", {} }, { "1,5", {} }, { "0x7f", {} }, { "--1", {} }, { "1e", {} }, { "-42dB", {} },
        { "nan", {} }, { "inf", {} }, { "1e39", {} }, { fourHundredDigits, {} }, { sixtyFiveCharacters, {} },
        { "-42", -42.0f }, { "-42.0", -42.0f }, { "-4.2e1", -42.0f }, { "-0.42e2", -42.0f }, { "-41.5", -41.5f },
        { sixtyFourCharacters, -42.0f },
        // Zero with an exponent that JUCE's own reader overflows to infinity, and a number that reader
        // loses its digits on: the parameter takes what the whole-text check read.
        { "0e400", 0.0f }, { "0e310", 0.0f }, { "-0e400", 0.0f }, { "0e9999999999", 0.0f },
        { "0.00000000000000000005e20", 0.0f, 5.0f },
    };

    // Only what the parameter state writes: a plain decimal number, maybe with an exponent.
    const std::regex cleanNumber (R"(-?[0-9]+(\.[0-9]+)?(e-?[0-9]+)?)");

    for (const auto& c : cases)
    {
        // Each slot is seen by loading the other one as the active slot and switching to it.
        for (const bool startOnB : { false, true })
        {
            // The trace names the slot that is switched to, the opposite of the one loaded as
            // active.
            SCOPED_TRACE ("value \"" + c.text.substring (0, 40) + "\", " + (startOnB ? "slot A" : "slot B") + " switched to");

            // Builds a new tree on each call, so the live tree and both slots each get their own
            // copy of the three entries.
            const auto withText = [&c] { return paramTree ({ { "band1_thresh", c.text }, { "band1_ratio", c.text },
                                                             { "fromANewerVersion", c.text } }); };
            // usingB picks which slot the live tree is loaded as; the other slot stays stored
            // until the switch below.
            auto root = currentFormat (withText(), { { "dspVersion", 2 }, { "usingB", startOnB ? 1 : 0 } });
            root.appendChild (withChild (juce::ValueTree ("SLOT_A"), withText()), nullptr);
            root.appendChild (withChild (juce::ValueTree ("SLOT_B"), withText()), nullptr);

            KorvaloAudioProcessor processor;
            processor.setParameterPlainValue ("band1_thresh", -30.0f);
            processor.setParameterPlainValue ("band1_ratio", 6.0f);

            loadState (processor, blobFromTree (root));

            EXPECT_EQ (plain (processor, "band1_thresh"), c.threshold.value_or (-30.0f)) << "live";
            // An unusable text leaves the ratio at 6, set before the load.
            EXPECT_EQ (plain (processor, "band1_ratio"), c.threshold ? c.ratio : 6.0f) << "live";

            // An unusable slot entry leaves the parameter as it is when the slot is switched to.
            processor.setParameterPlainValue ("band1_thresh", -20.0f);
            processor.setParameterPlainValue ("band1_ratio", 8.0f);
            processor.setActiveSlot (! startOnB);

            EXPECT_EQ (plain (processor, "band1_thresh"), c.threshold.value_or (-20.0f)) << "slot";
            EXPECT_EQ (plain (processor, "band1_ratio"), c.threshold ? c.ratio : 8.0f) << "slot";

            // Parses the saved text again and visits every PARAM in the live tree and in both
            // slots.
            const auto saved = juce::parseXML (xmlTextOf (saveState (processor)));
            ASSERT_NE (saved, nullptr);
            int numValues = 0, numForeign = 0;

            for (auto* tree : saved->getChildIterator())
            {
                // The live PARAMETERS sits directly under the root, while each slot holds its tree
                // as its first child.
                for (auto* params : tree->hasTagName ("PARAMETERS") ? juce::Array<juce::XmlElement*> { tree }
                                                                     : juce::Array<juce::XmlElement*> { tree->getFirstChildElement() })
                {
                    for (auto* param : params->getChildWithTagNameIterator ("PARAM"))
                    {
                        const auto value = param->getStringAttribute ("value").toStdString();
                        // Every saved value must be a clean number of at most 32 characters,
                        // whatever text was loaded.
                        EXPECT_TRUE (value.size() <= 32 && std::regex_match (value, cleanNumber)) << "saved again: " << value.substr (0, 40);
                        // Read alike by JUCE's reader and the C library's: "0e400" is 0 to one, infinity to the other.
                        EXPECT_EQ (juce::String (value).getDoubleValue(), std::strtod (value.c_str(), nullptr)) << "saved again: " << value;
                        numForeign += param->getStringAttribute ("id") == "fromANewerVersion" ? 1 : 0;
                        ++numValues;
                    }
                }
            }

            // At least two full sets of 92 entries across the three trees.
            EXPECT_GE (numValues, 2 * (int) processor.getParameters().size());
            // The foreign entry is saved again in all three trees when its text was a number, and
            // in none otherwise.
            EXPECT_EQ (numForeign, c.threshold ? 3 : 0) << "an entry of another version is kept only with a number";
        }
    }
}

// Elements other than PARAM must never reach a parameter, even carrying a parameter's id and a
// value.
TEST (SavedState, OnlyParamChildrenSetParameters)
{
    // Every value a parameter takes during the load, as the host would be told of it.
    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        std::vector<float> seen;
        void parameterValueChanged (int, float value) override { seen.push_back (value); }
        void parameterGestureChanged (int, bool) override {}
    };

    const char* texts[] = {
        R"(<PARAMETERS><OTHER id="band4_thresh" value="nan"/><PARAM id="band1_ratio" value="9"/></PARAMETERS>)",
        R"(<PARAMETERS><OTHER id="band4_thresh" value="-50"/><PARAM id="band1_ratio" value="9"/></PARAMETERS>)",
        R"(<PARAMETERS><PARAM id="band4_thresh" value="-21"/><OTHER id="band4_thresh" value="-50"/></PARAMETERS>)",
    };
    // The first two texts leave band4_thresh at -30, set before the load; the third sets it to -21
    // from its PARAM, and the OTHER element after it must not override that.
    const float expectedThreshold[] = { -30.0f, -30.0f, -21.0f };

    for (int i = 0; i < (int) std::size (texts); ++i)
    {
        SCOPED_TRACE (texts[i]);
        KorvaloAudioProcessor processor;
        processor.setParameterPlainValue ("band4_thresh", -30.0f);

        auto* threshold = processor.parameters.getParameter ("band4_thresh");
        Recorder recorder;
        threshold->addListener (&recorder);
        loadState (processor, blobFromText (texts[i]));
        threshold->removeListener (&recorder);

        EXPECT_EQ (plain (processor, "band4_thresh"), expectedThreshold[i]);
        // Band 1's ratio is 9 where its PARAM is present; in the third text it is not named and
        // stays at its default of 4.
        EXPECT_EQ (plain (processor, "band1_ratio"), i < 2 ? 9.0f : 4.0f);

        // Every reported value, converted back to plain, must equal the final threshold, so not
        // even a passing -50 or NaN was sent to the host.
        for (auto value : recorder.seen)
            EXPECT_FLOAT_EQ (threshold->convertFrom0to1 (value), expectedThreshold[i]) << "a foreign child reached the parameter";
    }
}

// A bare parameter tree sets values and the DSP version only, leaving slots and flags as they
// were.
TEST (SavedState, BareParameterTreeSetsVersionOneOnly)
{
    KorvaloAudioProcessor processor;
    makeLived (processor, 11);
    processor.dspVersion = 2;
    const auto before = takeSnapshot (processor);

    // threshB3 is an older id that the load rewrites to band3_thresh.
    loadState (processor, blobFromTree (paramTree ({ { "threshB3", -33.0f }, { "band1_ratio", 9.0f } })));

    // The version was 2 before the load, so 1 here is set by the bare tree's format.
    EXPECT_EQ (processor.dspVersion.load(), 1);
    EXPECT_EQ (plain (processor, "band3_thresh"), -33.0f);
    EXPECT_EQ (plain (processor, "band1_ratio"), 9.0f);
    EXPECT_EQ (processor.linkAll.load(), before.linkAll);
    EXPECT_EQ (processor.usingB.load(), before.usingB);
    EXPECT_EQ (processor.slotA.toXmlString(), before.slotA);
    EXPECT_EQ (processor.slotB.toXmlString(), before.slotB);
    // The load still requests a reset and clears the undo history, as any accepted load does.
    EXPECT_TRUE (processor.engine.resetRequested.load());
    EXPECT_FALSE (processor.undoManager.canUndo());

    // The older behaviour travels on: saved again, it reads back as version 1.
    KorvaloAudioProcessor reloaded;
    loadState (reloaded, saveState (processor));
    // Version 1 travels through a save, so the older behaviour is not lost after one reload.
    EXPECT_EQ (reloaded.dspVersion.load(), 1);
}

// Older-format states with their own flag names, and parameter trees under either tree name,
// inside a currentState child.
TEST (SavedState, OlderPluginStateWithItsFlagsAndTreeNames)
{
    struct Case
    {
        const char* childType;
        juce::var activeState, linkAllEnabled;
        bool expectedUsingB, expectedLinkAll;
    };

    // activeState is case-sensitive: only "B" selects slot B, while "b", "A" or no attribute keep
    // A; linkAllEnabled is true for "1" and 1, false for "0", "abc" or no attribute.
    const Case cases[] = {
        { "PARAMETERS", "B", "1", true, true },
        { "PARAMS", "B", {}, true, false },
        { "PARAMS", "b", 1, false, true },
        { "PARAMETERS", {}, "0", false, false },
        { "PARAMETERS", "A", "abc", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.childType) + " activeState " + c.activeState.toString());

        juce::ValueTree root ("ATRIUM5_PLUGIN_STATE");
        if (! c.activeState.isVoid()) root.setProperty ("activeState", c.activeState, nullptr);
        if (! c.linkAllEnabled.isVoid()) root.setProperty ("linkAllEnabled", c.linkAllEnabled, nullptr);

        // The stored tree mixes older ids with a current one, so migration and plain loading are
        // both checked.
        auto stored = paramTree ({ { "threshB3", -33.0f }, { "bandOn6", 0.0f }, { "xover2", 400.0f } }, c.childType);
        root.appendChild (withChild (juce::ValueTree ("currentState"), stored), nullptr);

        KorvaloAudioProcessor processor;
        makeLived (processor, 3);
        // Starts LINK ALL at the opposite of the expected result, so the flag must really be read.
        processor.setLinkAll (! c.expectedLinkAll);
        const auto before = takeSnapshot (processor);

        loadState (processor, blobFromTree (root));

        EXPECT_EQ (plain (processor, "band3_thresh"), -33.0f);
        EXPECT_EQ (plain (processor, "band6_on"), 0.0f);
        EXPECT_EQ (plain (processor, "xover2"), 400.0f);
        EXPECT_EQ (processor.dspVersion.load(), 1);
        EXPECT_EQ (processor.usingB.load(), c.expectedUsingB);
        EXPECT_EQ (processor.linkAll.load(), c.expectedLinkAll);
        // An older state carries no slots, so both stored slots stay as they were.
        EXPECT_EQ (processor.slotA.toXmlString(), before.slotA);
        EXPECT_EQ (processor.slotB.toXmlString(), before.slotB);
        // The live tree takes the current type name even when the file used PARAMS.
        EXPECT_EQ (processor.parameters.copyState().getType().toString(), "PARAMETERS");
        EXPECT_FALSE (processor.undoManager.canUndo());
        EXPECT_TRUE (processor.engine.resetRequested.load());
    }
}

// Only an older name followed by a single band digit from 1 to 6 is rewritten: B7, B0, B12,
// trailing characters, a missing digit, different case, current ids and unrelated names all stay.
TEST (SavedState, OlderIdsAreRewrittenOnlyWhenTheyNameABand)
{
    const std::pair<const char*, const char*> cases[] = {
        { "threshB3", "band3_thresh" }, { "ratioB2", "band2_ratio" }, { "attackB1", "band1_attack" },
        { "releaseB4", "band4_release" }, { "makeupB5", "band5_makeup" }, { "soloB6", "band6_solo" },
        { "muteB1", "band1_mute" }, { "bandOn6", "band6_on" },
        { "muteB7", "muteB7" }, { "soloB0", "soloB0" }, { "threshB12", "threshB12" }, { "ratioB2x", "ratioB2x" },
        { "threshB", "threshB" }, { "ThreshB3", "ThreshB3" }, { "band3_thresh", "band3_thresh" }, { "knee3", "knee3" },
    };

    juce::ValueTree tree ("PARAMETERS");

    for (const auto& [before, after] : cases)
        tree.appendChild (paramTree ({ { before, 1.0f } }).getChild (0).createCopy(), nullptr);

    // An element that is not PARAM keeps its older id, and a PARAM without an id is left without
    // one.
    juce::ValueTree notAParam ("OTHER");
    notAParam.setProperty ("id", "threshB3", nullptr);
    tree.appendChild (notAParam, nullptr);
    tree.appendChild (juce::ValueTree ("PARAM"), nullptr); // no id at all

    KorvaloAudioProcessor::migrateLegacyParamIds (tree);

    // Children keep their order, so each result is found at its case's index.
    for (int i = 0; i < (int) std::size (cases); ++i)
        EXPECT_EQ (tree.getChild (i)["id"].toString(), cases[i].second) << cases[i].first;

    EXPECT_EQ (notAParam["id"].toString(), "threshB3");
    EXPECT_FALSE (tree.getChild (tree.getNumChildren() - 1).hasProperty ("id"));
}

// Converting keeps the tree's properties, copies its children and gives the current type; any
// other type, or an invalid tree, gives an invalid result.
TEST (SavedState, OlderTreeNameIsConvertedAndOthersRefused)
{
    const juce::Identifier parametersType ("PARAMETERS");
    auto legacy = paramTree ({ { "band1_thresh", -10.0f }, { "band2_thresh", -11.0f } }, "PARAMS");
    // A property on the older tree itself, expected to survive the conversion.
    legacy.setProperty ("extra", 3, nullptr);

    const auto converted = KorvaloAudioProcessor::convertLegacyParamsTree (legacy, parametersType);
    EXPECT_EQ (converted.getType(), parametersType);
    EXPECT_EQ ((int) converted["extra"], 3);
    ASSERT_EQ (converted.getNumChildren(), 2);
    EXPECT_EQ (converted.getChild (1)["id"].toString(), "band2_thresh");
    // The converted children are new trees, so changing them cannot change the tree they came
    // from.
    EXPECT_NE (converted.getChild (0), legacy.getChild (0)) << "children must be copies";

    const auto current = paramTree ({ { "band1_thresh", -10.0f } });
    // A tree that already has the current type comes back as an equivalent copy, not as the same
    // tree.
    const auto copy = KorvaloAudioProcessor::convertLegacyParamsTree (current, parametersType);
    EXPECT_TRUE (copy.isEquivalentTo (current));
    EXPECT_NE (copy, current);

    EXPECT_FALSE (KorvaloAudioProcessor::convertLegacyParamsTree (juce::ValueTree ("OTHER"), parametersType).isValid());
    EXPECT_FALSE (KorvaloAudioProcessor::convertLegacyParamsTree ({}, parametersType).isValid());
}

// A load with LINK ALL on sets each band from the file alone and copies nothing between bands.
TEST (SavedState, LoadWithLinkAllOnCopiesNothingBetweenBands)
{
    KorvaloAudioProcessor source;
    source.setParameterPlainValue ("band2_thresh", -40.0f);
    source.setParameterPlainValue ("band4_ratio", 10.0f);
    source.setLinkAll (true);
    const auto blob = saveState (source);

    KorvaloAudioProcessor target;
    target.setLinkAll (true);
    loadState (target, blob);

    // Only band 2 moves from the default of -18; the others stay unlinked.
    EXPECT_EQ (thresholds (target), (std::vector<float> { -18, -40, -18, -18, -18, -18 }));
    EXPECT_EQ (lastThresholds (target), thresholds (target));
    // Band 1's ratio stays at its default of 4 rather than taking band 4's 10.
    EXPECT_EQ (plain (target, "band1_ratio"), 4.0f);
    EXPECT_EQ (plain (target, "band4_ratio"), 10.0f);
    // The restoring flag is down again once the load returns.
    EXPECT_FALSE (target.restoringState.load());
}

// Very large or padded states either load or are refused, in each case leaving finite in-range
// values, a bounded next save and working audio.
TEST (SavedState, LargeBlobsLoadOrAreRefusedAndNothingUnknownIsSavedAgain)
{
    // Joins count pieces made from their index into one string.
    const auto repeated = [] (int count, const std::function<std::string (int)>& piece)
    {
        std::string text;

        for (int k = 0; k < count; ++k)
            text += piece (k);

        return text;
    };

    // A current-format state with the given text added to the root's attributes, after the live
    // tree, and inside both the live tree and slot B's tree.
    const auto stateText = [] (const std::string& rootAttributes, const std::string& insideRoot, const std::string& insideLive)
    {
        return R"(<?xml version="1.0" encoding="UTF-8"?> <ATRIUM5_KVO_STATE dspVersion="2" linkAll="0" usingB="0")" + rootAttributes
               + R"(><PARAMETERS><PARAM id="band1_thresh" value="-30"/>)" + insideLive + "</PARAMETERS>" + insideRoot
               + R"(<SLOT_A/><SLOT_B><PARAMETERS><PARAM id="mix" value="0.5"/>)" + insideLive + "</PARAMETERS></SLOT_B></ATRIUM5_KVO_STATE>";
    };

    // 150000 entries for band2_ratio whose values run 1.25 to 19.25 by k % 19; put in both the
    // live tree and slot B, they make the 300000 of the case name.
    const auto duplicates = repeated (150000, [] (int k)
    { return R"(<PARAM id="band2_ratio" value=")" + std::to_string (1 + k % 19) + R"(.25"/>)"; });

    const struct
    {
        const char* name;
        std::string text;
        bool loads;
        // For duplicates, the last usable entry wins: 6.5 follows all 150000 in each tree.
        float band2Ratio; // the last usable entry for an id counts
    } cases[] = {
        { "80000 unknown attributes on the root (1.3 MB)",
          stateText (repeated (80000, [] (int k) { return " a" + std::to_string (k) + "=\"1\""; }), {}, {}), false, 4.0f },
        { "10 MB of unknown attributes",
          stateText (repeated (600000, [] (int k) { return " attribute" + std::to_string (k) + "=\"1\""; }), {}, {}), false, 4.0f },
        { "300000 repeated entries for one parameter (12 MB)",
          stateText ({}, {}, duplicates + R"(<PARAM id="band2_ratio" value="6.5" extra="x"/>)"), true, 6.5f },
        { "200000 unknown child elements",
          stateText ({}, repeated (200000, [] (int) { return "<UNKNOWN a=\"1\"/>"; }), {}), true, 4.0f },
        { "unknown children, properties and parameters in the parameter trees",
          stateText ({}, {}, repeated (100000, [] (int k)
          { return "<OTHER id=\"band2_ratio\" value=\"9\"/><PARAM id=\"newer" + std::to_string (k) + "\" value=\"0.5\" more=\"1\"/>"; })
                             + R"(<PARAM id="band2_ratio" value=")" + std::string (100000, '0') + "2.5\"/>"),
          true, 4.0f }, // a number text longer than any writer's is no value: the ratio keeps its own
        { "a sound state padded past 16 MB", stateText ({}, "<!--" + std::string (16 * 1024 * 1024, ' ') + "-->", {}), false, 4.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KorvaloAudioProcessor processor;
        const auto before = takeSnapshot (processor);
        // The length field states the whole text, so only the size and content of the text decide.
        const auto blob = blobFromBytes (c.text.data(), c.text.size(), (int) c.text.size());

        const auto start = std::chrono::steady_clock::now();
        loadState (processor, blob);
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        std::cout << c.name << " (" << blob.getSize() << " bytes): " << (c.loads ? "loaded" : "refused") << " in " << ms << " ms\n";

        if (c.loads)
        {
            EXPECT_EQ (plain (processor, "band1_thresh"), -30.0f);
            EXPECT_EQ (plain (processor, "band2_ratio"), c.band2Ratio);
        }
        else
        {
            // A refused state must leave everything as it was.
            EXPECT_TRUE (takeSnapshot (processor) == before);
        }

        // Whatever happened, each parameter must be finite and inside its range.
        for (auto* parameter : processor.getParameters())
        {
            const auto& range = dynamic_cast<juce::RangedAudioParameter&> (*parameter).getNormalisableRange();
            const auto value = range.convertFrom0to1 (parameter->getValue());
            EXPECT_TRUE (std::isfinite (value) && value >= range.start && value <= range.end) << parameter->getName (64);
        }

        // The next save holds the 92 parameters three times over and a bounded number of foreign entries.
        const auto saved = saveState (processor);
        // 256 KB bounds the next save however large the loaded text was.
        EXPECT_LE (saved.getSize(), 256u * 1024u);
        const auto text = xmlTextOf (saved);
        // Unknown elements and unknown attributes on PARAM entries are not saved again.
        EXPECT_FALSE (text.contains ("UNKNOWN") || text.contains ("OTHER") || text.contains ("extra=") || text.contains ("more="));
        int entries = 0;

        // Counts each band2_ratio entry in the saved text.
        for (int at = text.indexOf ("id=\"band2_ratio\""); at >= 0; at = text.indexOf (at + 1, "id=\"band2_ratio\""))
            ++entries;

        EXPECT_TRUE (entries >= 1 && entries <= 3) << entries << ": at most one entry in the live tree and in each slot";

        // Loading the saved state changes nothing more.
        KorvaloAudioProcessor again;
        // Loading the save and saving again gives the same bytes, so the reduced state is stable.
        loadState (again, saved);
        EXPECT_EQ (saveState (again), saved);

        if (c.loads)
        {
            // Slot B holds the same duplicates as the live tree and must come out at the same
            // value.
            processor.setActiveSlot (true);
            EXPECT_EQ (plain (processor, "mix"), 0.5f);
            EXPECT_EQ (plain (processor, "band2_ratio"), c.band2Ratio) << "slot B reads its entries the same way";
            processor.setActiveSlot (false);
        }

        // Audio goes on as usual.
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int block = 0; block < 8; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (channel, i, 0.5f * std::sin (0.05f * (float) (block * 512 + i)));

            processor.processBlock (buffer, midi);
        }

        // The peak of the last block's first channel must be finite and neither silent nor blown
        // up.
        const auto peak = buffer.getMagnitude (0, 512);
        EXPECT_TRUE (std::isfinite (peak) && peak > 0.01f && peak < 4.0f) << peak;
        processor.releaseResources();
    }
}

// A save no longer takes the parameter state's copy, which flushes into the tree and the undo history:
// it writes the parameters' values itself, and byte for byte as that copy did. A load on a host
// thread saves the same as the same load on the message thread.
TEST (SavedState, SavedParameterTreeIsTheParameterStatesCopyAndTheSameWhereverTheLoadRan)
{
    // The live PARAMETERS tree as the save writes it.
    const auto savedText = [] (KorvaloAudioProcessor& processor)
    {
        const auto xml = juce::parseXML (xmlTextOf (saveState (processor)));
        return xml->getChildByName ("PARAMETERS")->toString();
    };
    // The live tree as the parameter state's own copy gives it.
    const auto copiedText = [] (KorvaloAudioProcessor& processor)
    {
        return processor.parameters.copyState().createXml()->toString();
    };

    // Foreign entries with and without a value, values in texts of their own, another order than the
    // parameter state's, a parameter without value (its default) and parameters not named at all.
    const auto loaded = blobFromTree (currentFormat (paramTree ({ { "newerKnob", "0.25" },
                                                                  { "mix", "0.5" },
                                                                  { "band3_thresh", "-12" },
                                                                  { "newerSwitch", {} },
                                                                  { "band2_ratio", "6.50" },
                                                                  { "harmOut", {} },
                                                                  { "outputTrim", "-3.1" } }),
                                                     { { "dspVersion", 2 } }));

    KorvaloAudioProcessor processor;
    // A new processor, with every value at its default, must save the same text as the copy.
    EXPECT_EQ (savedText (processor), copiedText (processor)) << "a new processor";

    juce::Random random (5);
    scramble (processor, random);
    EXPECT_EQ (savedText (processor), copiedText (processor)) << "after edits";

    // The loaded tree adds foreign entries, some of them without a value.
    loadState (processor, loaded);
    const auto afterLoad = savedText (processor);
    EXPECT_EQ (afterLoad, copiedText (processor)) << "after a load with foreign entries";
    // The saved text holds both foreign ids, and -12 is written as "-12.0", the copy's format, not
    // as the loaded text.
    EXPECT_TRUE (afterLoad.contains ("newerKnob") && afterLoad.contains ("newerSwitch") && afterLoad.contains ("\"-12.0\""))
        << afterLoad;

    processor.setParameterPlainValue ("band3_thresh", -20.0f);
    processor.setParameterPlainValue ("mix", 0.75f);
    EXPECT_EQ (savedText (processor), copiedText (processor)) << "after edits of loaded values";

    // The parameters the state does not name keep their values, the same in both.
    KorvaloAudioProcessor onHostThread, onMessageThread;
    // Two generators with the same seed give both processors the same scrambled values before the
    // load.
    juce::Random sameForBoth (9), again (9);
    scramble (onHostThread, sameForBoth);
    scramble (onMessageThread, again);
    // One load runs on a plain thread and is joined before the other runs here, so the two saves
    // can be compared afterwards.
    std::thread ([&] { loadState (onHostThread, loaded); }).join();
    loadState (onMessageThread, loaded);
    EXPECT_EQ (xmlTextOf (saveState (onHostThread)), xmlTextOf (saveState (onMessageThread)));
}
