// The preset box under Xvfb: what its popup lists, what picking an item does to the processor and to
// the box, the before-action hook, load failures, and a snapshot of the open list.
#include "preset_ui/PresetUiTestSupport.h"

#include <atomic>

using namespace preset_ui_test;

namespace
{
// Records, for every parameter change the host would see, whether the processor was restoring state.
struct RestoringWatcher final : public juce::AudioProcessorListener
{
    // Registers with the processor on construction and unregisters on destruction, so a watcher
    // only counts changes made during its own scope and must not outlive the processor it holds by
    // reference.
    explicit RestoringWatcher (KorvaloAudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~RestoringWatcher() override { processor.removeListener (this); }

    // Reads restoringState at the moment each callback arrives, so a change counts as inside the
    // restore only if it is delivered while the processor still has that flag set.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        ++changes;

        if (! processor.restoringState.load())
            ++changesOutsideRestore;
    }

    // Required by the listener interface; non-parameter changes are of no interest here and are
    // ignored.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    KorvaloAudioProcessor& processor;
    int changes = 0;
    int changesOutsideRestore = 0;
};

// In program order; the box's item IDs in these tests run one above the program index, so ID 3 is
// "Bass Tightener" and ID 6 is program 5, "Pumpy Multi".
const juce::StringArray factoryNames { "Default", "Vocal De-Ess", "Bass Tightener", "Mastering Gentle", "Presence Control", "Pumpy Multi" };

// Takes the first list by value, so the caller's list is left as it was and the copy carries the
// appended items.
juce::StringArray concat (juce::StringArray a, const juce::StringArray& b)
{
    a.addArray (b);
    return a;
}
} // namespace

using PresetComboBoxTest = PresetUiFixture;

TEST_F (PresetComboBoxTest, PopupListsFactoryProgramsThenUserPresetsAndCommands)
{
    // File names and stored names differ in case, and the listing goes by stored name, sorted
    // without regard to case: alpha, Warm Bus, Zed.
    writePresetFile ("zed", "Zed");
    writePresetFile ("Warm Bus", "Warm Bus");
    writePresetFile ("alpha", "alpha");

    // None of these is one of this plug-in's presets.
    writePresetFile ("Foreign", "Foreign", "Xyz9");
    // Each of these must be left out: no header, an empty file, a newer format version, the wrong
    // extension, and a directory that carries a preset's file name.
    writeBytes (presetFile ("Broken"), "hello\n");
    writeBytes (presetFile ("Empty"), "");
    writeBytes (presetFile ("Newer"), "MORLEN-PRESET 2\nproduct Kvo1\nname Newer\n");
    writeBytes (fs::path (presetFolder()) / "Other.txt", "MORLEN-PRESET 1\nproduct Kvo1\nname Other\n");
    fs::create_directories (presetFile ("Folder"));

    // ID 3 ticks "Bass Tightener" while the current preset name ticks "Warm Bus", so a factory row
    // and a user row can be ticked together.
    box->setSelectedId (3, juce::dontSendNotification);
    manager->currentPresetName = "Warm Bus";

    const auto rows = openPopup();

    EXPECT_EQ (rowTexts (rows),
               concat (factoryNames, { "User", "alpha", "Warm Bus", "Zed", "Save preset...", "Rename preset", "Delete preset",
                                       "Show preset folder" }));

    juce::StringArray ticked;

    for (const auto& row : rows)
        if (row.ticked)
            ticked.add (row.text);

    EXPECT_EQ (ticked, juce::StringArray ({ "Bass Tightener", "Warm Bus" }));

    // Opening the popup fills the manager's list in the same order as the rows, with each entry's
    // path pointing at the file it was read from.
    ASSERT_EQ (manager->presets.size(), 3u);
    EXPECT_EQ (manager->presets[1].name, "Warm Bus");
    EXPECT_EQ (fs::path (manager->presets[1].path), presetFile ("Warm Bus"));

    // The rename and delete submenus list the same user presets, but never tick the current one.
    for (const auto* submenu : { "Rename preset", "Delete preset" })
    {
        const auto subRows = openSubmenu (submenu);
        EXPECT_EQ (rowTexts (subRows), juce::StringArray ({ "alpha", "Warm Bus", "Zed" })) << submenu;

        for (const auto& row : subRows)
            EXPECT_FALSE (row.ticked) << submenu << " " << row.text;
    }

    // The snapshot a person looks at: the open list under the glass look.
    auto* menuWindow = openMenuWindows().front();
    // Written out for a person to look at; nothing here compares it.
    saveSnapshot (menuWindow->createComponentSnapshot (menuWindow->getLocalBounds()), "preset_popup");
}

TEST_F (PresetComboBoxTest, PopupWithoutUserPresetsOffersOnlySaveAndFolder)
{
    // The preset folder does not even exist yet.
    ASSERT_FALSE (fs::exists (presetFolder()));

    const auto rows = openPopup();

    EXPECT_EQ (rowTexts (rows), concat (factoryNames, { "User", "No saved presets yet", "Save preset...", "Rename preset",
                                                        "Delete preset", "Show preset folder" }));

    // Rows that would act on a user preset are disabled when there is none, while saving and
    // showing the folder stay available.
    for (const auto& [text, enabled] : std::vector<std::pair<const char*, bool>> { { "No saved presets yet", false },
                                                                                   { "Rename preset", false },
                                                                                   { "Delete preset", false },
                                                                                   { "Save preset...", true },
                                                                                   { "Show preset folder", true } })
    {
        const auto* row = findRow (rows, text);
        ASSERT_NE (row, nullptr) << text;
        EXPECT_EQ (row->enabled, enabled) << text;
    }

    EXPECT_TRUE (manager->presets.empty());
}

TEST_F (PresetComboBoxTest, OnlyTheFirstFourHundredPresetsAppearAnywhere)
{
    // Writes 401 files, P000 to P400, so exactly one lies past the limit of 400.
    for (int i = 0; i <= 400; ++i)
    {
        const auto name = juce::String ("P") + juce::String (i).paddedLeft ('0', 3);
        writePresetFile (name.toStdString(), name.toStdString());
    }

    // Picks out only preset rows, by a "P" and three digits, so that factory items and commands
    // are not counted.
    const auto expectPresetRows = [] (const std::vector<MenuRow>& rows, const char* where)
    {
        juce::StringArray presets;

        for (const auto& row : rows)
            if (row.text.startsWith ("P") && row.text.length() == 4)
                presets.add (row.text);

        ASSERT_EQ (presets.size(), 400) << where;
        EXPECT_EQ (presets[0], "P000") << where;
        EXPECT_EQ (presets[399], "P399") << where;
    };

    expectPresetRows (openPopup(), "popup");
    EXPECT_EQ (manager->presets.size(), 400u);
    expectPresetRows (openSubmenu ("Rename preset"), "rename");
    // Closes every menu and waits for the windows to go before reopening, so the next submenu is
    // looked for in a fresh popup.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil ([] { return openMenuWindows().empty(); });
    openPopup();
    expectPresetRows (openSubmenu ("Delete preset"), "delete");
}

TEST_F (PresetComboBoxTest, ChoosingAUserPresetLoadsItInsideTheProcessorsRestoreBracket)
{
    // These saved values are what the load must bring back; the values set afterwards all differ
    // from them.
    setPlain ("band1_thresh", -10.0f);
    setPlain ("band2_thresh", -30.0f);
    setPlain ("band3_ratio", 7.0f);
    ASSERT_TRUE (manager->savePreset ("Warm", false).wasOk());

    // Move the thresholds apart differently, switch LINK ALL on and pick a factory item beforehand.
    setPlain ("band1_thresh", -40.0f);
    setPlain ("band2_thresh", -5.0f);
    setPlain ("band3_ratio", 2.0f);
    // A factory item is selected beforehand, so the selected ID of 0 afterwards shows that the
    // load cleared it.
    box->setSelectedId (2, juce::dontSendNotification);
    manager->currentPresetName.clear();
    processor.setLinkAll (true);

    // If this count is unchanged afterwards, then loading a user preset applied no program.
    const auto notificationsBefore = changeNotifications;
    // Made after the edits above, so it counts only the changes made by the load.
    RestoringWatcher watcher (processor);

    pick ("Warm");

    // Every value came back, and LINK ALL copied none of the jumps to the other bands.
    EXPECT_FLOAT_EQ (plain ("band1_thresh"), -10.0f);
    EXPECT_FLOAT_EQ (plain ("band2_thresh"), -30.0f);
    EXPECT_FLOAT_EQ (plain ("band3_ratio"), 7.0f);
    // At least one change reached the host, and every change arrived while restoringState was set.
    EXPECT_GT (watcher.changes, 0);
    EXPECT_EQ (watcher.changesOutsideRestore, 0);
    EXPECT_FALSE (processor.restoringState.load());
    EXPECT_TRUE (processor.engine.resetRequested.load());
    // The base of relative threshold moves is the loaded state.
    EXPECT_FLOAT_EQ (processor.lastBandThresholds[0].load(), -10.0f);
    EXPECT_FLOAT_EQ (processor.lastBandThresholds[1].load(), -30.0f);

    // The box names the user preset, no factory item is selected and no program was applied.
    EXPECT_EQ (manager->currentPresetName, "Warm");
    EXPECT_EQ (box->getText(), "Warm");
    EXPECT_EQ (box->getSelectedId(), 0);
    EXPECT_EQ (changeNotifications, notificationsBefore);
    EXPECT_FALSE (box->isPopupActive());
}

TEST_F (PresetComboBoxTest, ChoosingAFactoryProgramForgetsTheUserPresetAndNotifiesLater)
{
    writePresetFile ("Mine", "Mine");
    manager->currentPresetName = "Mine";

    openPopup();
    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil ([] { return openMenuWindows().empty(); });

    // The result as the popup delivers it: the change notification is posted, not sent at once.
    PresetComboBox::handleMenuResult (box.get(), 6);
    EXPECT_TRUE (manager->currentPresetName.isEmpty());
    EXPECT_EQ (box->getSelectedId(), 6);
    EXPECT_EQ (changeNotifications, 0);

    // Pumping the message loop delivers the posted change, which selects program 5.
    ASSERT_TRUE (pumpUntil ([this] { return changeNotifications == 1; }));
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    EXPECT_FLOAT_EQ (plain ("harmOut"), 0.25f);

    // Through the menu itself, too.
    pick ("Mastering Gentle");
    ASSERT_TRUE (pumpUntil ([this] { return changeNotifications == 2; }));
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_FLOAT_EQ (plain ("band6_release"), 250.0f);
}

// A user preset may carry a factory program's name. Showing it must not select that factory item,
// or picking the factory item next would look like no change and leave the user's settings in place.
TEST_F (PresetComboBoxTest, UserPresetNamedLikeAFactoryProgramLeavesThatProgramPickable)
{
    setPlain ("band1_thresh", -33.0f);
    ASSERT_TRUE (manager->savePreset ("Default", false).wasOk());
    box->setSelectedId (1, juce::dontSendNotification);

    openPopup();
    // The second "Default" row is the user preset.
    const auto rows = menuRows (*openMenuWindows().front());
    const MenuRow* userRow = nullptr;

    // Keeps the last match; the factory "Default" row comes first, so the last match is the user
    // preset.
    for (const auto& row : rows)
        if (row.text == "Default")
            userRow = &row;

    ASSERT_NE (userRow, nullptr);
    // Pressed through its accessibility handler, since the text alone does not tell the two
    // "Default" rows apart.
    userRow->handler->getActions().invoke (juce::AccessibilityActionType::press);
    ASSERT_TRUE (pumpUntil ([] { return openMenuWindows().empty(); }));
    // Lets any work posted by the choice run before the results are read.
    pumpFor (30);

    EXPECT_EQ (manager->currentPresetName, "Default");
    EXPECT_EQ (box->getText(), "Default");
    EXPECT_EQ (box->getSelectedId(), 0);
    EXPECT_FLOAT_EQ (plain ("band1_thresh"), -33.0f);

    // This picks the factory row, which must reset the threshold to its default even though the
    // box already showed "Default".
    pick ("Default");
    ASSERT_TRUE (pumpUntil ([this] { return changeNotifications == 1; }));
    EXPECT_FLOAT_EQ (plain ("band1_thresh"), param ("band1_thresh").convertFrom0to1 (param ("band1_thresh").getDefaultValue()));
    EXPECT_EQ (box->getSelectedId(), 1);
    EXPECT_TRUE (manager->currentPresetName.isEmpty());
}

TEST_F (PresetComboBoxTest, RefusingBeforeActionDropsEveryUserSectionAction)
{
    setPlain ("band1_thresh", -12.0f);
    ASSERT_TRUE (manager->savePreset ("Keep", false).wasOk());
    setPlain ("band1_thresh", -44.0f);
    manager->currentPresetName = "Keep";
    box->setSelectedId (4, juce::dontSendNotification);

    int asked = 0;
    // A hook that always refuses, counting how often it is asked.
    box->beforeAction = [&asked]
    {
        ++asked;
        return false;
    };

    struct Case
    {
        const char* item;
        const char* submenu;
    };

    // An empty submenu means the item is chosen from the top level of the popup.
    for (const auto& c : { Case { "Keep", "" }, Case { "Save preset...", "" }, Case { "Show preset folder", "" },
                           Case { "Keep", "Rename preset" }, Case { "Keep", "Delete preset" } })
    {
        const auto askedBefore = asked;
        pick (c.item, c.submenu);

        EXPECT_EQ (asked, askedBefore + 1) << c.submenu << " " << c.item;
        // A refused action opens no dialog, reveals no folder, loads nothing, leaves the box
        // showing "Mastering Gentle" and deletes no file.
        EXPECT_EQ (openAlert(), nullptr) << c.submenu << " " << c.item;
        EXPECT_TRUE (revealed.isEmpty()) << c.item;
        EXPECT_FLOAT_EQ (plain ("band1_thresh"), -44.0f) << c.item;
        EXPECT_EQ (box->getSelectedId(), 4) << c.submenu << " " << c.item;
        EXPECT_EQ (box->getText(), "Mastering Gentle") << c.submenu << " " << c.item;
        EXPECT_TRUE (fs::exists (presetFile ("Keep")));
    }

    // Factory programs do not ask.
    const auto askedBefore = asked;
    pick ("Default");
    EXPECT_EQ (asked, askedBefore);
    EXPECT_TRUE (pumpUntil ([this] { return changeNotifications == 1; }));
}

TEST_F (PresetComboBoxTest, BeforeActionThatClosesTheEditorEndsTheActionQuietly)
{
    setPlain ("band1_thresh", -12.0f);
    ASSERT_TRUE (manager->savePreset ("Gone", false).wasOk());
    setPlain ("band1_thresh", -44.0f);

    // As the editor would be torn down: the box, then the manager.
    box->beforeAction = [this]
    {
        box.reset();
        manager.reset();
        return true;
    };

    openPopup();
    choose ("Gone");

    // The hook did run, the preset was not loaded, and no alert was raised.
    EXPECT_EQ (box, nullptr);
    EXPECT_FLOAT_EQ (plain ("band1_thresh"), -44.0f);
    EXPECT_EQ (openAlert(), nullptr);
}

TEST_F (PresetComboBoxTest, ALoadThatFailsIsReportedAndTouchesNothing)
{
    setPlain ("band1_thresh", -12.0f);
    ASSERT_TRUE (manager->savePreset ("Tampered", false).wasOk());
    ASSERT_TRUE (manager->savePreset ("Vanished", false).wasOk());
    setPlain ("band1_thresh", -44.0f);

    // A changed value under an intact head is still listed; only loading reads the checksum.
    auto text = readBytes (presetFile ("Tampered"));
    // "p band1_thresh " is 15 characters long, so at + 15 is the first character of the stored
    // value; it becomes '1' if it was '0', and '0' otherwise.
    const auto at = text.find ("p band1_thresh ");
    ASSERT_NE (at, std::string::npos);
    // Only the value changes and the head stays intact, so the file is still listed and only the
    // checksum read at load time catches it.
    text[at + 15] = text[at + 15] == '0' ? '1' : '0';
    writeBytes (presetFile ("Tampered"), text);

    manager->currentPresetName.clear();
    box->setSelectedId (2, juce::dontSendNotification);

    struct Case
    {
        const char* name;
        const char* message;
    };

    for (const auto& c : { Case { "Tampered", "The preset file is damaged." }, Case { "Vanished", "That is not one of this plugin's presets." } })
    {
        openPopup();

        // Removed after the popup has listed it, so the failure shows up only when the preset is
        // chosen.
        if (juce::String (c.name) == "Vanished")
            fs::remove (presetFile ("Vanished")); // gone between listing and choosing

        // A new watcher for each case, so a zero count means that this failed load changed no
        // parameter.
        RestoringWatcher watcher (processor);
        choose (c.name);

        auto& alert = waitForAlert();
        EXPECT_EQ (alert.getName(), "Could not load preset") << c.name;
        EXPECT_EQ (alertMessage (alert), c.message) << c.name;
        EXPECT_EQ (buttonTexts (alert), juce::StringArray ({ "OK" })) << c.name;
        EXPECT_EQ (watcher.changes, 0) << c.name;
        EXPECT_FLOAT_EQ (plain ("band1_thresh"), -44.0f) << c.name;
        // The box keeps the factory item selected before the loop, ID 2.
        EXPECT_EQ (box->getText(), "Vocal De-Ess") << c.name;

        // The alert is dismissed before the next case opens the popup again.
        press (alert, juce::KeyPress::returnKey);
        EXPECT_EQ (openAlert(), nullptr);
    }
}

TEST_F (PresetComboBoxTest, WithoutAManagerTheBoxIsAPlainComboBox)
{
    writePresetFile ("Hidden", "Hidden");
    // With no manager, the popup lists only the factory programs, and choosing one still goes
    // through the change notification.
    box->manager = nullptr;

    const auto rows = openPopup();
    EXPECT_EQ (rowTexts (rows), factoryNames);

    choose ("Pumpy Multi");
    EXPECT_TRUE (pumpUntil ([this] { return changeNotifications == 1; }));
    EXPECT_EQ (box->getSelectedId(), 6);
}

TEST_F (PresetComboBoxTest, ADisabledBoxOpensNothing)
{
    // The popup is requested anyway and the loop is pumped, to show that no menu window appears.
    box->setEnabled (false);
    box->showPopup();
    pumpFor (100);
    EXPECT_TRUE (openMenuWindows().empty());
}
