// The editor's tooltip switch and its part of the "..." menu: the OPTIONS section and the
// keyboard-shortcuts item, with the switches kept in the shared UI settings file.
#include "ui_kit/ui/OptionsMenu.h"

namespace atrium5::ui
{

OptionsMenu::OptionsMenu (juce::Component& ownerToUse, int delayMs, std::shared_ptr<detail::SharedSettingsFile> settingsToUse)
    : owner (&ownerToUse), tooltipDelayMs (delayMs), settings (std::move (settingsToUse)), saveNotice (ownerToUse)
{
}

OptionsMenu::~OptionsMenu() = default;

void OptionsMenu::setTooltipsEnabled (bool on)
{
    if (on && tooltipWindow != nullptr)
        return;

    auto replacement = on ? std::make_unique<GlassTooltipWindow> (owner, tooltipDelayMs) : nullptr;
    tooltipWindow = std::move (replacement);
}

void OptionsMenu::storeSetting (const char* key, bool value)
{
    saveNotice.store (settings.get(), key, value);
}

void OptionsMenu::addOptionsSection (juce::PopupMenu& menu)
{
    menu.addSectionHeader ("OPTIONS");

    // The menu may outlive a click on the owner's close box; items act only while the owner lives.
    juce::Component::SafePointer<juce::Component> safeOwner (owner);

    juce::PopupMenu::Item tooltips ("Show tooltips");
    tooltips.setEnabled (true).setTicked (tooltipWindow != nullptr).setAction ([this, safeOwner]
    {
        if (safeOwner == nullptr)
            return;

        const auto on = tooltipWindow == nullptr;
        storeSetting ("showTooltips", on);
        setTooltipsEnabled (on);
    });
    menu.addItem (std::move (tooltips));

    // What this menu shows is what its click reverses, even when another window changed it since.
    const auto checkForUpdates = detail::SharedSettingsFile::getBool (settings, "checkForUpdates");

    juce::PopupMenu::Item updates ("Check for updates");
    updates.setEnabled (true).setTicked (checkForUpdates).setAction ([this, safeOwner, checkForUpdates]
    {
        if (safeOwner != nullptr)
            storeSetting ("checkForUpdates", ! checkForUpdates);
    });
    menu.addItem (std::move (updates));
}

void OptionsMenu::addShortcutsItem (juce::PopupMenu& menu, std::function<void()> showShortcuts)
{
    juce::Component::SafePointer<juce::Component> safeOwner (owner);

    juce::PopupMenu::Item item (juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6"));
    item.setEnabled (true).setTicked (false).setAction ([safeOwner, showShortcuts = std::move (showShortcuts)]
    {
        if (safeOwner != nullptr && showShortcuts != nullptr)
            showShortcuts();
    });
    menu.addItem (std::move (item));
}

} // namespace atrium5::ui
