// The editor's tooltip switch and its part of the "..." menu: the OPTIONS section and the
// keyboard-shortcuts item, with the switches kept in the shared UI settings file.
#pragma once

#include "ui_kit/ui/GlassTooltip.h"
#include "ui_kit/ui/SettingsSaveNotice.h"
#include "ui_kit/ui/SharedSettingsFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace atrium5::ui
{

class OptionsMenu
{
public:
    /** Tooltips start off; the owner switches them on from the stored "showTooltips". */
    OptionsMenu (juce::Component& owner, int tooltipDelayMs, std::shared_ptr<detail::SharedSettingsFile> settings);
    ~OptionsMenu();

    /** Creates the tooltip window inside the owner, or deletes it. */
    void setTooltipsEnabled (bool on);

    /** Appends the heading "OPTIONS" with the "Show tooltips" and "Check for updates" toggles. */
    void addOptionsSection (juce::PopupMenu& menu);

    /** Appends "Keyboard shortcuts…", which runs `showShortcuts` while the owner exists. */
    void addShortcutsItem (juce::PopupMenu& menu, std::function<void()> showShortcuts);

    /** The tooltip window while tooltips are on, else null. */
    GlassTooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }

    const std::shared_ptr<detail::SharedSettingsFile>& getSettings() const noexcept { return settings; }

    /** What tells the user when a switch could not be saved. */
    const SettingsSaveNotice& getSaveNotice() const noexcept { return saveNotice; }

private:
    /** Stores a switch in the user's settings file at once; skipped when there is none. A switch
        that could not be saved still holds for now, and the user is told. */
    void storeSetting (const char* key, bool value);

    juce::Component* owner;
    int tooltipDelayMs;
    std::shared_ptr<detail::SharedSettingsFile> settings;
    std::unique_ptr<GlassTooltipWindow> tooltipWindow;
    SettingsSaveNotice saveNotice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionsMenu)
};

} // namespace atrium5::ui
