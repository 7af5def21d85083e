// The preset dialogs driven as a user would: save with its replace prompt, rename, delete, the failure
// windows with their exact texts, showing the preset folder, and closing the editor with a dialog open.
#include "preset_ui/PresetUiTestSupport.h"

#include <functional>

using namespace preset_ui_test;

namespace
{
// The band 1 threshold a preset file stores, in dB.
float storedThreshold (KorvaloAudioProcessor& processor, const fs::path& file)
{
    // Parses the file as a preset for product code "Kvo1" and looks up the stored value of
    // band1_thresh, which is held normalised; the processor's own parameter range turns it back
    // into dB. A parse failure is recorded but does not stop the test, so the empty preset then
    // falls through to the failure below.
    Preset preset;
    const auto text = readBytes (file);
    EXPECT_TRUE (parsePreset (text, "Kvo1", preset).wasOk()) << file;

    for (const auto& p : preset.params)
        if (p.id == "band1_thresh")
            return processor.parameters.getParameter ("band1_thresh")->convertFrom0to1 (p.value);

    // No parameter matched, so the failure is recorded and 0 is returned; the caller's comparison
    // then fails as well instead of the test stopping.
    ADD_FAILURE() << "no band1_thresh in " << file;
    return 0.0f;
}

// Returns the name stored inside the file, which can differ from the file's stem. After a
// case-only replace, for example, the name is "warm" while the file was first saved as "Warm".
std::string storedName (const fs::path& file)
{
    Preset preset;
    const auto text = readBytes (file);
    EXPECT_TRUE (parsePreset (text, "Kvo1", preset).wasOk()) << file;
    return preset.name;
}
} // namespace

using PresetDialogTest = PresetUiFixture;

TEST_F (PresetDialogTest, SaveDialogStartsWithTheCurrentNameAndTakesSixtyFourCharacters)
{
    // Set directly rather than through a save, so the dialog is shown to take whatever name the
    // manager currently holds.
    manager->currentPresetName = "Warm Bus";
    pick ("Save preset...");
    auto& dialog = waitForAlert();

    EXPECT_EQ (dialog.getName(), "Save preset");
    EXPECT_EQ (alertMessage (dialog), "Name this preset:");
    EXPECT_EQ (buttonTexts (dialog), juce::StringArray ({ "Save", "Cancel" }));
    ASSERT_NE (dialog.getTextEditor ("name"), nullptr);
    EXPECT_EQ (dialog.getTextEditor ("name")->getText(), "Warm Bus");
    // The action that opened the dialog shows the current name in the box.
    EXPECT_EQ (box->getText(), "Warm Bus");

    // 64 four-byte characters fit; a 65th does not.
    juce::String longName;

    // i % 10 cycles through ten consecutive code points starting at 0x1F600, all above U+FFFF.
    // Seventy of them are typed, so the field must keep the first 64 characters, counted as
    // characters and not as bytes.
    for (int i = 0; i < 70; ++i)
        longName += juce::String::charToString ((juce::juce_wchar) (0x1F600 + (i % 10)));

    // type() selects everything and then inserts, so the field holds only the text that survives
    // the limit.
    type (dialog, longName);
    EXPECT_EQ (dialog.getTextEditor ("name")->getText(), longName.substring (0, 64));

    // This replaces the long name, and the threshold is changed afterwards but before Return. The
    // file must therefore hold the settings as they are when the save happens, not when the dialog
    // opened.
    type (dialog, "Night Drive");
    setPlain ("band1_thresh", -21.0f);
    // Return acts as the dialog's Save button. Afterwards the file, the current name and the
    // absence of any alert all show that the save went through with no prompt.
    press (dialog, juce::KeyPress::returnKey);

    ASSERT_TRUE (fs::exists (presetFile ("Night Drive")));
    EXPECT_EQ (storedName (presetFile ("Night Drive")), "Night Drive");
    EXPECT_FLOAT_EQ (storedThreshold (processor, presetFile ("Night Drive")), -21.0f);
    EXPECT_EQ (manager->currentPresetName, "Night Drive");
    EXPECT_EQ (openAlert(), nullptr);
}

TEST_F (PresetDialogTest, TypingGoesIntoTheNameFieldAndTheBoxThenShowsTheSavedName)
{
    // Keys as a person types them, through the dialog's window: they reach whatever has the focus.
    const auto typeKeys = [] (juce::AlertWindow& alert, const juce::String& text)
    {
        // Sending keys to the native window instead of to the text editor means they only reach
        // the field if it really holds the keyboard focus.
        auto* peer = alert.getPeer();
        ASSERT_NE (peer, nullptr);

        for (auto c : text)
            peer->handleKeyPress (juce::KeyPress ((int) c, {}, c));
    };

    // Selects factory item 2 without notification, so onChange does not load that program. The box
    // then shows a factory name at the moment the first dialog opens.
    box->setSelectedId (2, juce::dontSendNotification);
    const auto factoryName = box->getText();
    ASSERT_TRUE (factoryName.isNotEmpty());

    // The cases run in order and depend on each other. The rename needs the "My Test" file written
    // by the save case, and the last case saves again after a rename.
    const struct
    {
        const char* what;
        std::function<void()> open;
        const char* typed;
        const char* file;
    } cases[] = {
        { "save", [this] { pick ("Save preset..."); }, "My Test", "My Test" },
        { "rename", [this] { pick ("My Test", "Rename preset"); }, "Renamed", "Renamed" },
        { "save again", [this] { pick ("Save preset..."); }, "Second", "Second" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.open();
        auto& dialog = waitForAlert();
        auto* field = dialog.getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        // The check is limited to 1000 ms. hasKeyboardFocus(true) also counts focus on a child of
        // the field.
        ASSERT_TRUE (pumpUntil ([field] { return field->hasKeyboardFocus (true); }, 1000)) << "the name field has no focus";

        typeKeys (dialog, c.typed);
        // This only holds if the offered name starts fully selected, so the first key replaces it.
        EXPECT_EQ (field->getText(), c.typed) << "typing replaces the offered name";
        press (dialog, juce::KeyPress::returnKey);

        EXPECT_EQ (openAlert(), nullptr) << "no failure is reported";
        EXPECT_TRUE (fs::exists (presetFile (c.file)));
        EXPECT_EQ (manager->currentPresetName, c.typed);
        // After each save or rename the box shows the typed name as its text with selected id 0,
        // because no item of the box matches it.
        EXPECT_EQ (box->getText(), c.typed) << "the box still shows a name the settings no longer have";
        EXPECT_EQ (box->getSelectedId(), 0);
    }
}

TEST_F (PresetDialogTest, CancellingTheSaveDialogWritesNothing)
{
    // Round 0 cancels with the button and round 1 with Escape. Both rounds must leave the state
    // untouched.
    for (const auto how : { 0, 1 })
    {
        pick ("Save preset...");
        auto& dialog = waitForAlert();
        type (dialog, "Unsaved");

        if (how == 0)
            click (dialog, "Cancel");
        else
            press (dialog, juce::KeyPress::escapeKey);

        // Not even the preset folder exists, which shows that the folder is only created when a
        // file is actually written.
        EXPECT_FALSE (fs::exists (presetFolder())) << how;
        EXPECT_TRUE (manager->currentPresetName.isEmpty()) << how;
    }
}

TEST_F (PresetDialogTest, SavingUnderAnExistingNameAsksAndReplacesOnlyAfterReplace)
{
    // The preset is saved at -10 dB and the setting then moved to -40 dB, so the file's contents
    // reveal whether a replace really happened.
    setPlain ("band1_thresh", -10.0f);
    saveThroughDialog ("Warm");
    ASSERT_TRUE (fs::exists (presetFile ("Warm")));
    const auto original = readBytes (presetFile ("Warm"));
    setPlain ("band1_thresh", -40.0f);

    // Cancel, Escape, then Replace. Letter case does not make it another preset.
    for (const auto* answer : { "Cancel", "Escape", "Replace" })
    {
        // The lowercase name collides with "Warm", and the prompt quotes the stored name with its
        // original case.
        saveThroughDialog ("warm");
        auto& prompt = waitForAlert();

        EXPECT_EQ (prompt.getName(), "Replace preset?") << answer;
        EXPECT_EQ (alertMessage (prompt), "A preset called \"Warm\" already exists. Replace it with the current settings?") << answer;
        EXPECT_EQ (buttonTexts (prompt), juce::StringArray ({ "Replace", "Cancel" })) << answer;

        // Escape has no button of its own, so it is sent as a key press to the prompt's window.
        if (juce::String (answer) == "Escape")
            press (prompt, juce::KeyPress::escapeKey);
        else
            click (prompt, answer);

        // After Cancel or Escape the file must be byte-for-byte identical to the first save.
        if (juce::String (answer) != "Replace")
        {
            EXPECT_EQ (readBytes (presetFile ("Warm")), original) << answer;
        }
    }

    // Exactly one file remains after the replace. Its name is read from the listing, so the test
    // does not depend on the case of the file name.
    EXPECT_EQ (folderContents (presetFolder()).size(), 1u);
    const auto file = fs::path (presetFolder()) / folderContents (presetFolder()).front();
    EXPECT_EQ (storedName (file), "warm");
    EXPECT_FLOAT_EQ (storedThreshold (processor, file), -40.0f);
    EXPECT_EQ (manager->currentPresetName, "warm");
    EXPECT_EQ (openAlert(), nullptr);
}

TEST_F (PresetDialogTest, RefusedNamesAreReportedWithTheirMessage)
{
    struct Case
    {
        juce::String typed;
        const char* message;
    };

    // Spaces alone count as empty, punctuation alone is refused separately, and a tab is a control
    // character. The invisible formatting character U+202E is refused with the same message as the
    // tab.
    const Case cases[] = {
        { "   ", "A preset needs a name." },
        { "", "A preset needs a name." },
        { "...", "Please use letters or numbers in the name." },
        { "a\tb", "Preset names cannot contain control characters." },
        { juce::String::charToString (0x202E) + "evil", "Preset names cannot contain control characters." },
    };

    for (const auto& c : cases)
    {
        saveThroughDialog (c.typed);
        auto& alert = waitForAlert();
        EXPECT_EQ (alert.getName(), "Could not save preset") << c.typed;
        EXPECT_EQ (alertMessage (alert), c.message) << c.typed;
        EXPECT_EQ (buttonTexts (alert), juce::StringArray ({ "OK" })) << c.typed;
        click (alert, "OK");
    }

    // Every refusal happens before anything is written, so the preset folder is never created.
    EXPECT_FALSE (fs::exists (presetFolder()));
}

TEST_F (PresetDialogTest, NoPlaceForPresetsIsReported)
{
    // The only configured folder lies under a path where a regular file is written next, so the
    // folder cannot be created and the save has to fail.
    manager->config.presetFolders = { (appData.path / "blocked" / "Presets").string() };
    writeBytes (appData.path / "blocked", "a file where the folder should be");

    saveThroughDialog ("Anything");
    auto& alert = waitForAlert();
    EXPECT_EQ (alert.getName(), "Could not save preset");
    EXPECT_EQ (alertMessage (alert), "Could not write the preset. Check the presets folder and free space.");
    click (alert, "OK");
}

TEST_F (PresetDialogTest, RenameDialogRenamesTheFileAndFollowsTheCurrentName)
{
    setPlain ("band1_thresh", -15.0f);
    ASSERT_TRUE (manager->savePreset ("Other", false).wasOk());
    ASSERT_TRUE (manager->savePreset ("Warm", false).wasOk());
    ASSERT_EQ (manager->currentPresetName, "Warm");

    pick ("Warm", "Rename preset");
    auto& dialog = waitForAlert();
    EXPECT_EQ (dialog.getName(), "Rename preset");
    EXPECT_EQ (alertMessage (dialog), "New name:");
    EXPECT_EQ (buttonTexts (dialog), juce::StringArray ({ "Rename", "Cancel" }));
    EXPECT_EQ (dialog.getTextEditor ("name")->getText(), "Warm");

    // The spaces around the name are trimmed, so the file is renamed to "Bright" and the name
    // stored inside it changes too, while the settings stay as they were.
    type (dialog, "  Bright  ");
    click (dialog, "Rename");

    EXPECT_FALSE (fs::exists (presetFile ("Warm")));
    ASSERT_TRUE (fs::exists (presetFile ("Bright")));
    EXPECT_EQ (storedName (presetFile ("Bright")), "Bright");
    EXPECT_FLOAT_EQ (storedThreshold (processor, presetFile ("Bright")), -15.0f);
    EXPECT_EQ (manager->currentPresetName, "Bright");

    // Renaming onto another preset's name is refused and changes nothing.
    pick ("Bright", "Rename preset");
    auto& second = waitForAlert();
    // "other" collides with "Other" regardless of case, and the error message quotes the stored
    // name.
    type (second, "other");
    click (second, "Rename");

    auto& alert = waitForAlert();
    EXPECT_EQ (alert.getName(), "Could not rename preset");
    EXPECT_EQ (alertMessage (alert), "A preset called \"Other\" already exists.");
    click (alert, "OK");
    EXPECT_TRUE (fs::exists (presetFile ("Bright")));
    EXPECT_TRUE (fs::exists (presetFile ("Other")));
    EXPECT_EQ (manager->currentPresetName, "Bright");

    // Cancel leaves it alone.
    pick ("Bright", "Rename preset");
    auto& third = waitForAlert();
    type (third, "Never");
    press (third, juce::KeyPress::escapeKey);
    // After Escape the listing holds only the two sorted file names, so nothing called "Never" was
    // written.
    EXPECT_EQ (folderContents (presetFolder()), (std::vector<std::string> { "Bright.mlpreset", "Other.mlpreset" }));
}

TEST_F (PresetDialogTest, DeleteAsksFirstAndClearsTheCurrentName)
{
    ASSERT_TRUE (manager->savePreset ("Other", false).wasOk());
    ASSERT_TRUE (manager->savePreset ("Warm", false).wasOk());

    pick ("Warm", "Delete preset");
    auto& cancelled = waitForAlert();
    EXPECT_EQ (cancelled.getName(), "Delete preset?");
    EXPECT_EQ (alertMessage (cancelled), "Delete \"Warm\"? This cannot be undone.");
    EXPECT_EQ (buttonTexts (cancelled), juce::StringArray ({ "Delete", "Cancel" }));
    click (cancelled, "Cancel");
    EXPECT_TRUE (fs::exists (presetFile ("Warm")));

    // Loaded, then deleted: the box no longer names it.
    pick ("Warm");
    ASSERT_EQ (box->getText(), "Warm");
    pick ("Warm", "Delete preset");
    click (waitForAlert(), "Delete");
    EXPECT_FALSE (fs::exists (presetFile ("Warm")));
    // Deleting the current preset clears the manager's name, the box's text and its selection, all
    // three at once.
    EXPECT_TRUE (manager->currentPresetName.isEmpty());
    EXPECT_EQ (box->getText(), "");
    EXPECT_EQ (box->getSelectedId(), 0);

    // Deleting another preset leaves the current name, in the manager and in the box.
    ASSERT_TRUE (manager->savePreset ("Warm", false).wasOk());
    pick ("Warm");
    pick ("Other", "Delete preset");
    click (waitForAlert(), "Delete");
    EXPECT_FALSE (fs::exists (presetFile ("Other")));
    EXPECT_EQ (manager->currentPresetName, "Warm");
    EXPECT_EQ (box->getText(), "Warm");
}

TEST_F (PresetDialogTest, DeletingAFileThatWentAwayIsReported)
{
    ASSERT_TRUE (manager->savePreset ("Fleeting", false).wasOk());

    pick ("Fleeting", "Delete preset");
    auto& confirm = waitForAlert();
    // The file disappears between the confirmation appearing and Delete being pressed, so the
    // delete finds nothing to remove and reports it.
    fs::remove (presetFile ("Fleeting"));
    click (confirm, "Delete");

    auto& alert = waitForAlert();
    EXPECT_EQ (alert.getName(), "Could not delete preset");
    EXPECT_EQ (alertMessage (alert), "That is not one of this plugin's presets.");
    click (alert, "OK");
}

TEST_F (PresetDialogTest, ReadOnlyPresetIsKeptAndTheWindowsSayWhy)
{
    ASSERT_TRUE (manager->savePreset ("Locked", false).wasOk());
    const auto file = presetFile ("Locked");
    const auto original = readBytes (file);
    // 0444 makes the file read-only for everyone. Rename and delete must each refuse with this
    // reason and leave the file and its permissions unchanged.
    fs::permissions (file, fs::perms (0444));

    pick ("Locked", "Rename preset");
    auto& rename = waitForAlert();
    type (rename, "Unlocked");
    click (rename, "Rename");

    auto& renameRefused = waitForAlert();
    EXPECT_EQ (renameRefused.getName(), "Could not rename preset");
    EXPECT_EQ (alertMessage (renameRefused), "Could not rename the preset: its file is read-only.");
    click (renameRefused, "OK");

    pick ("Locked", "Delete preset");
    click (waitForAlert(), "Delete");

    auto& deleteRefused = waitForAlert();
    EXPECT_EQ (deleteRefused.getName(), "Could not delete preset");
    EXPECT_EQ (alertMessage (deleteRefused), "Could not delete the preset: its file is read-only.");
    click (deleteRefused, "OK");

    EXPECT_EQ (folderContents (presetFolder()), (std::vector<std::string> { "Locked.mlpreset" }));
    EXPECT_EQ (readBytes (file), original);
    EXPECT_EQ (fs::status (file).permissions(), fs::perms (0444));
    EXPECT_EQ (manager->currentPresetName, "Locked");
    // Write permission is put back only after the checks above have confirmed that 0444 was kept.
    fs::permissions (file, fs::perms (0644));
}

TEST_F (PresetDialogTest, ShowPresetFolderRevealsTheFirstExistingFolderOrCreatesTheFirst)
{
    // The default folder is missing: it is created, then shown.
    ASSERT_FALSE (fs::exists (presetFolder()));
    // The default folder did not exist, so showing it creates it first. The fixture's revealer
    // records the path instead of opening a file browser.
    pick ("Show preset folder");
    EXPECT_TRUE (fs::is_directory (presetFolder()));
    EXPECT_EQ (revealed, juce::StringArray ({ juce::String (presetFolder()) }));

    // With a list, the first folder that exists wins and nothing is created.
    const auto missing = (appData.path / "missing").string();
    const auto present = (appData.path / "present").string();
    fs::create_directories (present);
    // The order of the list matters: the first entry does not exist, so the second one, which
    // does, is the one shown.
    manager->config.presetFolders = { missing, present };
    revealed.clear();
    pick ("Show preset folder");
    EXPECT_EQ (revealed, juce::StringArray ({ juce::String (present) }));
    // Because a later folder already exists, the missing earlier one is not created.
    EXPECT_FALSE (fs::exists (missing));

    // A folder that cannot be made is not shown, and nothing is said.
    const auto blockedFile = appData.path / "blocked";
    // A regular file at this path makes the configured folder impossible to create.
    writeBytes (blockedFile, "x");
    manager->config.presetFolders = { (blockedFile / "Presets").string() };
    revealed.clear();
    pick ("Show preset folder");
    // The failure is silent: nothing is revealed and no alert opens.
    EXPECT_TRUE (revealed.isEmpty());
    EXPECT_EQ (openAlert(), nullptr);
}

TEST_F (PresetDialogTest, ClosingTheEditorDismissesOpenDialogsWithoutActing)
{
    ASSERT_TRUE (manager->savePreset ("Keep", false).wasOk());
    manager->currentPresetName.clear();
    // The path is read now because presetFolder() goes through the manager, which is destroyed
    // below.
    const auto folder = presetFolder();

    pick ("Save preset...");
    auto& saveDialog = waitForAlert();
    type (saveDialog, "Should Not Exist");
    // A second dialog opens while the save dialog is still up. Both windows and both entries in
    // openDialogs are checked before the teardown.
    pick ("Keep", "Delete preset");
    pumpUntil ([] { return testsupport::countAlertWindows() == 2; });
    ASSERT_EQ (testsupport::countAlertWindows(), 2);
    ASSERT_EQ (manager->openDialogs.size(), 2u);

    // Pressing the buttons now, as the editor goes away, must not act either.
    std::vector<juce::Component::SafePointer<juce::AlertWindow>> windows;

    // SafePointers are taken before the manager goes away. Each one reads as null once its window
    // has been deleted, so the loop below never touches a freed window.
    for (auto& dialog : manager->openDialogs)
        windows.emplace_back (dynamic_cast<juce::AlertWindow*> (dialog.getComponent()));

    // The box is reset first because it holds a raw pointer to the manager.
    box.reset();
    manager.reset();

    // Save and Delete are clicked on any window that still exists after the manager is gone.
    // Neither click may act.
    for (auto& window : windows)
        if (window != nullptr)
            for (const auto* text : { "Save", "Delete" })
                if (auto* button = alertButton (*window, text))
                    button->triggerClick();

    EXPECT_TRUE (pumpUntil ([] { return testsupport::countAlertWindows() == 0; }));
    // Only Keep.mlpreset remains, so the typed save was not written and the chosen delete did not
    // happen.
    EXPECT_EQ (folderContents (folder), std::vector<std::string> { "Keep.mlpreset" });
}

TEST_F (PresetDialogTest, ClosingTheEditorRightBeforeItsLookGoesAwayLeavesNoWindowHoldingIt)
{
    // The editor destroys its look-and-feel right after its manager, before dismissed windows are deleted.
    auto editorLook = std::make_unique<atrium5::glass::GlassLookAndFeel>();
    owner.setLookAndFeel (editorLook.get());

    pick ("Save preset...");
    waitForAlert();

    box.reset();
    manager.reset();
    // The owner is switched back to the fixture's look before the editor's look is destroyed,
    // which mirrors the editor's teardown order.
    owner.setLookAndFeel (&lookAndFeel);
    editorLook.reset();

    // Every dismissed window must be deleted without touching the look-and-feel that has already
    // been destroyed.
    EXPECT_TRUE (pumpUntil ([] { return testsupport::countAlertWindows() == 0; }));
}

TEST_F (PresetDialogTest, DialogsTakeTheOwnersLookAndLeaveNoStaleEntries)
{
    // Saving Warm directly and then again through the dialog brings up the replace prompt.
    ASSERT_TRUE (manager->savePreset ("Warm", false).wasOk());
    saveThroughDialog ("Warm");
    auto& prompt = waitForAlert();

    // The prompt uses the owner's look-and-feel, not a default one.
    EXPECT_EQ (&prompt.getLookAndFeel(), &lookAndFeel);
    saveSnapshot (prompt.createComponentSnapshot (prompt.getLocalBounds()), "replace_prompt");
    click (prompt, "Cancel");

    // Closed windows are dropped from the manager's list when the next one is recorded.
    pick ("Save preset...");
    auto& next = waitForAlert();
    // By now the cancelled save dialog and the replace prompt have both been dropped, leaving only
    // the window just opened.
    ASSERT_EQ (manager->openDialogs.size(), 1u);
    EXPECT_EQ (manager->openDialogs.front().getComponent(), &next);
    click (next, "Cancel");
}
