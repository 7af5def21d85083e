// A stand-in for the editor header: the real processor, its preset manager on a temporary APPDATA and
// the preset box in a window under the glass look; helpers that drive popup menus through their
// accessibility handlers (as a screen reader would) and alert windows through their buttons and text.
#pragma once

#include "presets/PresetComboBox.h"
#include "presets/PresetDialogs.h"
#include "presets/PresetFormat.h"
#include "presets/PresetTestSupport.h"
#include "processor/FactoryPresets.h"
#include "processor/PluginProcessor.h"
#include "support/GuiTestSupport.h"
#include "support/MenuTestSupport.h"
#include "ui_kit/glass/GlassLookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace preset_ui_test
{
using namespace morlen::presets;
using namespace presets_test;

/** Lets the message loop run until a condition holds or a generous limit passes. */
template <typename Condition>
bool pumpUntil (Condition condition, int limitMs = 5000)
{
    return testsupport::pumpUntil (condition, limitMs);
}

using testsupport::findRow;
using testsupport::menuRows;
using testsupport::MenuRow;
using testsupport::openMenuWindows;
using testsupport::pumpFor;
using testsupport::rowTexts;

using testsupport::openAlert;

inline juce::StringArray buttonTexts (juce::AlertWindow& alert)
{
    juce::StringArray texts;

    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            texts.add (button->getButtonText());

    return texts;
}

/** The message an alert window shows: JUCE folds it into the window's description after the title. */
inline juce::String alertMessage (juce::AlertWindow& alert)
{
    return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
}

inline juce::TextButton* alertButton (juce::AlertWindow& alert, const juce::String& text)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getButtonText() == text)
                return button;

    return nullptr;
}

/** Writes an image to the snapshot folder beside the test binary. */
inline void saveSnapshot (const juce::Image& image, const juce::String& name)
{
    testsupport::writePng (image, juce::File (KORVALO_PRESET_UI_SNAPSHOT_DIR), name + ".png");
}

/** The editor's header as far as presets go: the real processor and its hooks, a manager owned by a
    window under the glass look, and the preset box with the factory programs as items 1 to 6. */
class PresetUiFixture : public ::testing::Test
{
protected:
    PresetUiFixture()
        : appDataEnvironment ("APPDATA", appData.path.string())
    {
        owner.setLookAndFeel (&lookAndFeel);
        owner.setSize (520, 360);
        owner.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        owner.setTopLeftPosition (60, 60);
        owner.setVisible (true);

        manager = std::make_unique<PresetManager> (processor.buildPresetManagerConfig(), &owner);

        box = std::make_unique<PresetComboBox>();
        box->setTextWhenNothingSelected ("PRESETS");
        int id = 1;

        for (const auto& factory : getFactoryPresets())
            box->addItem (factory.name, id++);

        box->manager = manager.get();
        box->menuBaseId = 10000;
        box->onChange = [this]
        {
            ++changeNotifications;
            const auto index = box->getSelectedId() - 1;

            if (index >= 0)
                processor.setCurrentProgram (index);
        };
        box->setBounds (16, 16, 220, 28);
        owner.addAndMakeVisible (*box);

        setFolderRevealer ([this] (const juce::File& folder) { revealed.add (folder.getFullPathName()); });
    }

    ~PresetUiFixture() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        box.reset();
        manager.reset();
        setFolderRevealer (nullptr);

        // Dismissed windows are deleted by the modal manager's next async pass; let it run before the
        // look-and-feel they hold goes away.
        for (auto* alert = openAlert(); alert != nullptr; alert = openAlert())
            alert->exitModalState (0);

        pumpUntil ([] { return testsupport::countAlertWindows() == 0 && openMenuWindows().empty(); }, 2000);
        owner.setLookAndFeel (nullptr);
    }

    std::string presetFolder() const { return manager->getLibrary().folders.front(); }

    fs::path presetFile (const std::string& stem) const { return fs::path (presetFolder()) / (stem + ".mlpreset"); }

    // A well-formed preset file with no parameters (the listing reads only its head).
    void writePresetFile (const std::string& stem, const std::string& name, const std::string& code = "Kvo1")
    {
        Preset preset;
        preset.productCode = code;
        preset.name = name;
        std::string text;
        ASSERT_TRUE (serializePreset (preset, text).wasOk());
        writeBytes (presetFile (stem), text);
    }

    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.parameters.getParameter (id); }

    float plain (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    void setPlain (const juce::String& id, float value)
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    /** Opens the box's popup and returns its rows. */
    std::vector<MenuRow> openPopup()
    {
        box->showPopup();
        return testsupport::rowsOnceOpen ("popup menu");
    }

    /** Opens a submenu of the open popup and returns its rows. */
    std::vector<MenuRow> openSubmenu (const juce::String& text)
    {
        const auto rows = menuRows (*openMenuWindows().front());
        const auto* row = findRow (rows, text);

        if (row == nullptr)
        {
            ADD_FAILURE() << "no submenu " << text;
            return {};
        }

        row->handler->getActions().invoke (juce::AccessibilityActionType::press);
        const auto shown = pumpUntil ([] { return openMenuWindows().size() >= 2; });
        EXPECT_TRUE (shown) << "the submenu " << text << " did not open";
        return shown ? menuRows (*openMenuWindows().back()) : std::vector<MenuRow>();
    }

    /** Presses a row of the innermost open menu and waits for the box to handle the result. */
    void choose (const juce::String& text) { testsupport::chooseInMenu (text); }

    /** Opens the popup and picks an item of it, or of one of its submenus. */
    void pick (const juce::String& text, const juce::String& submenu = {})
    {
        openPopup();

        if (submenu.isNotEmpty())
            openSubmenu (submenu);

        choose (text);
    }

    /** Waits for an alert window to be open and returns it. */
    juce::AlertWindow& waitForAlert()
    {
        pumpUntil ([] { return openAlert() != nullptr; });
        auto* alert = openAlert();

        if (alert == nullptr)
            throw std::runtime_error ("no alert window opened");

        return *alert;
    }

    /** Clicks a button of the open alert and waits until its window is gone. */
    void click (juce::AlertWindow& alert, const juce::String& text)
    {
        juce::Component::SafePointer<juce::AlertWindow> weak (&alert);
        auto* button = alertButton (alert, text);
        ASSERT_NE (button, nullptr) << "no button " << text;
        button->triggerClick();
        ASSERT_TRUE (pumpUntil ([weak] { return weak == nullptr; }));
        pumpFor (20);
    }

    /** Presses a key in the open alert's window: it goes to the focused component and up from there. */
    void press (juce::AlertWindow& alert, int keyCode)
    {
        juce::Component::SafePointer<juce::AlertWindow> weak (&alert);
        auto* peer = alert.getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleKeyPress (juce::KeyPress (keyCode));

        ASSERT_TRUE (pumpUntil ([weak] { return weak == nullptr; }));
        pumpFor (20);
    }

    /** Types into the name field as the user would: select everything, then insert. */
    static void type (juce::AlertWindow& alert, const juce::String& text)
    {
        auto* editor = alert.getTextEditor ("name");
        ASSERT_NE (editor, nullptr);
        editor->selectAll();
        editor->insertTextAtCaret (text);
    }

    /** Saves the current settings through the box's save dialog. */
    void saveThroughDialog (const juce::String& name)
    {
        pick ("Save preset...");
        auto& dialog = waitForAlert();
        type (dialog, name);
        click (dialog, "Save");
    }

    TempFolder appData;
    ScopedEnvironment appDataEnvironment;
    KorvaloAudioProcessor processor;
    atrium5::glass::GlassLookAndFeel lookAndFeel;
    juce::Component owner;
    std::unique_ptr<PresetManager> manager;
    std::unique_ptr<PresetComboBox> box;
    int changeNotifications = 0;
    juce::StringArray revealed;
};
} // namespace preset_ui_test
