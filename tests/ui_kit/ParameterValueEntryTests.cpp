// The click-to-type value box on real parameters, and the number parsing it relies on.
#include "KitTestSupport.h"

#include "ui_kit/ui/ParameterValueEntry.h"

#include <clocale>
#include <cstdlib>

using atrium5::ui::ParameterValueEntry;
using atrium5::ui::parseNumber;
using atrium5::ui::tidyNumberText;
using kittest::leftButton;
using kittest::mouseEvent;
using kittest::notch;

// Each case gives the text, the unit the box would show and the number expected, or nullopt for a
// refusal. Surrounding spaces, a leading plus, a bare point at either end and an exponent are
// accepted, and the unit matches without regard to case ("12db" against "dB"). A unit the box does
// not show, hex, a comma, words, a second sign, a lone exponent or a repeated unit is refused, and
// so is a value that does not fit a finite float: 3.4e38 fits, 1e39 does not.
TEST (ParseNumber, TakesWholeFiniteDecimalNumbersWithAnOptionalUnit)
{
    // An empty expected value means the parser must answer nullopt for that text.
    struct Case { const char* text; const char* suffix; std::optional<float> expected; };

    // "1e-999" is refused along with the overflows: a value too small for a float is not rounded
    // to zero. "-0" is accepted and compares equal to 0.
    const std::vector<Case> cases {
        { "  -3.5 dB  ", "dB", -3.5f }, { "12db", "dB", 12.0f }, { "1e3", "", 1000.0f }, { "+3.25", "", 3.25f },
        { ".5", "", 0.5f }, { "2.", "", 2.0f }, { "-0", "", 0.0f }, { "7 Hz", "Hz", 7.0f }, { "3.4e38", "", 3.4e38f },
        { "3 dB", "", std::nullopt }, { "inf", "", std::nullopt }, { "-infinity", "", std::nullopt },
        { "nan", "", std::nullopt }, { "1e39", "", std::nullopt }, { "1e999", "", std::nullopt },
        { "1e-999", "", std::nullopt }, { "", "", std::nullopt }, { "   ", "", std::nullopt }, { "dB", "dB", std::nullopt },
        { "abc", "", std::nullopt }, { "1,5", "", std::nullopt }, { "1.5.2", "", std::nullopt }, { "12abc", "", std::nullopt },
        { "0x10", "", std::nullopt }, { "+-3", "", std::nullopt }, { "++3", "", std::nullopt }, { "1e", "", std::nullopt },
        { "3 dB dB", "dB", std::nullopt }, { "- 3", "", std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto parsed = parseNumber (c.text, c.suffix);
        // ASSERT rather than EXPECT, because the value below is dereferenced only when both sides
        // agree that there is one.
        ASSERT_EQ (parsed.has_value(), c.expected.has_value()) << "'" << c.text << "'";

        if (parsed)
        {
            EXPECT_FLOAT_EQ (*parsed, *c.expected) << "'" << c.text << "'";
        }
    }
}

TEST (ParseNumber, TakesTheUnicodeMinusSignAsAMinus)
{
    // Built from its UTF-8 bytes, so the case does not depend on how the compiler reads non-ASCII
    // text in the source.
    const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92")); // U+2212

    // The Unicode minus is accepted only where an ASCII minus would be: before the mantissa or in
    // the exponent ("1e−3" gives 0.001). Two minus signs, a plus then a minus, a trailing minus
    // and a space after the sign are all refused.
    const std::pair<juce::String, std::optional<float>> cases[] = {
        { minus + "12", -12.0f }, { " " + minus + "3.5 dB ", -3.5f }, { "1e" + minus + "3", 0.001f }, { minus + "0", 0.0f },
        { minus, std::nullopt }, { minus + minus + "3", std::nullopt }, { "+" + minus + "3", std::nullopt },
        { minus + "-3", std::nullopt }, { "3" + minus, std::nullopt }, { minus + " 3", std::nullopt },
    };

    for (const auto& [text, expected] : cases)
    {
        // Every case passes "dB" as the unit, so " −3.5 dB " is read with its unit stripped.
        const auto parsed = parseNumber (text, "dB");
        ASSERT_EQ (parsed.has_value(), expected.has_value()) << "'" << text << "'";

        if (parsed)
        {
            EXPECT_FLOAT_EQ (*parsed, *expected) << "'" << text << "'";
        }
    }
}

// Under a locale whose decimal separator is a comma, the C library's strtod reads "1,5" as 1.5.
// The parser must still take only the point and refuse the comma.
TEST (ParseNumber, ReadsAPointTheSameUnderACommaLocale)
{
    // Build a German locale into the build folder so the check does not depend on the machine's set.
    const auto folder = juce::File (KORVALO_UI_KIT_SNAPSHOT_DIR).getSiblingFile ("locales");
    // The compiled locale is kept in the build tree, so localedef runs only on the first run and
    // later runs reuse the folder.
    folder.createDirectory();
    const auto localeFolder = folder.getChildFile ("de_DE.UTF-8");

    // localedef is run only when the locale folder is missing. If it fails to start or to finish,
    // setlocale below fails and the test is skipped.
    if (! localeFolder.isDirectory())
    {
        // The child process runs localedef with the folder as its output, waiting at most 60
        // seconds.
        juce::ChildProcess localedef;

        if (localedef.start (juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8", localeFolder.getFullPathName() }))
            localedef.waitForProcessToFinish (60000);
    }

    ::setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
    // LOCPATH makes the C library look for the locale in the build folder. It is set only around
    // this call, so no other code sees it.
    const auto* set = std::setlocale (LC_NUMERIC, "de_DE.UTF-8");
    ::unsetenv ("LOCPATH");

    // A locale name can be accepted without its numeric rules taking effect, so the check also
    // asks strtod directly whether a comma now reads as a decimal point.
    if (set == nullptr || std::strtod ("1,5", nullptr) != 1.5)
    {
        // The locale is put back to "C" before skipping, so the tests that follow do not run under
        // a comma locale.
        std::setlocale (LC_NUMERIC, "C");
        GTEST_SKIP() << "no comma locale could be made here (install Debian's locales package)";
    }

    // All three texts are parsed while the comma locale is active.
    const auto pointText = parseNumber ("1.5", "");
    const auto commaText = parseNumber ("1,5", "");
    const auto withUnit = parseNumber ("-2.25 dB", "dB");
    // The locale is restored before any ASSERT, because a failing ASSERT returns at once and would
    // leave the whole test process under the German locale.
    std::setlocale (LC_NUMERIC, "C");

    ASSERT_TRUE (pointText.has_value());
    EXPECT_FLOAT_EQ (*pointText, 1.5f);
    // The comma text is refused rather than read as 1.5, which shows the parser does not use the
    // locale's separator.
    EXPECT_FALSE (commaText.has_value());
    ASSERT_TRUE (withUnit.has_value());
    EXPECT_FLOAT_EQ (*withUnit, -2.25f);
}

// Only the number at the start of the text is tidied, and the unit after it is kept. Zeros after
// the point are dropped, and so is the point if nothing is left after it ("10." gives "10"). A
// negative zero loses its sign ("-0.0 dB" gives "0 dB"), while a plus sign is kept ("+3.10" gives
// "+3.1"). Text with no leading number, such as "Off", is returned unchanged.
TEST (TidyNumberText, DropsTrailingZerosOfTheLeadingNumberOnly)
{
    struct Case { const char* text; const char* expected; };

    for (const auto& c : { Case { "1.50 dB", "1.5 dB" }, Case { "2.000 kHz", "2 kHz" }, Case { "-0.0 dB", "0 dB" },
                           Case { "+3.10", "+3.1" }, Case { "100 Hz", "100 Hz" }, Case { "0.0", "0" },
                           Case { "10.", "10" }, Case { "", "" }, Case { "Off", "Off" }, Case { "-0", "0" } })
        EXPECT_EQ (tidyNumberText (c.text), juce::String (c.expected)) << c.text;
}

namespace
{
// A gain box on the test processor's "gain" parameter. A gesture counter sees every begin and end
// sent to the host, and a manual clock drives the box's coalescer, so wheel and key runs end only
// when a test advances the clock.
class ValueEntryTest : public ::testing::Test
{
protected:
    // The box is sized 120 by 44, the size the snapshot test checks.
    ValueEntryTest()
    {
        entry.setBounds (0, 0, 120, 44);
        // The coalescer uses the fixture's clock, so idle times are counted in steps the tests
        // control.
        entry.getCoalescer().setClock (clock.function());
    }

    // The Pro Tools override is cleared on teardown, so a test that sets it cannot change the
    // modifier rules seen by later tests.
    ~ValueEntryTest() override { atrium5::ui::detail::overrideProToolsHost (std::nullopt); }

    /** Opens the box, types a text and presses Return; answers whether the box took it. */
    bool typeAndCommit (ParameterValueEntry& box, const juce::String& text)
    {
        // The dispatch loop runs for a few milliseconds before the commit, so the editor's
        // text-change callbacks arrive first. That is the path that clears a refusal, as
        // TypingAfterARefusalClearsTheMessage shows.
        box.beginEditing();
        box.getEditor().setText (text, true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        // The result is read before flushToTree, so it reports only whether the box took the text.
        // flushToTree then lets the processor's state and undo history catch up with the change.
        const auto accepted = box.commitEditing();
        processor.flushToTree();
        return accepted;
    }

    // Runs the message loop for 10 ms, so posted callbacks, such as those from editor text
    // changes, are handled.
    void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (10); }

    // The members are built in the order they are declared. The counter, gain and entry all refer
    // to the processor, and the entry also refers to gain and the processor's undo manager, so the
    // processor must come first.
    kittest::TestProcessor processor;
    kittest::GestureCounter counter { processor };
    kittest::ManualClock clock;
    juce::RangedAudioParameter& gain = processor.param ("gain");
    // The third argument is the text the editor's tooltip falls back to;
    // TypingAfterARefusalClearsTheMessage expects "Output gain" after a refusal is cleared.
    ParameterValueEntry entry { gain, "Gain", "Output gain", &processor.undoManager };
};
}

// Gain runs from -60 to 0 dB, starts at -12 dB, and snaps to 0.5 dB steps, so "-20.3" lands on
// -20.5. Each accepted text is exactly one gesture (one begin, matched by an end) and one undo
// step. Each refused text leaves the value, the gestures and the text in place, keeps the editor
// open, and puts the range message in both the tooltip and the accessibility description.
TEST_F (ValueEntryTest, TypedTextsApplyOneGestureOrAreRefusedWithTheRangeMessage)
{
    const juce::String refused = "Invalid value. Enter -60.0 to 0.0";
    struct Case { juce::String text; std::optional<float> applied; };
    // This is U+2212, the sign word processors write, so pasted values with it are accepted.
    const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92")); // U+2212, as word processors write it

    // "-1e1" is accepted as -10. The Unicode minus followed by "-" is refused, "5" and "-60.1"
    // fall outside the range, and "1e39" does not fit a float.
    const std::vector<Case> cases {
        { "-20", -20.0f }, { "  -30.5 ", -30.5f }, { "-20.3", -20.5f }, { "-1e1", -10.0f }, { "-60", -60.0f },
        { minus + "25", -25.0f }, { minus + "-25", std::nullopt },
        { "0", 0.0f }, { "+0", std::nullopt /* equal to the value just set: closes without a gesture */ },
        { "5", std::nullopt }, { "-60.1", std::nullopt }, { "abc", std::nullopt }, { "", std::nullopt },
        { "-3,5", std::nullopt }, { "inf", std::nullopt }, { "nan", std::nullopt }, { "1e39", std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto before = processor.plain ("gain");
        const auto beginsBefore = counter.beginsOf (gain);
        // The cases run in order against one box, so each starts from the value the previous
        // accepted case left. "+0" comes straight after "0".
        const auto accepted = typeAndCommit (entry, c.text);

        if (c.applied)
        {
            EXPECT_TRUE (accepted) << c.text;
            EXPECT_FALSE (entry.isEditing()) << c.text;
            EXPECT_FLOAT_EQ (processor.plain ("gain"), *c.applied) << c.text;
            // Exactly one begin per accepted text, whatever the value. A following equal end shows
            // that the gesture was closed before commitEditing returned.
            EXPECT_EQ (counter.beginsOf (gain), beginsBefore + 1) << c.text;
            EXPECT_EQ (counter.endsOf (gain), counter.beginsOf (gain)) << c.text;
            continue;
        }

        EXPECT_EQ (processor.plain ("gain"), before) << c.text;
        EXPECT_EQ (counter.beginsOf (gain), beginsBefore) << c.text;

        // "+0" equals the 0 just written, so it is accepted but closes without a gesture or an
        // undo step, like unchanged text.
        if (c.text == "+0")
        {
            EXPECT_TRUE (accepted);
            EXPECT_FALSE (entry.isEditing());
            continue;
        }

        EXPECT_FALSE (accepted) << c.text;
        EXPECT_TRUE (entry.isEditing()) << c.text;
        EXPECT_TRUE (entry.isInvalid()) << c.text;
        // A refused text stays in the editor exactly as typed, so the user can correct it instead
        // of typing it again.
        EXPECT_EQ (entry.getEditor().getText(), c.text) << c.text;
        EXPECT_EQ (entry.getEditor().getTooltip(), refused) << c.text;
        EXPECT_EQ (entry.getDescription(), refused) << c.text;
        // Cancelling clears the refusal. An empty description afterwards shows the range message
        // does not outlive the edit.
        entry.cancelEditing();
        EXPECT_EQ (entry.getDescription(), juce::String()) << c.text;
    }

    // Every accepted value is its own undo step.
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE (processor.undoManager.undo());

    // Seven cases were accepted (-20, -30.5, -20.5, -10, -60, -25 and 0), and seven undos lead
    // back to the starting -12. Nothing left to undo shows that "+0" and the refused texts added
    // no steps.
    EXPECT_FLOAT_EQ (processor.plain ("gain"), -12.0f);
    EXPECT_FALSE (processor.undoManager.canUndo());
}

// Trim shows "0.0 dB", so its box accepts a typed " dB" in any case, or no unit at all. A wrong
// unit, a bare unit, or 30 dB (outside plus or minus 24) is refused with a message that names the
// unit.
TEST_F (ValueEntryTest, ABoxShowingAUnitTakesItBack)
{
    auto& trim = processor.param ("trim");
    ParameterValueEntry trimBox { trim, "Trim", {}, &processor.undoManager };
    EXPECT_EQ (trim.getText (trim.getValue(), 64), "0.0 dB");

    struct Case { const char* text; std::optional<float> applied; };

    for (const auto& c : { Case { "3 dB", 3.0f }, Case { "-4.5dB", -4.5f }, Case { "2.5 db", 2.5f }, Case { "1.2", 1.2f },
                           Case { "3 dBx", std::nullopt }, Case { "dB", std::nullopt }, Case { "30 dB", std::nullopt } })
    {
        // Each case opens the box again from the value the previous accepted case left. The final
        // accepted case, "1.2", is the value checked at the end.
        const auto accepted = typeAndCommit (trimBox, c.text);
        EXPECT_EQ (accepted, c.applied.has_value()) << c.text;

        if (c.applied)
        {
            // EXPECT_NEAR instead of an exact compare: the trim's normalised round trip need not
            // give back exactly 1.2.
            EXPECT_NEAR (processor.plain ("trim"), *c.applied, 1e-5f) << c.text;
        }
        else
        {
            EXPECT_EQ (trimBox.getEditor().getTooltip(), "Invalid value. Enter -24.0 dB to 24.0 dB") << c.text;
        }

        // Called whether or not the text was accepted, so each case starts from a closed box.
        trimBox.cancelEditing();
    }

    // What the box shows, typed back unchanged apart from spacing, is accepted as the same value.
    trimBox.beginEditing();
    // The editor opens showing the current value in the box's own format, unit included.
    const auto shown = trimBox.getEditor().getText();
    // A trailing space is added, so the text differs from what the editor opened with and goes
    // through the parser instead of being treated as unchanged.
    trimBox.getEditor().setText (shown + " ", true);
    EXPECT_TRUE (trimBox.commitEditing());
    EXPECT_NEAR (processor.plain ("trim"), 1.2f, 1e-5f);
}

TEST_F (ValueEntryTest, TypingAfterARefusalClearsTheMessage)
{
    // typeAndCommit leaves the box open and marked invalid with "abc" in it.
    EXPECT_FALSE (typeAndCommit (entry, "abc"));
    ASSERT_TRUE (entry.isInvalid());

    // Setting the same refused text again is not an edit, so the refusal and its message stay.
    entry.getEditor().setText ("abc", true); // the refused text again: still refused
    pump();
    EXPECT_TRUE (entry.isInvalid());

    // Any change to the text clears the refusal at once, before a commit, and restores the tooltip
    // given at construction.
    entry.getEditor().setText ("abcd", true);
    pump();
    EXPECT_FALSE (entry.isInvalid());
    EXPECT_EQ (entry.getEditor().getTooltip(), "Output gain");
    EXPECT_TRUE (entry.isEditing());
}

// The editor opens on "-12.0". Committing it untouched, or typing "-12", which parses to the same
// value, closes the box without a gesture or undo step. Setting a parameter to the value it
// already has writes nothing.
TEST_F (ValueEntryTest, UnchangedTextClosesWithoutAnUndoStepOrGesture)
{
    entry.beginEditing();
    // The default -12 is shown with one decimal.
    EXPECT_EQ (entry.getEditor().getText(), "-12.0");
    EXPECT_TRUE (entry.commitEditing());
    EXPECT_FALSE (entry.isEditing());

    EXPECT_TRUE (typeAndCommit (entry, "-12"));
    EXPECT_FALSE (entry.isEditing());
    EXPECT_EQ (counter.beginsOf (gain), 0);
    EXPECT_FALSE (processor.undoManager.canUndo());
}

// Focus loss commits a good text and drops a refused one ("-99" is below -60). Either way the box
// closes and the refusal is cleared.
TEST_F (ValueEntryTest, LosingFocusWithARefusedTextClosesAndDropsIt)
{
    EXPECT_FALSE (typeAndCommit (entry, "-99"));
    // onFocusLost is called directly to stand in for the editor losing keyboard focus.
    entry.getEditor().onFocusLost();
    EXPECT_FALSE (entry.isEditing());
    EXPECT_FALSE (entry.isInvalid());
    EXPECT_FLOAT_EQ (processor.plain ("gain"), -12.0f);

    // A good text is committed on the way out.
    entry.beginEditing();
    entry.getEditor().setText ("-6", true);
    entry.getEditor().onFocusLost();
    EXPECT_FALSE (entry.isEditing());
    EXPECT_FLOAT_EQ (processor.plain ("gain"), -6.0f);
}

// A reset click is a Ctrl (command) click outside Pro Tools and an Alt click inside it. Ctrl+Shift
// outside Pro Tools, or Ctrl inside it, is an ordinary press that opens the editor. A reset writes
// the default, -12, as one gesture and one undo step with an empty description.
TEST_F (ValueEntryTest, ResetClickReturnsToTheDefaultAsOneUnnamedStep)
{
    struct Case { bool proTools; int mods; bool resets; };
    const auto ctrl = juce::ModifierKeys::commandModifier;
    const auto alt = juce::ModifierKeys::altModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    for (const auto& c : { Case { false, ctrl, true }, Case { true, alt, true },
                           Case { false, ctrl | shift, false }, Case { true, ctrl, false } })
    {
        // The override makes the box treat the host as Pro Tools or not for this case only.
        atrium5::ui::detail::overrideProToolsHost (c.proTools);
        // Each case starts at -40 with an empty undo history and a cleared begin count. An undo
        // back to -40 then proves the reset made exactly one step.
        gain.setValueNotifyingHost (gain.convertTo0to1 (-40.0f));
        processor.flushToTree();
        processor.undoManager.clearUndoHistory();
        counter.begins.clear();

        // The press carries the case's modifiers together with the left button, as a real click
        // would.
        entry.mouseDown (mouseEvent (entry, { 30, 30 }, juce::ModifierKeys (c.mods | leftButton)));
        processor.flushToTree();

        // The label names the host and the raw modifier flags, so a failing case can be told
        // apart.
        const auto label = juce::String (c.proTools ? "Pro Tools " : "") + juce::String (c.mods);

        if (c.resets)
        {
            EXPECT_FALSE (entry.isEditing()) << label;
            EXPECT_FLOAT_EQ (processor.plain ("gain"), -12.0f) << label;
            EXPECT_EQ (counter.beginsOf (gain), 1) << label;
            EXPECT_EQ (processor.undoManager.getUndoDescription(), juce::String()) << label;
            ASSERT_TRUE (processor.undoManager.undo()) << label;
            EXPECT_FLOAT_EQ (processor.plain ("gain"), -40.0f) << label;
        }
        else
        {
            EXPECT_TRUE (entry.isEditing()) << label; // an ordinary press opens the editor
            EXPECT_FLOAT_EQ (processor.plain ("gain"), -40.0f) << label;
            entry.cancelEditing();
        }
    }

    // At the default already, a reset click does nothing.
    atrium5::ui::detail::overrideProToolsHost (false);
    // The gain is set to its default directly, so the reset click below has nothing to change.
    gain.setValueNotifyingHost (gain.getDefaultValue());
    counter.begins.clear();
    entry.mouseDown (mouseEvent (entry, { 30, 30 }, juce::ModifierKeys (ctrl | leftButton)));
    // No begin is sent: a reset that would not change the value sends no gesture.
    EXPECT_EQ (counter.beginsOf (gain), 0);
}

// A notch moves the gain by a twentieth of its 60 dB range, 3 dB, so three notches take -12 to -3.
// Notches 100 ms apart on the coalescer's clock join one gesture. The run ends after 300 ms
// without a notch (299 ms is not enough) or at once when the mouse leaves the box, and it makes
// one undo step named "Adjust value".
TEST_F (ValueEntryTest, WheelNotchesAreOneAdjustValueStepEndingWhenIdleOrOnLeaving)
{
    for (int i = 0; i < 3; ++i)
    {
        // Each event gets its own later timestamp, while the coalescer reads the fixture clock,
        // which is advanced by hand below.
        entry.mouseWheelMove (mouseEvent (entry, { 30, 30 }, {}, 1000 + 100 * i), notch (0.42f));
        processor.flushToTree();
        clock.now += 100;
    }

    EXPECT_FLOAT_EQ (processor.plain ("gain"), -3.0f); // three steps of a twentieth of 60 dB
    EXPECT_EQ (counter.beginsOf (gain), 1);

    clock.now += 299;
    // checkIdle is called by hand, so the run ends only when the clock has reached the idle time.
    entry.getCoalescer().checkIdle();
    EXPECT_EQ (counter.endsOf (gain), 0);
    clock.now += 1;
    entry.getCoalescer().checkIdle();
    EXPECT_EQ (counter.endsOf (gain), 1);

    // The undo step exists only after the gesture ended, and a single undo takes the value back to
    // -12 with nothing left.
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Adjust value");
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_FLOAT_EQ (processor.plain ("gain"), -12.0f);
    EXPECT_FALSE (processor.undoManager.canUndo());

    // Leaving the box ends a run at once.
    entry.mouseWheelMove (mouseEvent (entry, { 30, 30 }, {}, 5000), notch (-0.42f));
    // The second begin shows that the notch after the undo opened a new run instead of adding to
    // the old one.
    EXPECT_EQ (counter.beginsOf (gain), 2);
    // The exit point (130, 30) lies outside the 120-pixel-wide box.
    entry.mouseExit (mouseEvent (entry, { 130, 30 }, {}));
    EXPECT_EQ (counter.endsOf (gain), 2);
}

// Escape on a closed box is not consumed, so the key can go on to other components. Return opens
// the editor and Escape closes it. Up steps 3 dB (-12 to -9), Shift+Down steps a fine 0.6 dB
// snapped to 0.5 (to -9.5), and Cmd+Up is not consumed. Both steps share one gesture until
// endGesture closes it.
TEST_F (ValueEntryTest, KeysOpenCancelAndStep)
{
    EXPECT_FALSE (entry.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (entry.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (entry.isEditing());
    EXPECT_TRUE (entry.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (entry.isEditing());

    EXPECT_TRUE (entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (entry.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_NEAR (processor.plain ("gain"), -9.5f, 1e-5f); // up 3 dB, down a fine 0.6 dB snapped to 0.5 dB steps
    EXPECT_EQ (counter.beginsOf (gain), 1);
    entry.getCoalescer().endGesture();
    EXPECT_EQ (counter.endsOf (gain), 1);
}

// Keys sent to the window's peer go to whichever component has keyboard focus, as real typing
// does. Escape typed into the editor must close it without writing the typed "-3".
TEST_F (ValueEntryTest, EscapeTypedIntoTheOpenFieldCancelsAndWritesNothing)
{
    // A window, so that the keys travel as typed keys do: to the focused text field.
    juce::Component window;
    window.setBounds (80, 80, 200, 80);
    window.addAndMakeVisible (entry);
    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (true);
    // Waits up to 2 seconds for the window to gain focus. The result is not asserted, because the
    // editor focus is checked below.
    kittest::pumpUntil ([&] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); }, 2000);

    entry.beginEditing();
    ASSERT_TRUE (entry.isEditing());
    // grabKeyboardFocus is retried inside the wait, because it can fail until the window itself is
    // focused.
    ASSERT_TRUE (kittest::pumpUntil ([this] { entry.getEditor().grabKeyboardFocus(); return entry.getEditor().hasKeyboardFocus (false); }, 2000));

    auto* peer = window.getPeer();

    // Each character is sent as a key press whose text character is the same character.
    for (auto c : juce::String ("-3"))
        peer->handleKeyPress (juce::KeyPress ((int) c, {}, c));

    EXPECT_TRUE (entry.getEditor().getText().contains ("-3"));
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));

    // The field reports Escape through the message loop.
    EXPECT_TRUE (kittest::pumpUntil ([this] { return ! entry.isEditing(); }, 1000)) << "Escape left the box open";
    // The value is still -12 and no gesture began, so the typed "-3" never reached the parameter.
    EXPECT_FLOAT_EQ (processor.plain ("gain"), -12.0f);
    EXPECT_EQ (counter.beginsOf (gain), 0);
    // The entry is a fixture member, so it is taken out of the window before the window leaves the
    // desktop and is destroyed.
    window.removeChildComponent (&entry);
    window.removeFromDesktop();
}

// Each case starts from -12. A notch adds 3 dB and Shift+notch a fine 0.6 dB, which snaps to
// -11.5. While the editor is open, or with any mouse button held, the wheel changes nothing.
TEST_F (ValueEntryTest, TheWheelStepsFineWithShiftAndIsIgnoredWhileTypingOrWithAButtonHeld)
{
    const struct
    {
        const char* what;
        int mods;
        bool typing;
        float expected;
    } cases[] = {
        { "a notch", 0, false, -9.0f },
        { "Shift and a notch", juce::ModifierKeys::shiftModifier, false, -11.5f }, // 0.6 dB, on the 0.5 dB grid
        { "while typing", 0, true, -12.0f },
        { "left button held", leftButton, false, -12.0f },
        { "right button held", juce::ModifierKeys::rightButtonModifier, false, -12.0f },
    };

    // Each event is a second later than the one before, so no case's notch is timed as part of a
    // previous case's run.
    juce::int64 time = 1000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        gain.setValueNotifyingHost (gain.convertTo0to1 (-12.0f));

        if (c.typing)
            entry.beginEditing();

        entry.mouseWheelMove (mouseEvent (entry, { 30, 30 }, juce::ModifierKeys (c.mods), time += 1000), notch (0.42f));
        EXPECT_FLOAT_EQ (processor.plain ("gain"), c.expected);
        // Both calls run after every case, so each case starts with the editor closed and no
        // gesture open.
        entry.cancelEditing();
        entry.getCoalescer().endGesture();
    }
}

// Disabling the box ends an open wheel run at once. With the real clock (setClock(nullptr)), a run
// ends from the coalescer's own timer within 3 seconds, with no test code calling checkIdle.
TEST_F (ValueEntryTest, DisablingTheBoxEndsItsWheelRunAndARunEndsOnItsOwnTimer)
{
    entry.mouseWheelMove (mouseEvent (entry, { 30, 30 }, {}, 1000), notch (0.42f));
    ASSERT_EQ (counter.beginsOf (gain), 1);
    ASSERT_EQ (counter.endsOf (gain), 0);

    // Disabled while the run's gesture is still open, so a missing end would be seen at once.
    entry.setEnabled (false);
    EXPECT_EQ (counter.endsOf (gain), 1) << "a disabled box left its gesture open";
    entry.setEnabled (true);

    // With the real clock, the run closes after its idle time with nobody calling the idle check.
    entry.getCoalescer().setClock (nullptr);
    entry.mouseWheelMove (mouseEvent (entry, { 30, 30 }, {}, 5000), notch (0.42f));
    ASSERT_EQ (counter.beginsOf (gain), 2);
    EXPECT_TRUE (kittest::pumpUntil ([this] { return counter.endsOf (gain) == 2; }, 3000)) << "the run never ended";
}

// While canInteract answers false, neither beginEditing nor the wheel does anything. Once it
// answers true the editor opens; disabling the box then closes it, and a left press on the
// disabled box does not open it again.
TEST_F (ValueEntryTest, CanInteractAndDisablingStopEdits)
{
    bool allowed = false;
    entry.canInteract = [&] { return allowed; };
    entry.beginEditing();
    EXPECT_FALSE (entry.isEditing());
    entry.mouseWheelMove (mouseEvent (entry, { 30, 30 }, {}, 1000), notch (0.42f));
    EXPECT_EQ (counter.beginsOf (gain), 0);

    allowed = true;
    entry.beginEditing();
    ASSERT_TRUE (entry.isEditing());
    entry.setEnabled (false);
    EXPECT_FALSE (entry.isEditing());
    entry.mouseDown (mouseEvent (entry, { 30, 30 }, leftButton));
    EXPECT_FALSE (entry.isEditing());
}

// The snapshot must be 120 by 44, the fixture's size. Ink is counted in the caption band and the
// value band, and after a refused text the top pixel row must carry the warning outline.
TEST_F (ValueEntryTest, SnapshotShowsCaptionValueAndTheRefusalOutline)
{
    const auto background = entry.backgroundColour;
    const auto image = kittest::snapshot (entry, "value_entry.png");
    ASSERT_EQ (image.getWidth(), 120);
    ASSERT_EQ (image.getHeight(), 44);

    // Text drawn in the caption row (top) and the value row (below it), inside the box's inset.
    const auto inkIn = [&] (const juce::Image& img, juce::Rectangle<int> area)
    {
        // Counts the pixels in the area that differ from the box background by more than 120.
        return kittest::pixelsDifferingFrom (img.getClippedImage (area), background, 120);
    };

    // Caption band: 100 by 12 at (9, 5).
    EXPECT_GT (inkIn (image, { 9, 5, 100, 12 }), 15);  // "GAIN"
    // Value band: 100 by 18 at (9, 20).
    EXPECT_GT (inkIn (image, { 9, 20, 100, 18 }), 30); // "-12.0"

    // The refused state draws the warning outline.
    typeAndCommit (entry, "abc");
    const auto refusedImage = kittest::snapshot (entry, "value_entry_refused.png");
    int warningPixels = 0;

    // Only row 0, columns 10 to 109, is scanned. More than 50 of these 100 pixels must fall in the
    // colour window tested below.
    for (int x = 10; x < 110; ++x)
    {
        const auto p = refusedImage.getPixelAt (x, 0);
        if (p.getRed() > 180 && p.getGreen() > 80 && p.getGreen() < 160 && p.getBlue() < 150)
            ++warningPixels;
    }

    EXPECT_GT (warningPixels, 50);
}
