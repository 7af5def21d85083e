// The real editor from createEditor() in a window on the shared display, with its settings file and
// preset folder in temporary places and no update request leaving the machine; helpers that read and
// press popup-menu rows through their accessibility handlers, as a screen reader would.
#pragma once

#include "editor/PluginEditor.h"
#include "presets/PresetTestSupport.h"
#include "processor/PluginProcessor.h"
#include "settings/TempSettingsHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace headertest
{

template <typename Condition>
bool pumpUntil (Condition condition, int limitMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    while (! condition() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return condition();
}

inline void pumpFor (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** One row of an open popup menu as its accessibility handler reports it. */
struct MenuRow
{
    juce::String text;
    bool enabled = false;
    bool ticked = false;
    juce::AccessibilityHandler* handler = nullptr;
};

inline std::vector<juce::Component*> openMenuWindows()
{
    std::vector<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* component = desktop.getComponent (i))
            if (auto* handler = component->getAccessibilityHandler())
                if (handler->getRole() == juce::AccessibilityRole::popupMenu && component->isVisible())
                    windows.push_back (component);

    return windows;
}

inline std::vector<MenuRow> menuRows (juce::Component& menuWindow)
{
    std::vector<MenuRow> rows;

    for (auto* child : menuWindow.getChildren())
    {
        auto* handler = child->getAccessibilityHandler();

        if (handler == nullptr || handler->getTitle().isEmpty())
            continue;

        rows.push_back ({ handler->getTitle(), handler->getRole() != juce::AccessibilityRole::ignored,
                          handler->getCurrentState().isChecked(), handler });
    }

    return rows;
}

inline const MenuRow* findRow (const std::vector<MenuRow>& rows, const juce::String& text)
{
    for (const auto& row : rows)
        if (row.text == text)
            return &row;

    return nullptr;
}

const auto shortcutsItemText = juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6");

class EditorWindow : public ::testing::Test
{
protected:
    EditorWindow()
        : appData ("APPDATA", presetFolderRoot.path.string()),
          noUpdateCheck ("MORLEN_NO_UPDATE_CHECK", std::string ("1"))
    {
    }

    void SetUp() override { openEditor(); }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        closeEditor();
        pumpUntil ([] { return openMenuWindows().empty(); }, 1000);
        juce::ModifierKeys::currentModifiers = {};
    }

    void openEditor()
    {
        editorHolder.reset (dynamic_cast<KorvaloAudioProcessorEditor*> (processor.createEditor()));
        ASSERT_NE (editorHolder, nullptr);
        editor = editorHolder.get();
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (true);
        pumpUntil ([this] { return editor->getPeer() != nullptr && editor->getPeer()->isFocused(); }, 2000);
        processor.undoManager.clearUndoHistory();
    }

    void closeEditor()
    {
        editorHolder.reset();
        editor = nullptr;
    }

    // Parameters ---------------------------------------------------------------------------------
    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.parameters.getParameter (id); }
    float plain (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }
    void setPlain (const juce::String& id, float value) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (value)); }

    /** Every parameter's plain value, in the processor's parameter order. */
    static std::vector<float> allValues (KorvaloAudioProcessor& p)
    {
        std::vector<float> values;

        for (auto* parameter : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                values.push_back (ranged->convertFrom0to1 (ranged->getValue()));

        return values;
    }

    /** An undoable edit of one parameter as a knob makes it: its own transaction, written into the
        parameter tree (which the parameter state otherwise does on its timer). */
    void undoableEdit (const juce::String& id, float value)
    {
        processor.undoManager.beginNewTransaction();
        setPlain (id, value);
        processor.parameters.copyState();
    }

    /** The value a slot tree holds for a parameter. */
    static float slotValue (const juce::ValueTree& slot, const juce::String& id)
    {
        return (float) slot.getChildWithProperty ("id", id).getProperty ("value");
    }

    // Input -----------------------------------------------------------------------------------------
    /** A button press as the button itself delivers it, once the per-frame update has enabled it. */
    void click (juce::Button& button)
    {
        pumpUntil ([&button] { return button.isEnabled(); }, 1000);
        ASSERT_TRUE (button.isEnabled()) << button.getButtonText();
        button.triggerClick();
        pumpFor (30);
    }

    bool key (const juce::KeyPress& k)
    {
        juce::ModifierKeys::currentModifiers = k.getModifiers();
        const auto handled = editor->getPeer()->handleKeyPress (k);
        juce::ModifierKeys::currentModifiers = {};
        return handled;
    }

    static juce::KeyPress letter (char c, int modifiers = 0) { return juce::KeyPress (c, juce::ModifierKeys (modifiers), c); }

    /** Opens the "..." menu as its button does and returns its rows. */
    std::vector<MenuRow> openOptionsMenu()
    {
        editor->optionsButton.triggerClick();
        const auto shown = pumpUntil ([] { return ! openMenuWindows().empty(); });
        EXPECT_TRUE (shown) << "the options menu did not open";
        return shown ? menuRows (*openMenuWindows().front()) : std::vector<MenuRow>();
    }

    void chooseInMenu (const juce::String& text)
    {
        auto windows = openMenuWindows();
        ASSERT_FALSE (windows.empty()) << "no menu is open";
        const auto rows = menuRows (*windows.back());
        const auto* row = findRow (rows, text);
        ASSERT_NE (row, nullptr) << "no item " << text;
        ASSERT_TRUE (row->enabled) << text << " is disabled";
        row->handler->getActions().invoke (juce::AccessibilityActionType::press);
        ASSERT_TRUE (pumpUntil ([] { return openMenuWindows().empty(); }));
        pumpFor (30);
    }

    /** Lets the frames run the opening reveal to its end, as a person waits for the window to settle. */
    void waitForReveal()
    {
        pumpUntil ([this] { return editor->entrance.state == EntranceAnimation::idle; }, 3000);
        EXPECT_EQ (editor->entrance.state, EntranceAnimation::idle) << "the reveal did not finish";
    }

    /** Writes a picture of a component (the editor by default) beside the test binary. */
    void snapshot (const juce::String& name, juce::Component* component = nullptr)
    {
        if (component == nullptr)
            component = editor;

        auto folder = juce::File (KORVALO_EDITOR_SNAPSHOT_DIR);
        folder.createDirectory();
        auto file = folder.getChildFile (name + ".png");
        file.deleteFile();

        if (auto stream = file.createOutputStream())
            juce::PNGImageFormat().writeImageToStream (component->createComponentSnapshot (component->getLocalBounds()), *stream);
    }

    /** A left click through the window, where a person would click. */
    void clickAt (juce::Point<float> at)
    {
        auto& peer = *editor->getPeer();
        const auto send = [&peer, at, this] (juce::ModifierKeys mods)
        {
            juce::ModifierKeys::currentModifiers = mods;
            mouseTime += 40;
            peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, mouseTime);
        };
        send ({});
        send (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        send ({});
        mouseTime += 1000;
        pumpFor (30);
    }

    juce::int64 mouseTime = 100000;

    korvalo::test::TempSettingsHome settingsHome;
    presets_test::TempFolder presetFolderRoot;
    presets_test::ScopedEnvironment appData, noUpdateCheck;
    KorvaloAudioProcessor processor;
    std::unique_ptr<KorvaloAudioProcessorEditor> editorHolder;
    KorvaloAudioProcessorEditor* editor = nullptr;
};

} // namespace headertest
