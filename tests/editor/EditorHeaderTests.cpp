// The header of a real editor on a real processor: the preset box with the factory programs, A/B,
// COPY, UNDO, REDO and LINK ALL, the "..." options menu with its low-latency switch, and the tooltips.
#include "editor/EditorTestSupport.h"

#include "processor/FactoryPresets.h"

using namespace editortest;

namespace
{
// Joins a title and a text around a separator built from UTF-8 bytes, giving the exact tooltip
// strings the header test compares against; fromUTF8 makes the multibyte sequence read as UTF-8
// rather than as single chars.
juce::String emDash (const char* title, const char* text)
{
    return juce::String (title) + juce::String::fromUTF8 (" \xe2\x80\x94 ") + text;
}

/** Notes, when undone, whether the display's exact-frequency box was still open at that moment. */
struct EntryWatch final : public juce::UndoableAction
{
    // Holds references only, so the counter and flag it writes must outlive the undo manager's use
    // of the action; the test below keeps both as locals for the whole test body.
    EntryWatch (SpectrumCrossoverDisplay& d, int& undos, bool& open) : display (d), undoCount (undos), entryOpen (open) {}
    // Returns true so the undo manager accepts the action into its history as a real step that the
    // UNDO button can later undo.
    bool perform() override { return true; }
    bool undo() override
    {
        ++undoCount;
        // The index test comes first, so an index of -1 never reaches entries[]; the entry counts
        // as open only when the index is set, its component exists and it is visible.
        entryOpen = display.openEntryIndex >= 0 && display.entries[display.openEntryIndex] != nullptr
                    && display.entries[display.openEntryIndex]->isVisible();
        return true;
    }

    SpectrumCrossoverDisplay& display;
    int& undoCount;
    bool& entryOpen;
};
} // namespace

using EditorHeaderTest = EditorWindow;

// Checks the box before any choice: an empty selection with the "PRESETS" placeholder, then the
// six factory names in order with their ids.
TEST_F (EditorHeaderTest, PresetBoxListsTheSixFactoryProgramsAndShowsPresetsUntilOneIsChosen)
{
    auto& box = editor->presetBox;
    EXPECT_EQ (box.getTextWhenNothingSelected(), "PRESETS");
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getText(), "");

    const juce::StringArray names { "Default", "Vocal De-Ess", "Bass Tightener", "Mastering Gentle", "Presence Control", "Pumpy Multi" };
    ASSERT_EQ (box.getNumItems(), names.size());

    for (int i = 0; i < names.size(); ++i)
    {
        // Ids run from 1, so index 0 carries id 1; id 0 is what an empty selection reports, as the
        // getSelectedId check above relies on.
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), names[i]);
    }

    EXPECT_EQ (box.manager, &editor->presetManager);
    EXPECT_EQ (box.menuBaseId, 10000);
    EXPECT_EQ (box.getParentComponent(), editor);
    EXPECT_TRUE (box.isVisible());
}

TEST_F (EditorHeaderTest, ChoosingAFactoryItemAppliesThatProgramAndKeepsItSelected)
{
    auto& box = editor->presetBox;

    // Pick in an order that never repeats the previous program, from a state no program gives.
    for (const int item : { 4, 2, 6, 1, 5, 3 })
    {
        setPlain ("band3_ratio", 7.0f);
        setPlain ("mix", 40.0f);

        box.showPopup();
        ASSERT_TRUE (pumpUntil ([] { return ! openMenuWindows().empty(); })) << "item " << item;
        // The item number is 1-based and the factory list 0-based, so item 4 picks
        // getFactoryPresets()[3] and must make program 3 current.
        chooseInMenu (getFactoryPresets()[(size_t) item - 1].name);
        ASSERT_TRUE (pumpUntil ([&] { return processor.getCurrentProgram() == item - 1; })) << "item " << item;

        // A fresh processor set to the same program gives the expected values; comparing every
        // parameter catches any one the chosen program left at the 7 or 40 set above.
        KorvaloAudioProcessor reference;
        reference.setCurrentProgram (item - 1);
        EXPECT_EQ (allValues (processor), allValues (reference)) << "item " << item;
        EXPECT_EQ (editor->shownProgram, item - 1);

        pumpFor (50); // a few frames: the program sync must not move the box
        EXPECT_EQ (box.getSelectedId(), item);
        EXPECT_EQ (box.getText(), box.getItemText (item - 1));
    }
}

TEST_F (EditorHeaderTest, ABButtonsSwitchSlotsAndCopyFillsTheOtherSlot)
{
    // A while A is active: nothing happens, not even to the undo history.
    undoableEdit ("band1_thresh", -30.0f);
    // A is already active, so this click must leave the live value, the slot and the undo history
    // exactly as they were.
    click (editor->slotAButton);
    EXPECT_FALSE (processor.usingB.load());
    EXPECT_FLOAT_EQ (plain ("band1_thresh"), -30.0f);
    EXPECT_TRUE (processor.undoManager.canUndo());

    // B: the live state goes into slot A, slot B (the defaults) becomes live, the history is gone.
    click (editor->slotBButton);
    EXPECT_TRUE (processor.usingB.load());
    EXPECT_FLOAT_EQ (slotValue (processor.slotA, "band1_thresh"), -30.0f);
    EXPECT_FLOAT_EQ (plain ("band1_thresh"), -18.0f);
    EXPECT_FALSE (processor.undoManager.canUndo());

    // Editing in B and then switching back and forth shows that each slot keeps its own copy: A
    // brings back -30, B brings back -40.
    setPlain ("band1_thresh", -40.0f);
    click (editor->slotAButton);
    EXPECT_FALSE (processor.usingB.load());
    EXPECT_FLOAT_EQ (plain ("band1_thresh"), -30.0f);
    click (editor->slotBButton);
    EXPECT_FLOAT_EQ (plain ("band1_thresh"), -40.0f);
    click (editor->slotAButton);

    // The lights follow the processor within a frame or so (also when the slot changes elsewhere).
    EXPECT_TRUE (pumpUntil ([this] { return editor->slotAButton.getToggleState() && ! editor->slotBButton.getToggleState(); }, 500));

    // COPY with A active: slot B takes the live state; live state, slot and history stay.
    setPlain ("band2_ratio", 5.0f);
    // An undoable edit puts something in the history, so the canUndo check after COPY shows that
    // COPY, unlike a slot switch, leaves the history alone.
    undoableEdit ("mix", 1.6f);
    const auto live = allValues (processor);
    click (editor->copyButton);
    EXPECT_FALSE (processor.usingB.load());
    EXPECT_EQ (allValues (processor), live);
    EXPECT_TRUE (processor.undoManager.canUndo());
    EXPECT_FLOAT_EQ (slotValue (processor.slotB, "band2_ratio"), 5.0f);
    EXPECT_FLOAT_EQ (slotValue (processor.slotB, "mix"), 1.6f);

    // ...so switching to B now changes no parameter.
    click (editor->slotBButton);
    EXPECT_TRUE (processor.usingB.load());
    EXPECT_EQ (allValues (processor), live);
}

// Two edits, two undos and two redos: the knee goes 3 to 12 to its default and back through 12 to
// 3.
TEST_F (EditorHeaderTest, UndoAndRedoButtonsStepTheProcessorsHistory)
{
    undoableEdit ("band4_knee", 12.0f);
    undoableEdit ("band4_knee", 3.0f);

    click (editor->undoButton);
    EXPECT_FLOAT_EQ (plain ("band4_knee"), 12.0f);
    click (editor->undoButton);
    // After the second undo the knee is back at its default, which the parameter holds in 0..1
    // form and is converted here to the plain units that plain() reads.
    EXPECT_FLOAT_EQ (plain ("band4_knee"), param ("band4_knee").convertFrom0to1 (param ("band4_knee").getDefaultValue()));
    click (editor->redoButton);
    EXPECT_FLOAT_EQ (plain ("band4_knee"), 12.0f);
    click (editor->redoButton);
    EXPECT_FLOAT_EQ (plain ("band4_knee"), 3.0f);
}

TEST_F (EditorHeaderTest, HeaderActionsCloseAnOpenValueEntryBeforeActing)
{
    int undos = 0;
    // Starts true, so a false afterwards can only come from EntryWatch::undo having run and seen
    // the entry closed.
    bool entryOpenAtUndo = true;
    // A fresh transaction makes EntryWatch its own undo step, so one UNDO click runs exactly this
    // action and the count of 1 checks that.
    processor.undoManager.beginNewTransaction();
    processor.undoManager.perform (new EntryWatch (editor->display, undos, entryOpenAtUndo));

    editor->display.openEntry (2);
    ASSERT_EQ (editor->display.openEntryIndex, 2);
    ASSERT_TRUE (editor->display.entries[2]->isVisible());

    click (editor->undoButton);
    EXPECT_EQ (undos, 1);
    EXPECT_FALSE (entryOpenAtUndo) << "the box must be closed before the undo runs";
    EXPECT_FALSE (editor->display.entries[2]->isVisible());

    // A, B, COPY, LINK ALL and the preset box close it too.
    const std::vector<std::pair<const char*, std::function<void()>>> actions {
        { "B", [this] { click (editor->slotBButton); } },
        { "A", [this] { click (editor->slotAButton); } },
        { "COPY", [this] { click (editor->copyButton); } },
        { "LINK ALL", [this] { click (editor->linkAllButton); } },
        { "preset box", [this] { editor->presetBox.setSelectedId (2, juce::sendNotificationSync); } },
        { "preset box user action", [this] { EXPECT_TRUE (editor->presetBox.beforeAction()); } },
    };

    // Entry 1 is reopened before each action, so every action is tested from an open entry
    // whatever the previous action left behind.
    for (const auto& [name, action] : actions)
    {
        editor->display.openEntry (1);
        ASSERT_TRUE (editor->display.entries[1]->isVisible()) << name;
        action();
        EXPECT_FALSE (editor->display.entries[1]->isVisible()) << name;
    }
}

TEST_F (EditorHeaderTest, LinkAllStartsFromTheProcessorAndSnapshotsThresholdsWhenSwitchedOn)
{
    EXPECT_TRUE (editor->linkAllButton.getClickingTogglesState());
    EXPECT_FALSE (editor->linkAllButton.getToggleState());

    // Thresholds moved while LINK ALL is off become the base of the linked moves.
    const float thresholds[6] { -50.0f, -55.0f, -18.0f, -30.0f, -18.0f, -12.0f };

    // Thresholds are set while LINK ALL is off, so they move independently and become the snapshot
    // taken when it is switched on.
    for (int band = 0; band < 6; ++band)
        setPlain (bandParamId (band, "thresh"), thresholds[band]);

    click (editor->linkAllButton);
    EXPECT_TRUE (editor->linkAllButton.getToggleState());
    EXPECT_TRUE (processor.linkAll.load());

    for (int band = 0; band < 6; ++band)
        EXPECT_FLOAT_EQ (processor.lastBandThresholds[band].load(), thresholds[band]) << band;

    setPlain ("band4_thresh", -24.0f); // +6 dB for every band, clamped at 0
    // Band 4 went from -30 to -24, a +6 dB move, so band 1 goes -50 to -44, band 2 -55 to -49 and
    // band 6 -12 to -6.
    EXPECT_FLOAT_EQ (plain ("band1_thresh"), -44.0f);
    EXPECT_FLOAT_EQ (plain ("band2_thresh"), -49.0f);
    EXPECT_FLOAT_EQ (plain ("band6_thresh"), -6.0f);

    click (editor->linkAllButton);
    EXPECT_FALSE (editor->linkAllButton.getToggleState());
    EXPECT_FALSE (processor.linkAll.load());
    // With LINK ALL off again, moving band 4 leaves band 1 at the -44 the linked move gave it.
    setPlain ("band4_thresh", -30.0f);
    EXPECT_FLOAT_EQ (plain ("band1_thresh"), -44.0f);

    // A new editor on a processor with LINK ALL on shows it lit, without switching it again (which
    // would take a new threshold snapshot).
    closeEditor();
    // The state is set with no editor open; the marker -7 on band 0 survives only if opening the
    // editor lights the button without taking a new snapshot.
    processor.linkAll = true;
    processor.lastBandThresholds[0] = -7.0f;
    openEditor();
    EXPECT_TRUE (editor->linkAllButton.getToggleState());
    EXPECT_FLOAT_EQ (processor.lastBandThresholds[0].load(), -7.0f);
}

TEST_F (EditorHeaderTest, TheOptionsMenuIsAtLeast250WideEvenWhenItsRowsAreNarrow)
{
    // A tiny menu font makes every row far narrower than 250 px, so only the menu's minimum width
    // keeps it wide.
    struct TinyMenuLook : juce::LookAndFeel_V4
    {
        juce::Font getPopupMenuFont() override { return juce::Font (7.0f); }
    } tiny;

    // The menu window lives on the desktop and draws with the default look.
    juce::LookAndFeel::setDefaultLookAndFeel (&tiny);
    openOptionsMenu();
    // If no menu window opened, the width is taken as 0, which then fails the at-least-250 check
    // below instead of crashing on front().
    const auto width = openMenuWindows().empty() ? 0 : openMenuWindows().front()->getWidth();
    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil ([] { return openMenuWindows().empty(); }, 1000);
    // The default look is reset only after the menu window has gone, so no window is still drawing
    // with the local look when the test ends.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    int idealWidth = 0, idealHeight = 0;
    // The row is measured with the same tiny look directly, after the menu is gone, to prove the
    // rows alone would give a narrow menu.
    tiny.getIdealPopupMenuItemSize ("Low Latency (suppress input OS)", false, -1, idealWidth, idealHeight);
    ASSERT_LT (idealWidth, 200) << "the rows must be narrow for this to show anything";

    EXPECT_GE (width, 250);
    // The upper bound keeps a menu that is simply much wider for some other reason from passing as
    // the minimum width.
    EXPECT_LT (width, 300);
}

TEST_F (EditorHeaderTest, HeaderButtonsAreVisibleChildrenInOrderWithTheirTooltips)
{
    std::vector<juce::Component*> expected { &editor->presetBox, &editor->slotAButton, &editor->slotBButton,
                                             &editor->copyButton, &editor->undoButton, &editor->redoButton,
                                             &editor->linkAllButton, &editor->optionsButton };
    // Starting at -1 means the first component only needs a real child index; a component that is
    // not a child reports -1 and fails the greater-than check.
    int previous = -1;

    for (auto* component : expected)
    {
        const auto index = editor->getIndexOfChildComponent (component);
        EXPECT_GT (index, previous) << component->getName();
        EXPECT_TRUE (component->isVisible());
        previous = index;
    }

    // The update notice comes after every header control in child order, so it lies above them;
    // the next test checks that clicks still reach the buttons.
    EXPECT_LT (previous, editor->getIndexOfChildComponent (&editor->updateNotice));

    const std::vector<std::pair<juce::SettableTooltipClient*, juce::String>> tips {
        { &editor->presetBox, emDash ("PRESETS", "factory starting points and your own saved presets; loading replaces the current "
                                                 "settings. Save, rename and delete your own from this menu") },
        { &editor->slotAButton, emDash ("A", "switch to state slot A; edits land in the active slot") },
        { &editor->slotBButton, emDash ("B", "switch to state slot B; compare two setups with COPY") },
        { &editor->copyButton, emDash ("COPY", "copies the active slot's state into the other slot") },
        { &editor->undoButton, emDash ("UNDO", "steps back through parameter changes") },
        { &editor->redoButton, emDash ("REDO", "reapplies an undone change") },
        { &editor->linkAllButton, emDash ("LINK ALL", "edits reach all six bands; thresholds move relatively, ON/SOLO/MUTE stay per-band") },
        { &editor->optionsButton, emDash ("OPTIONS", "UI preferences; tooltips on/off, keyboard shortcuts") },
    };

    // Tooltips are compared as whole strings, so any change to a title, separator or wording fails
    // here.
    for (const auto& [client, tip] : tips)
        EXPECT_EQ (client->getTooltip(), tip);

    waitForReveal();
    snapshot ("editor_header");
}

// The buttons lie under the update notice in child order; hit testing at each button's centre must
// still return the button itself.
TEST_F (EditorHeaderTest, HeaderButtonsTakeClicksThroughTheUpdateLayer)
{
    waitForReveal();

    for (auto* button : { &editor->slotAButton, &editor->slotBButton, &editor->copyButton, &editor->undoButton,
                          &editor->redoButton, &editor->linkAllButton, &editor->optionsButton })
    {
        ASSERT_FALSE (button->getBounds().isEmpty()) << button->getButtonText();
        // Bounds are relative to the editor, which is the buttons' parent, so their centres are
        // valid points for the editor's getComponentAt.
        EXPECT_EQ (editor->getComponentAt (button->getBounds().getCentre()), button) << button->getButtonText();
    }

    // Clicks go by position, so each one reaches its button only if hit testing passes through the
    // layer above.
    clickAt (editor->slotBButton.getBounds().getCentre().toFloat());
    EXPECT_TRUE (processor.usingB.load());
    clickAt (editor->linkAllButton.getBounds().getCentre().toFloat());
    EXPECT_TRUE (processor.linkAll.load());
    clickAt (editor->slotAButton.getBounds().getCentre().toFloat());
    EXPECT_FALSE (processor.usingB.load());

    EXPECT_TRUE (pumpUntil ([this] { return editor->slotAButton.getToggleState() && ! editor->slotBButton.getToggleState(); }, 500));
    snapshot ("editor_header_after_clicks");

    // The "..." button opens the menu under the pointer's click, next to the button.
    clickAt (editor->optionsButton.getBounds().getCentre().toFloat());
    ASSERT_TRUE (pumpUntil ([] { return ! openMenuWindows().empty(); }));
    auto* menuWindow = openMenuWindows().front();
    snapshot ("editor_options_menu", menuWindow);
    // The menu's left edge must lie within 300 px of the button's left edge, in screen coordinates
    // on both sides.
    EXPECT_LT (std::abs (menuWindow->getScreenBounds().getX() - editor->optionsButton.getScreenBounds().getX()), 300);
}

TEST_F (EditorHeaderTest, OptionsMenuListsLowLatencyOptionsAndShortcuts)
{
    auto rows = openOptionsMenu();
    juce::StringArray texts;

    for (const auto& row : rows)
        texts.add (row.text);

    juce::StringArray expectedTexts { "Low Latency (suppress input OS)", "OPTIONS", "Show tooltips", "Check for updates" };
    // The shortcuts row's text is shared with the test support, so it is added to the expected
    // list rather than typed out here.
    expectedTexts.add (shortcutsItemText);
    EXPECT_EQ (texts, expectedTexts);

    struct Expect { const char* text; bool ticked; };
    for (const auto& [text, ticked] : { Expect { "Low Latency (suppress input OS)", false }, Expect { "Show tooltips", true },
                                        Expect { "Check for updates", true } })
    {
        const auto* row = findRow (rows, text);
        ASSERT_NE (row, nullptr) << text;
        EXPECT_TRUE (row->enabled) << text;
        EXPECT_EQ (row->ticked, ticked) << text;
    }

    ASSERT_FALSE (openMenuWindows().empty());
    EXPECT_GE (openMenuWindows().front()->getWidth(), 250);

    // Low latency: one undo step named "Low latency", and the tick follows.
    chooseInMenu ("Low Latency (suppress input OS)");
    EXPECT_FLOAT_EQ (plain ("lowLatency"), 1.0f);
    processor.parameters.copyState();
    // Exactly one undo step, named "Low latency", after one toggle; the second toggle adds a
    // second step of the same name.
    EXPECT_EQ (processor.undoManager.getUndoDescriptions(), juce::StringArray ("Low latency"));

    rows = openOptionsMenu();
    ASSERT_NE (findRow (rows, "Low Latency (suppress input OS)"), nullptr);
    EXPECT_TRUE (findRow (rows, "Low Latency (suppress input OS)")->ticked);
    chooseInMenu ("Low Latency (suppress input OS)");
    EXPECT_FLOAT_EQ (plain ("lowLatency"), 0.0f);
    processor.parameters.copyState();
    EXPECT_EQ (processor.undoManager.getUndoDescriptions(), juce::StringArray ({ "Low latency", "Low latency" }));

    // UNDO reverts only the second toggle, so the option goes back from 0 to 1, not to its
    // starting 0.
    click (editor->undoButton);
    EXPECT_FLOAT_EQ (plain ("lowLatency"), 1.0f);

    // The editor's own tooltip switch.
    ASSERT_NE (editor->optionsMenu.getTooltipWindow(), nullptr);
    openOptionsMenu();
    chooseInMenu ("Show tooltips");
    EXPECT_EQ (editor->optionsMenu.getTooltipWindow(), nullptr);
    rows = openOptionsMenu();
    EXPECT_FALSE (findRow (rows, "Show tooltips")->ticked);
    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil ([] { return openMenuWindows().empty(); });

    // The shortcuts item opens the sheet, as "?" does.
    openOptionsMenu();
    chooseInMenu (shortcutsItemText);
    ASSERT_NE (editor->shortcutSheet, nullptr);
    EXPECT_TRUE (editor->shortcutSheet->isVisible());
    // The sheet opened from the menu lists as many entries as the editor's own shortcut list.
    EXPECT_EQ (editor->shortcutSheet->list.entries.size(), editor->shortcutList.entries.size());
}

TEST_F (EditorHeaderTest, LowLatencyClosesAnOpenValueEntryFirst)
{
    editor->display.openEntry (0);
    ASSERT_TRUE (editor->display.entries[0]->isVisible());
    // Called directly rather than through the menu, the toggle still closes entry 0 first and then
    // switches the option on.
    editor->toggleLowLatency();
    EXPECT_FALSE (editor->display.entries[0]->isVisible());
    EXPECT_FLOAT_EQ (plain ("lowLatency"), 1.0f);
}

TEST_F (EditorHeaderTest, ClosingTheEditorDismissesAnOpenOptionsMenuWithoutRunningAnItem)
{
    const auto rows = openOptionsMenu();
    const auto* row = findRow (rows, "Low Latency (suppress input OS)");
    ASSERT_NE (row, nullptr);

    closeEditor();
    EXPECT_TRUE (pumpUntil ([] { return openMenuWindows().empty(); }));
    // A short wait after the menu has gone gives any deferred menu callback time to run before the
    // test checks that nothing changed.
    pumpFor (50);
    EXPECT_FLOAT_EQ (plain ("lowLatency"), 0.0f);
    // No undo step shows that closing the editor did not run the low-latency item, not even as a
    // toggle followed by its reversal.
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (EditorHeaderTest, UndoClosesAKnobsValueBoxFirstAndStopsWhenThatClosedTheEditor)
{
    auto* knob = editor->bandStrips[0].ratioKnob.get();
    ASSERT_NE (knob, nullptr);

    undoableEdit ("band3_knee", 9.0f);
    knob->readout.beginEditing();
    ASSERT_TRUE (knob->readout.isEditing());
    click (editor->undoButton);
    EXPECT_FALSE (knob->readout.isEditing());
    // With the box closed first, UNDO reverts the knee edit of 9 to the parameter's default.
    EXPECT_FLOAT_EQ (plain ("band3_knee"), param ("band3_knee").convertFrom0to1 (param ("band3_knee").getDefaultValue()));

    // A host that closes the window when a gesture ends: the gesture that closing the box ends takes
    // the editor with it, and the undo that was asked for must not run on what is left.
    for (const auto* which : { "UNDO", "A/B" })
    {
        SCOPED_TRACE (which);

        // The first case closes the editor, so the second reopens it before setting up the same
        // situation.
        if (editor == nullptr)
            openEditor();

        undoableEdit ("band3_knee", 11.0f);
        auto& entry = *editor->display.entries[1];
        editor->display.openEntry (1);
        // A typed value with its gesture still open; closing the entry ends that gesture, which is
        // what the host below reacts to.
        entry.getCoalescer().setValue (900.0f); // a typed-in change with its gesture still open
        ASSERT_TRUE (entry.getCoalescer().isGestureOpen());
        ASSERT_FALSE (processor.undoManager.canRedo());

        // The host closes the editor as soon as a gesture ends, so the click below loses the
        // editor partway through handling it.
        testsupport::HostClosingOnGesture host (processor, testsupport::HostClosingOnGesture::When::end, [this] { closeEditor(); });
        // A SafePointer turns null when the button is deleted with the editor, which the check
        // further down uses to confirm the editor really went away.
        juce::Component::SafePointer<juce::Button> button (juce::String (which) == "UNDO" ? (juce::Button*) &editor->undoButton
                                                                                            : (juce::Button*) &editor->slotBButton);
        pumpUntil ([&button] { return button->isEnabled(); }, 5000);
        button->triggerClick();
        pumpUntil ([this] { return editor == nullptr; }, 5000);

        EXPECT_EQ (editor, nullptr);
        EXPECT_EQ (button, nullptr);
        // The knee stays at 11 and there is nothing to redo, so the undo that was asked for never
        // ran; for the A/B case, B never became active.
        EXPECT_FLOAT_EQ (plain ("band3_knee"), 11.0f) << "nothing undone";
        EXPECT_FALSE (processor.undoManager.canRedo()) << "nothing undone";
        EXPECT_FALSE (processor.usingB.load()) << "no slot switched";
    }
}
