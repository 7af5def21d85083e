// Open popup menus read and pressed through their accessibility handlers, as a screen reader would.
#pragma once

#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace testsupport
{

/** One row of an open popup menu as its accessibility handler reports it. */
struct MenuRow
{
    juce::String text;
    bool enabled = false; // a disabled item, a disabled submenu and a separator are ignored by screen readers
    bool ticked = false;
    juce::AccessibilityHandler* handler = nullptr;
};

/** The open popup menu windows, in desktop order (a submenu follows its parent). */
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

inline juce::StringArray rowTexts (const std::vector<MenuRow>& rows)
{
    juce::StringArray texts;

    for (const auto& row : rows)
        texts.add (row.text);

    return texts;
}

inline const MenuRow* findRow (const std::vector<MenuRow>& rows, const juce::String& text)
{
    for (const auto& row : rows)
        if (row.text == text)
            return &row;

    return nullptr;
}

/** Waits for a popup menu to open (after whatever opened it) and returns the rows of the first one. */
inline std::vector<MenuRow> rowsOnceOpen (const juce::String& whatOpens)
{
    const auto shown = pumpUntil ([] { return ! openMenuWindows().empty(); }, 5000);
    EXPECT_TRUE (shown) << "the " << whatOpens << " did not open";
    return shown ? menuRows (*openMenuWindows().front()) : std::vector<MenuRow>();
}

/** Presses a row of the innermost open menu and waits until the menus have closed. */
inline void chooseInMenu (const juce::String& text)
{
    auto windows = openMenuWindows();
    ASSERT_FALSE (windows.empty()) << "no menu is open";
    const auto rows = menuRows (*windows.back());
    const auto* row = findRow (rows, text);
    ASSERT_NE (row, nullptr) << "no item " << text;
    ASSERT_TRUE (row->enabled) << text << " is disabled";
    row->handler->getActions().invoke (juce::AccessibilityActionType::press);
    ASSERT_TRUE (pumpUntil ([] { return openMenuWindows().empty(); }, 5000));
    pumpFor (30);
}

} // namespace testsupport
