// The keyboard of a real editor: the registered rows, each key's action on the real processor (keys
// delivered through the window's peer), the shortcut sheet, the keys the shortcuts must leave alone,
// and the keyboard coming back to the window when a dialog closes.
#include "editor/EditorTestSupport.h"
#include "presets/PresetDialogs.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

using namespace editortest;

namespace
{
// Plain int flags, so the rows below can join them with | (command | shift) before they are
// wrapped in juce::ModifierKeys.
constexpr int command = juce::ModifierKeys::commandModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

// One expected row of the shortcut list: keys holds the exact key presses the row must register,
// and hasAction says whether the row carries a callable action.
struct Row
{
    const char* section;
    juce::String keysText;
    juce::String description;
    juce::Array<juce::KeyPress> keys;
    bool hasAction;
};

// Unlike letter() from the support header, this leaves the text character at 0. That is how the
// registered keys are compared, and it is how Ctrl combinations are sent.
juce::KeyPress code (char c, int modifiers = 0) { return juce::KeyPress (c, juce::ModifierKeys (modifiers), 0); }
} // namespace

using EditorShortcutsTest = EditorWindow;

// The list holds 22 rows: seven CONTROLS rows that are text only, then the 15 rows of expected,
// which are compared field by field at entries 7 to 21.
TEST_F (EditorShortcutsTest, RegistersTheRowsInOrderUnderTheirSections)
{
    const auto& entries = editor->shortcutList.entries;
    // ASSERT rather than EXPECT, so a shorter list stops the test before the loops below index
    // past its end.
    ASSERT_EQ (entries.size(), 22u);

    // The first seven rows only describe mouse and arrow use: no keys are bound and no action is
    // set.
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ (entries[i].section, "CONTROLS") << i;
        EXPECT_TRUE (entries[i].keys.isEmpty()) << i;
        EXPECT_EQ (entries[i].action, nullptr) << i;
    }

    EXPECT_EQ (entries[0].keysText, "Drag");
    EXPECT_EQ (entries[6].keysText, "ARROWS");

    // The "1 to 6" and "?" rows are text only here (no keys, no action), although later tests show
    // those keys working through the editor.
    const std::vector<Row> expected {
        { "KORVALO", "CTRL Z", "Undo", { code ('z', command) }, true },
        { "KORVALO", "CTRL SHIFT Z or CTRL Y", "Redo", { code ('z', command | shift), code ('y', command) }, true },
        { "KORVALO", "1 to 6", juce::String::fromUTF8 ("Show that band \xe2\x80\x94 the control bar retargets"), {}, false },
        { "KORVALO", "S", "Solo the shown band", { code ('s') }, true },
        { "KORVALO", "M", "Mute the shown band", { code ('m') }, true },
        { "KORVALO", "B", "Bypass the shown band (its ON chip)", { code ('b') }, true },
        { "KORVALO", "A", "Toggle the A / B slot", { code ('a') }, true },
        { "KORVALO", "?", "Open this shortcut sheet", {}, false },
        { "SPECTRUM DISPLAY", "Drag a crossover", "Move the band split, anchored; SHIFT = fine", {}, false },
        { "SPECTRUM DISPLAY", "Wheel over a crossover", "Step a semitone; SHIFT = 10 cents", {}, false },
        { "SPECTRUM DISPLAY", "Drag a threshold", "Snaps to whole dB; SHIFT = fine, detents off", {}, false },
        { "SPECTRUM DISPLAY", "Wheel over a threshold", "Step 1.0 dB; SHIFT = 0.1 dB", {}, false },
        { "SPECTRUM DISPLAY", "Double-click / Enter split", "Type exact Hz or kHz; constrained by adjacent splits", {}, false },
        { "SPECTRUM DISPLAY", "Double-click a threshold", "Reset it to the default", {}, false },
        { "SPECTRUM DISPLAY", "Click a band", "Select it; the S / M badges toggle solo and mute", {}, false },
    };

    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Offset by the seven CONTROLS rows checked above.
        const auto& entry = entries[i + 7];
        const auto& row = expected[i];
        EXPECT_EQ (entry.section, row.section) << i;
        EXPECT_EQ (entry.keysText, row.keysText) << i;
        EXPECT_EQ (entry.description, row.description) << i;
        EXPECT_EQ (entry.action != nullptr, row.hasAction) << row.keysText;
        // ASSERT so that the inner loop never reads past entry.keys.
        ASSERT_EQ (entry.keys.size(), row.keys.size()) << row.keysText;

        for (int k = 0; k < row.keys.size(); ++k)
        {
            // Exactly the key press as written: same code, same modifiers, no text character.
            EXPECT_EQ (entry.keys[k].getKeyCode(), row.keys[k].getKeyCode()) << row.keysText;
            EXPECT_EQ (entry.keys[k].getModifiers(), row.keys[k].getModifiers()) << row.keysText;
            // Since the text character is 0, a registered key can only be matched by key code and
            // modifiers.
            EXPECT_EQ (entry.keys[k].getTextCharacter(), 0) << row.keysText;
        }
    }

    // Every row names the command key as this platform does (Ctrl outside macOS), never two ways.
    const auto commandName = atrium5::ui::modifierKeysText (juce::ModifierKeys (command));
   #if ! JUCE_MAC
    // On macOS the name is whatever modifierKeysText gives, so only the consistency check below
    // applies there.
    EXPECT_EQ (commandName, "CTRL");
   #endif
    // Keys text is split on spaces. "CTRL SHIFT Z or CTRL Y" therefore counts twice, and with Undo
    // that makes three; the fourth has to come from one of the first seven rows.
    int named = 0;

    for (const auto& entry : entries)
        for (const auto& token : juce::StringArray::fromTokens (entry.keysText, " ", ""))
            if (token == "CMD" || token == "CTRL")
            {
                EXPECT_EQ (token, commandName) << entry.keysText;
                ++named;
            }

    EXPECT_EQ (named, 4) << "Undo, Redo twice and the reset click";
}

// Each letter must act on the selected band only, and each must leave exactly one undo step with
// an empty description.
TEST_F (EditorShortcutsTest, SMAndBFlipTheShownBandAsOneUnnamedUndoStepEach)
{
    editor->selectBand (2);
    pumpFor (20);
    // Clamped so that bandParamId gets an index in 0..5 whatever selectedBand holds.
    const auto band = juce::jlimit (0, 5, editor->selectedBand);

    // Letters as X delivers them (upper-case key code) and as other platforms do (lower-case). The
    // parameter state writes each change into the undo history before the next key comes.
    ASSERT_TRUE (key (letter ('s')));
    processor.parameters.copyState();
    EXPECT_FLOAT_EQ (plain (bandParamId (band, "solo")), 1.0f);
    ASSERT_TRUE (key (juce::KeyPress ('M', {}, 'm')));
    processor.parameters.copyState();
    EXPECT_FLOAT_EQ (plain (bandParamId (band, "mute")), 1.0f);
    ASSERT_TRUE (key (letter ('b')));
    processor.parameters.copyState();
    // B is bypass, so it turns the band's "on" parameter off (0) rather than setting a flag to 1.
    EXPECT_FLOAT_EQ (plain (bandParamId (band, "on")), 0.0f);

    // No other band's solo or mute may change, including band 0.
    for (int other = 0; other < 6; ++other)
    {
        if (other == band)
            continue;

        for (const auto* name : { "solo", "mute" })
        {
            EXPECT_FLOAT_EQ (plain (bandParamId (other, name)), 0.0f) << other << name;
        }
    }

    processor.parameters.copyState();
    // Three entries, one per key, which shows each key began its own transaction and gave it no
    // name.
    EXPECT_EQ (processor.undoManager.getUndoDescriptions(), juce::StringArray ({ "", "", "" }));

    // Ctrl+Z takes back the last one only.
    ASSERT_TRUE (key (code ('z', command)));
    EXPECT_FLOAT_EQ (plain (bandParamId (band, "on")), 1.0f);
    // Mute is still 1, so the undo removed only the bypass step.
    EXPECT_FLOAT_EQ (plain (bandParamId (band, "mute")), 1.0f);

    // B twice restores the band.
    ASSERT_TRUE (key (letter ('b')));
    ASSERT_TRUE (key (letter ('b')));
    EXPECT_FLOAT_EQ (plain (bandParamId (band, "on")), 1.0f);

    // Shift+S is not S.
    EXPECT_FALSE (key (letter ('S', shift)));
    // Solo stays at the 1 set by the earlier S; had Shift+S been handled, it would have toggled
    // solo back to 0.
    EXPECT_FLOAT_EQ (plain (bandParamId (band, "solo")), 1.0f);
}

// Two transactions take band2_ratio from its default of 4 to 6 and then to 9. The undo and redo
// keys then walk back to 4 and forward to 9 again.
TEST_F (EditorShortcutsTest, UndoRedoKeysAndTheSlotKey)
{
    undoableEdit ("band2_ratio", 6.0f);
    undoableEdit ("band2_ratio", 9.0f);

    ASSERT_TRUE (key (code ('z', command)));
    EXPECT_FLOAT_EQ (plain ("band2_ratio"), 6.0f);
    ASSERT_TRUE (key (code ('z', command)));
    EXPECT_FLOAT_EQ (plain ("band2_ratio"), 4.0f) << "default ratio";
    // The registered Redo key is lower-case 'y' with text 0, so this checks that the upper-case
    // code matches as well.
    ASSERT_TRUE (key (code ('Y', command))); // upper-case code, as X reports it with Ctrl held
    EXPECT_FLOAT_EQ (plain ("band2_ratio"), 6.0f);
    ASSERT_TRUE (key (code ('z', command | shift)));
    EXPECT_FLOAT_EQ (plain ("band2_ratio"), 9.0f);

    // Alt+Z and Ctrl+Alt+Z are nobody's shortcut.
    EXPECT_FALSE (key (code ('z', alt)));
    EXPECT_FALSE (key (code ('z', command | alt)));

    // A goes to B and back, as the A and B buttons do.
    ASSERT_TRUE (key (letter ('a')));
    EXPECT_TRUE (processor.usingB.load());
    EXPECT_FLOAT_EQ (plain ("band2_ratio"), 4.0f);
    ASSERT_TRUE (key (letter ('a')));
    EXPECT_FALSE (processor.usingB.load());
    EXPECT_FLOAT_EQ (plain ("band2_ratio"), 9.0f);
}

TEST_F (EditorShortcutsTest, DigitsSelectABandOnlyWithoutModifiers)
{
    // Keys 1 to 6 map to band indexes 0 to 5, so '6' selects 5.
    ASSERT_TRUE (key (letter ('6')));
    EXPECT_EQ (editor->selectedBand, 5);

    for (const int modifiers : { shift, command, alt })
    {
        EXPECT_FALSE (key (juce::KeyPress ('1', juce::ModifierKeys (modifiers), '1'))) << modifiers;
        EXPECT_EQ (editor->selectedBand, 5) << modifiers;
    }

    ASSERT_TRUE (key (letter ('1')));
    EXPECT_EQ (editor->selectedBand, 0);

    // A held mouse button is not a modifier.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('3', juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), '3')));
    EXPECT_EQ (editor->selectedBand, 2);

    // Digits outside 1..6 are not handled and go on to the host.
    EXPECT_FALSE (key (letter ('7')));
    EXPECT_FALSE (key (letter ('0')));
}

TEST_F (EditorShortcutsTest, QuestionMarkOpensTheSheetAndEscapeClosesIt)
{
    waitForReveal();
    // The sheet is created only on the first '?', so before that the pointer is empty.
    EXPECT_EQ (editor->shortcutSheet, nullptr) << "made on first use";

    // '?' is delivered as the '/' key with Shift and text '?', as a US layout reports it.
    ASSERT_TRUE (key (juce::KeyPress ('/', juce::ModifierKeys (shift), '?')));
    ASSERT_NE (editor->shortcutSheet, nullptr);
    auto* sheet = editor->shortcutSheet.get();
    EXPECT_TRUE (sheet->isVisible());
    EXPECT_EQ (sheet->getBounds(), editor->getLocalBounds());
    // On top of every control and the update notice; only always-on-top parts (the resize corner) stay above.
    const auto sheetIndex = editor->getIndexOfChildComponent (sheet);
    EXPECT_GT (sheetIndex, editor->getIndexOfChildComponent (&editor->updateNotice));

    // Each child after the sheet in z-order must be always-on-top, so no ordinary control can
    // cover the sheet.
    for (int i = sheetIndex + 1; i < editor->getNumChildComponents(); ++i)
        EXPECT_TRUE (editor->getChildComponent (i)->isAlwaysOnTop()) << i;
    // True also when a child of the sheet holds the focus.
    EXPECT_TRUE (sheet->hasKeyboardFocus (true));
    EXPECT_FALSE (sheet->getCardBounds().isEmpty());

    // The sheet keeps its own copy of the list, so each row is compared by text, description and
    // section.
    ASSERT_EQ (sheet->list.entries.size(), editor->shortcutList.entries.size());

    for (size_t i = 0; i < sheet->list.entries.size(); ++i)
    {
        EXPECT_EQ (sheet->list.entries[i].keysText, editor->shortcutList.entries[i].keysText);
        EXPECT_EQ (sheet->list.entries[i].description, editor->shortcutList.entries[i].description);
        EXPECT_EQ (sheet->list.entries[i].section, editor->shortcutList.entries[i].section);
    }

    snapshot ("editor_shortcut_sheet");

    // While it shows, the shortcuts rest.
    const auto band = editor->selectedBand;
    EXPECT_FALSE (key (letter ('s')));
    EXPECT_FALSE (key (letter ('4')));
    // jmax keeps the index at 0 or above. Solo still reads 0, which shows the swallowed S did
    // nothing.
    EXPECT_FLOAT_EQ (plain (bandParamId (juce::jmax (0, band), "solo")), 0.0f);
    EXPECT_EQ (editor->selectedBand, band);

    ASSERT_TRUE (key (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (sheet->isVisible());

    // Shown again it is the same sheet; Escape with Shift, which the sheet passes on, closes it too.
    ASSERT_TRUE (key (juce::KeyPress ('/', juce::ModifierKeys (shift), '?')));
    EXPECT_EQ (editor->shortcutSheet.get(), sheet);
    EXPECT_TRUE (sheet->isVisible());
    ASSERT_TRUE (key (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys (shift), 0)));
    EXPECT_FALSE (sheet->isVisible());

    // Closed, the keys work again.
    ASSERT_TRUE (key (letter ('s')));
    // Solo goes from 0 to 1 here, so the S reached its action this time.
    EXPECT_FLOAT_EQ (plain (bandParamId (juce::jmax (0, band), "solo")), 1.0f);

    // Escape with no sheet showing is not the editor's.
    EXPECT_FALSE (key (juce::KeyPress (juce::KeyPress::escapeKey)));
}

// The field takes the keyboard focus, and keyPressed is called on the editor directly. The
// editor's own check must then pass every shortcut on and change nothing.
TEST_F (EditorShortcutsTest, KeysTypedIntoATextFieldAreNotShortcuts)
{
    juce::TextEditor field;
    field.setBounds (10, 10, 100, 24);
    editor->addAndMakeVisible (field);
    field.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&field] { return field.hasKeyboardFocus (false); }));

    // Set to 8 so that a Ctrl+Z handled by mistake would show as a changed ratio.
    undoableEdit ("band1_ratio", 8.0f);
    const auto band = editor->selectedBand;

    for (const auto& k : { letter ('s'), letter ('1'), letter ('6'), code ('z', command), letter ('a'),
                           juce::KeyPress ('/', juce::ModifierKeys (shift), '?') })
        EXPECT_FALSE (editor->keyPressed (k)) << k.getTextDescription();

    EXPECT_FLOAT_EQ (plain ("band1_solo"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("band1_ratio"), 8.0f);
    EXPECT_FALSE (processor.usingB.load());
    EXPECT_EQ (editor->selectedBand, band);
    // '?' did not even create the sheet.
    EXPECT_EQ (editor->shortcutSheet, nullptr);

    editor->removeChildComponent (&field);
}

// Ctrl+Z and A must close an open display gesture before they change any value, so the host never
// sees a change land inside a gesture.
TEST_F (EditorShortcutsTest, UndoRedoAndSlotKeysEndAnOpenDisplayGestureFirst)
{
    // What the host sees, in order: gesture ends and value changes.
    struct Sequence final : public juce::AudioProcessorListener
    {
        // Registers in the constructor and unregisters in the destructor, so the listener never
        // outlives this scope on the processor.
        explicit Sequence (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~Sequence() override { processor.removeListener (this); }
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.add ("change " + juce::String (index)); }
        // Required override, with nothing to record.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.add ("end " + juce::String (index)); }
        juce::AudioProcessor& processor;
        juce::StringArray events;
    } host (processor);

    const auto xoverIndex = param ("xover3").getParameterIndex();
    const auto end = "end " + juce::String (xoverIndex);
    const auto change = "change " + juce::String (xoverIndex);
    auto& display = editor->display;

    // Ctrl+Z must take back the wheel step itself. A must switch slot, so the value after it is
    // not checked against before.
    for (const auto& [name, k, undoesTheStep] : { std::tuple { "Ctrl+Z", code ('z', command), true },
                                                  std::tuple { "A", code ('a'), false } })
    {
        // A wheel step over the third crossover leaves the display's gesture open for a while.
        const auto before = plain ("xover3");
        // The display's top-left in window coordinates, plus the x of the current crossover value,
        // at the plot's vertical centre.
        const auto at = display.getBounds().toFloat().getTopLeft()
                        + juce::Point<float> (display.xOf (before), display.plotBounds().getCentreY());
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = 0.25f;
        // A mouse move to the spot comes first, then the wheel at the same point 30 ms later.
        mouseTime += 2000;
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, mouseTime);
        mouseTime += 30;
        editor->getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, mouseTime, wheel);
        ASSERT_TRUE (display.coalescer.isGestureOpen()) << name;
        ASSERT_NE (plain ("xover3"), before) << name;
        // Writes the wheel step into the parameter tree, as undoableEdit does, before the key is
        // sent.
        processor.parameters.copyState();

        // Cleared so that only the events caused by the key are examined.
        host.events.clear();
        ASSERT_TRUE (key (k)) << name;
        EXPECT_FALSE (display.coalescer.isGestureOpen()) << name;
        ASSERT_TRUE (host.events.contains (end)) << name;

        if (undoesTheStep)
        {
            EXPECT_FLOAT_EQ (plain ("xover3"), before) << name;
            // Stays -1 if no change to xover3 arrives, which makes the comparison below fail.
            int lastChange = -1;

            for (int i = 0; i < host.events.size(); ++i)
                if (host.events[i] == change)
                    lastChange = i;

            // The gesture end must reach the host before the last value change, the one that
            // restores the crossover.
            EXPECT_LT (host.events.indexOf (end), lastChange) << name << ": " << host.events.joinIntoString (", ");
        }
        else
        {
            EXPECT_TRUE (processor.usingB.load());
            // Something must follow the end, namely the slot's values loading.
            EXPECT_LT (host.events.indexOf (end), host.events.size() - 1) << name << ": the slot loads after the gesture ended";
        }
    }
}

namespace
{
/** A key as the X server hands it out: to the window that has the keyboard focus, when it is ours. */
bool keyToFocusedWindow (const juce::KeyPress& k)
{
    // The first focused peer gets the key. If none of this process's windows has focus, the key is
    // lost and false comes back.
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i); peer->isFocused())
            return peer->handleKeyPress (k);

    return false;
}

/** What the user does in one dialog: a name typed into its field, when it has one, and a key. */
struct Answer
{
    // Empty when the dialog has no field to fill, such as a confirmation or a message.
    std::optional<juce::String> name;
    // A key code for juce::KeyPress (int), with no modifiers.
    int key;
};
} // namespace

TEST_F (EditorShortcutsTest, TheSlotKeyWorksAtOnceAfterADialogCloses)
{
    auto& manager = editor->presetManager;
    // "Warm Bus" must exist for the replace case and for the rename that follows it.
    ASSERT_TRUE (manager.savePreset ("Warm Bus", false).wasOk());
    const auto listed = [&manager] (const char* name)
    {
        const auto entries = manager.getLibrary().scan();
        const auto found = std::find_if (entries.begin(), entries.end(), [name] (const auto& e) { return e.name == name; });
        return found != entries.end() ? *found : morlen::presets::PresetEntry {};
    };

    // Returns a closure, so the menu is opened only when its case runs.
    const auto fromTheBox = [this] (const juce::String& item)
    {
        return [this, item]
        {
            editor->presetBox.showPopup();
            testsupport::rowsOnceOpen ("preset menu");
            chooseInMenu (item);
        };
    };

    const auto enter = juce::KeyPress::returnKey;
    const auto escape = juce::KeyPress::escapeKey;

    struct Case
    {
        const char* what;
        std::function<void()> open;
        std::vector<Answer> answers;
    };

    // The cases run in order and depend on one another: the rename needs "Warm Bus", and the
    // delete needs the "Warm Room" the rename made. Each Answer is one dialog, so a replace or a
    // blank name brings a second alert, and Enter dismisses it.
    const Case cases[] = {
        { "Save preset... cancelled", fromTheBox ("Save preset..."), { { juce::String ("Unsaved"), escape } } },
        { "Save preset... under a new name", fromTheBox ("Save preset..."), { { juce::String ("Night Drive"), enter } } },
        { "an existing name replaced", fromTheBox ("Save preset..."), { { juce::String ("Warm Bus"), enter }, { {}, enter } } },
        { "a blank name and its message", fromTheBox ("Save preset..."), { { juce::String ("   "), enter }, { {}, enter } } },
        { "rename", [&] { morlen::presets::beginRename (manager, listed ("Warm Bus")); }, { { juce::String ("Warm Room"), enter } } },
        { "delete", [&] { morlen::presets::beginDelete (manager, listed ("Warm Room")); }, { { {}, enter } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.open();

        for (const auto& answer : c.answers)
        {
            // The dialog has the keyboard: the user types into it and presses the key.
            ASSERT_TRUE (pumpUntil ([] { return testsupport::openAlert() != nullptr && testsupport::openAlert()->getPeer() != nullptr
                                                && testsupport::openAlert()->getPeer()->isFocused(); }, 5000));
            auto* dialog = testsupport::openAlert();

            if (answer.name)
            {
                auto* field = dialog->getTextEditor ("name");
                ASSERT_NE (field, nullptr);
                field->setText (*answer.name);
            }

            ASSERT_TRUE (keyToFocusedWindow (juce::KeyPress (answer.key)));
            // Done once the open alert is a different one: either the next dialog or none.
            ASSERT_TRUE (pumpUntil ([dialog] { return testsupport::openAlert() != dialog; }, 5000));
        }

        ASSERT_TRUE (pumpUntil ([] { return testsupport::countAlertWindows() == 0; }, 5000));
        // The editor must have the keyboard back without any click.
        EXPECT_TRUE (editor->hasKeyboardFocus (true));

        // No click in the window first.
        const auto wasB = processor.usingB.load();
        EXPECT_TRUE (keyToFocusedWindow (letter ('a')));
        // A toggles the slot, whichever slot was active before.
        EXPECT_NE (processor.usingB.load(), wasB);
    }

    EXPECT_EQ (listed ("Night Drive").name, "Night Drive");
    // Empty name, because "Warm Room" was deleted by the last case.
    EXPECT_EQ (listed ("Warm Room").name, "") << "renamed, then deleted";
}
