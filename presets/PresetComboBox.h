// The header's preset box: the factory programs as its own items, and in its popup a "User" section
// with the user presets and the save, rename, delete and show-folder commands.
#pragma once

#include "presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace morlen::presets
{
class PresetComboBox : public juce::ComboBox
{
public:
    // Item IDs of the user section, relative to menuBaseId; the section owns sectionSize IDs.
    static constexpr int noPresetsItem = 0;
    static constexpr int saveItem = 1;
    static constexpr int showFolderItem = 2;
    static constexpr int loadItems = 100;
    static constexpr int renameItems = 500;
    static constexpr int deleteItems = 900;
    static constexpr int sectionSize = 1300;
    static constexpr std::size_t maxMenuPresets = 400;

    PresetComboBox() = default;
    ~PresetComboBox() override;

    void showPopup() override;

    // The popup's callback; `result` is the chosen item ID, 0 when the menu was dismissed.
    static void handleMenuResult (juce::Component::SafePointer<PresetComboBox> box, int result);

    // After a dialog saved, renamed or deleted a preset: every box of the manager's window that drives
    // this manager shows its current preset name, or no name once that preset is gone.
    static void showCurrentNameOf (PresetManager& presetManager);

    // Shows a user preset's name with no factory item selected.
    void showUserPresetName (const juce::String& name);

    // Run before every action of the user section; false drops the action.
    std::function<bool()> beforeAction;
    PresetManager* manager = nullptr;
    int menuBaseId = 10000;

private:
    // Static: a load reaches the host, which may close the editor and this box with it.
    static void actOnUserItem (PresetManager& presetManager, int itemOffset);
    juce::Label* findLabel() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComboBox)
};
} // namespace morlen::presets
