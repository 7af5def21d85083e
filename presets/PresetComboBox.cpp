// The header's preset box: the factory programs as its own items, and in its popup a "User" section
// with the user presets and the save, rename, delete and show-folder commands.
#include "presets/PresetComboBox.h"

#include "presets/PresetDialogs.h"

namespace morlen::presets
{
namespace
{
juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}
} // namespace

PresetComboBox::~PresetComboBox()
{
    // The hook may hold the editor; let it go before the box tears down its popup.
    beforeAction = nullptr;
}

juce::Label* PresetComboBox::findLabel() const
{
    for (auto* child : getChildren())
        if (auto* childLabel = dynamic_cast<juce::Label*> (child))
            return childLabel;

    return nullptr;
}

void PresetComboBox::showPopup()
{
    if (manager == nullptr)
    {
        juce::ComboBox::showPopup();
        return;
    }

    if (! isEnabled())
        return;

    auto menu = *getRootMenu();
    const auto selectedId = getSelectedId();

    for (juce::PopupMenu::MenuItemIterator iterator (menu, true); iterator.next();)
    {
        auto& item = iterator.getItem();

        if (item.itemID != 0)
            item.isTicked = item.itemID == selectedId;
    }

    // Listed afresh on every opening, so presets saved by another instance or by hand show up.
    auto listed = manager->getLibrary().scan();

    if (listed.size() > maxMenuPresets)
        listed.resize (maxMenuPresets);

    manager->presets = std::move (listed);
    const auto& presets = manager->presets;
    const auto base = menuBaseId;
    const auto& current = manager->currentPresetName;

    menu.addSeparator();
    menu.addSectionHeader ("User");

    if (presets.empty())
        menu.addItem (base + noPresetsItem, "No saved presets yet", false, false);

    juce::PopupMenu renameMenu, deleteMenu;

    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto name = fromUtf8 (presets[i].name);
        const auto index = static_cast<int> (i);
        menu.addItem (base + loadItems + index, name, true, current.isNotEmpty() && current == name);
        renameMenu.addItem (base + renameItems + index, name);
        deleteMenu.addItem (base + deleteItems + index, name);
    }

    menu.addSeparator();
    menu.addItem (base + saveItem, "Save preset...");
    menu.addSubMenu ("Rename preset", renameMenu, ! presets.empty());
    menu.addSubMenu ("Delete preset", deleteMenu, ! presets.empty());
    menu.addItem (base + showFolderItem, "Show preset folder");

    auto& boxLookAndFeel = getLookAndFeel();
    menu.setLookAndFeel (&boxLookAndFeel);

    juce::Label temporaryLabel;
    auto* textLabel = findLabel();

    if (textLabel == nullptr)
    {
        temporaryLabel.setBounds (0, 0, getWidth(), getHeight());
        textLabel = &temporaryLabel;
    }

    menu.showMenuAsync (boxLookAndFeel.getOptionsForComboBoxPopupMenu (*this, *textLabel),
                        [box = juce::Component::SafePointer<PresetComboBox> (this)] (int result)
                        { handleMenuResult (box, result); });
}

void PresetComboBox::handleMenuResult (juce::Component::SafePointer<PresetComboBox> box, int result)
{
    if (box == nullptr)
        return;

    box->hidePopup();

    if (result != 0)
    {
        auto* presetManager = box->manager;
        const auto base = box->menuBaseId;

        if (presetManager == nullptr || result < base || result >= base + sectionSize)
        {
            if (presetManager != nullptr)
                presetManager->currentPresetName.clear();

            box->setSelectedId (result, juce::sendNotificationAsync);
        }
        else if (const auto hook = box->beforeAction; ! hook || hook())
        {
            // The hook (run from a copy, as it may delete the box that holds it) may have closed the
            // editor, and with it the box and the manager.
            if (box != nullptr && box->manager != nullptr)
            {
                presetManager = box->manager;
                const auto alive = presetManager->alive;
                actOnUserItem (*presetManager, result - base);

                if (box != nullptr && *alive && presetManager->currentPresetName.isNotEmpty())
                    box->showUserPresetName (presetManager->currentPresetName);
            }
        }
    }

    if (box != nullptr)
        if (auto* handler = box->getAccessibilityHandler())
            handler->grabFocus();
}

void PresetComboBox::actOnUserItem (PresetManager& presetManager, int itemOffset)
{
    const auto& presets = presetManager.presets;
    const auto listed = [&presets] (int index) { return index >= 0 && static_cast<size_t> (index) < presets.size(); };

    if (itemOffset == saveItem)
    {
        beginSave (presetManager);
    }
    else if (itemOffset == showFolderItem)
    {
        showPresetFolder (presetManager);
    }
    else if (itemOffset >= loadItems && itemOffset < renameItems)
    {
        if (listed (itemOffset - loadItems))
        {
            const auto entry = presets[static_cast<size_t> (itemOffset - loadItems)];
            const auto loaded = presetManager.loadPreset (entry);

            if (! loaded.wasOk())
                showMessage (presetManager, "Could not load preset", fromUtf8 (loaded.message));
        }
    }
    else if (itemOffset >= renameItems && itemOffset < deleteItems)
    {
        if (listed (itemOffset - renameItems))
            morlen::presets::beginRename (presetManager, presets[static_cast<size_t> (itemOffset - renameItems)]);
    }
    else if (itemOffset >= deleteItems && itemOffset < sectionSize)
    {
        if (listed (itemOffset - deleteItems))
            morlen::presets::beginDelete (presetManager, presets[static_cast<size_t> (itemOffset - deleteItems)]);
    }
}

void PresetComboBox::showCurrentNameOf (PresetManager& presetManager)
{
    // The dialogs finish long after the popup's action returned, so the box is found afresh.
    if (presetManager.owner == nullptr)
        return;

    const auto& name = presetManager.currentPresetName;

    for (auto* child : presetManager.owner->getChildren())
    {
        auto* box = dynamic_cast<PresetComboBox*> (child);

        if (box == nullptr || box->manager != &presetManager)
            continue;

        if (name.isNotEmpty())
            box->showUserPresetName (name);
        else if (box->getSelectedId() == 0)
            box->setSelectedId (0, juce::dontSendNotification); // a user preset's name that is no longer loaded goes
    }
}

void PresetComboBox::showUserPresetName (const juce::String& name)
{
    setText (name, juce::dontSendNotification);

    // setText selects a factory item of the same name. Leave none selected, so that picking that
    // factory item afterwards is a change and applies the program instead of being ignored.
    if (getSelectedId() != 0)
    {
        setSelectedId (0, juce::dontSendNotification);

        if (auto* textLabel = findLabel())
            textLabel->setText (name, juce::dontSendNotification);
    }
}
} // namespace morlen::presets
