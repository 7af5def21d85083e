// The header row's behaviour: the preset box, A/B, COPY, UNDO, REDO, LINK ALL, the "..." options
// menu with its low-latency switch, and the header tooltips.
#include "editor/PluginEditor.h"

#include "processor/FactoryPresets.h"
#include "processor/PluginProcessor.h"

#include <algorithm>

namespace
{
// The tooltip window shows the part before the em dash as a bold title.
juce::String titledTip (const char* title, const char* text)
{
    return juce::String (title) + juce::String::fromUTF8 (" \xe2\x80\x94 ") + text;
}

// JUCE's deletion check only keeps a menu's items from running once the editor is gone; the menu
// window itself would stay on the screen until the next click. This takes it down with the editor.
class MenuCloser final : public juce::ComponentListener
{
public:
    MenuCloser (juce::Component& ownerToWatch, juce::Component* menuWindowToClose)
        : owner (&ownerToWatch), menuWindow (menuWindowToClose)
    {
        owner->addComponentListener (this);
    }

    ~MenuCloser() override
    {
        if (owner != nullptr)
            owner->removeComponentListener (this);
    }

    void componentBeingDeleted (juce::Component& component) override
    {
        component.removeComponentListener (this);
        owner = nullptr;

        if (menuWindow != nullptr)
        {
            menuWindow->setVisible (false);
            menuWindow->exitModalState (0);
        }
    }

private:
    juce::Component::SafePointer<juce::Component> owner, menuWindow;
};

/** The menu window that showMenuAsync has just put up: it is the newest modal component. */
juce::Component* newestPopupMenuWindow()
{
    auto* modal = juce::Component::getCurrentlyModalComponent();

    if (modal != nullptr)
        if (auto* handler = modal->getAccessibilityHandler())
            if (handler->getRole() == juce::AccessibilityRole::popupMenu)
                return modal;

    return nullptr;
}

bool isListedUserPreset (const morlen::presets::PresetManager& manager, const juce::String& name)
{
    const auto listed = manager.getLibrary().scan();
    return std::any_of (listed.begin(), listed.end(),
                        [&name] (const auto& entry) { return juce::String::fromUTF8 (entry.name.c_str()) == name; });
}
} // namespace

void KorvaloAudioProcessorEditor::syncPresetBoxWithSlot()
{
    // A/B, COPY, a program, a user preset loaded, UNDO or REDO of a load, a state from the host: the
    // box names what the active slot was loaded from, or nothing. The processor's word comes first:
    // after an UNDO the manager may still hold the name of the preset that was just undone.
    const auto changes = processorRef.slotPresetChanges.load();

    if (changes != shownSlotPresetChanges)
    {
        shownSlotPresetChanges = changes;
        auto held = processorRef.getActiveSlotPreset();

        // The preset may have been renamed or deleted since that slot was left or the load undone.
        if (held.userPreset.isNotEmpty() && ! isListedUserPreset (presetManager, held.userPreset))
        {
            held = {};
            processorRef.setActiveSlotPreset (held);
        }

        presetManager.currentPresetName = held.userPreset;
        knownUserPreset = held.userPreset;

        if (held.userPreset.isNotEmpty())
            presetBox.showUserPresetName (held.userPreset);
        else
            presetBox.setSelectedId (juce::jmax (0, held.program + 1), juce::dontSendNotification);

        return;
    }

    // A user preset saved, renamed or deleted from the box is what the active slot holds now. A name
    // cleared for a factory pick is left alone: the box already shows the program it is about to
    // apply, and applying it tells the processor.
    const auto& userPreset = presetManager.currentPresetName;

    if (userPreset != knownUserPreset)
    {
        knownUserPreset = userPreset;

        if (userPreset.isNotEmpty() || presetBox.getSelectedId() == 0)
            processorRef.setActiveSlotUserPreset (userPreset);
    }
}

void KorvaloAudioProcessorEditor::setUpHeader()
{
    presetBox.setTextWhenNothingSelected ("PRESETS");

    // Item n always means program n - 1, so a nameless preset still uses up its ID.
    int itemId = 1;

    for (const auto& preset : getFactoryPresets())
    {
        const juce::String name (juce::CharPointer_UTF8 (preset.name != nullptr ? preset.name : ""));

        if (name.isNotEmpty())
            presetBox.addItem (name, itemId);

        ++itemId;
    }

    presetBox.onChange = [this]
    {
        const auto index = presetBox.getSelectedId() - 1;

        if (index < 0 || ! closeValueEntries())
            return;

        shownProgram = index;
        processorRef.setCurrentProgram (index);
    };
    presetBox.manager = &presetManager;
    presetBox.menuBaseId = 10000;
    presetBox.beforeAction = [this] { return closeValueEntries(); };
    addAndMakeVisible (presetBox);

    slotAButton.onClick = [this]
    {
        if (closeValueEntries())
            processorRef.setActiveSlot (false);
    };
    slotBButton.onClick = [this]
    {
        if (closeValueEntries())
            processorRef.setActiveSlot (true);
    };
    copyButton.onClick = [this]
    {
        if (closeValueEntries())
            processorRef.copyStateToOtherSlot();
    };
    undoButton.onClick = [this]
    {
        if (closeValueEntries())
            undosteps::undo (processorRef);
    };
    redoButton.onClick = [this]
    {
        if (closeValueEntries())
            undosteps::redo (processorRef);
    };
    linkAllButton.onClick = [this]
    {
        if (closeValueEntries())
            processorRef.setLinkAll (linkAllButton.getToggleState());
    };
    optionsButton.onClick = [this] { showOptionsMenu(); };

    linkAllButton.setClickingTogglesState (true);
    linkAllButton.setToggleState (processorRef.linkAll.load(), juce::dontSendNotification);

    for (auto* button : { &slotAButton, &slotBButton, &copyButton, &undoButton, &redoButton, &linkAllButton, &optionsButton })
        addAndMakeVisible (*button);

    presetBox.setTooltip (titledTip ("PRESETS", "factory starting points and your own saved presets; loading replaces the "
                                                "current settings. Save, rename and delete your own from this menu"));
    slotAButton.setTooltip (titledTip ("A", "switch to state slot A; edits land in the active slot"));
    slotBButton.setTooltip (titledTip ("B", "switch to state slot B; compare two setups with COPY"));
    copyButton.setTooltip (titledTip ("COPY", "copies the active slot's state into the other slot"));
    undoButton.setTooltip (titledTip ("UNDO", "steps back through parameter changes"));
    redoButton.setTooltip (titledTip ("REDO", "reapplies an undone change"));
    linkAllButton.setTooltip (titledTip ("LINK ALL", "edits reach all six bands; thresholds move relatively, ON/SOLO/MUTE stay per-band"));
    optionsButton.setTooltip (titledTip ("OPTIONS", "UI preferences; tooltips on/off, keyboard shortcuts"));
}

void KorvaloAudioProcessorEditor::showOptionsMenu()
{
    // The menu outlives this call; its items reach the editor only while it exists.
    juce::Component::SafePointer<KorvaloAudioProcessorEditor> safeThis (this);

    const auto* lowLatency = processorRef.parameters.getRawParameterValue ("lowLatency");

    juce::PopupMenu menu;
    juce::PopupMenu::Item lowLatencyItem ("Low Latency (suppress input OS)");
    lowLatencyItem.setEnabled (true)
        .setTicked (lowLatency != nullptr && lowLatency->load() > 0.5f)
        .setAction ([safeThis]
        {
            if (safeThis != nullptr)
                safeThis->toggleLowLatency();
        });
    menu.addItem (std::move (lowLatencyItem));
    menu.addSeparator();
    optionsMenu.addOptionsSection (menu);
    optionsMenu.addShortcutsItem (menu, [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->showShortcutSheet();
    });

    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&optionsButton)
                            .withDeletionCheck (*this)
                            .withMinimumWidth (250));

    if (auto* menuWindow = newestPopupMenuWindow())
    {
        // Lives until the menu has gone, however it goes; the items carry their own actions.
        auto closer = std::make_shared<MenuCloser> (*this, menuWindow);
        juce::ModalComponentManager::getInstance()->attachCallback (
            menuWindow, juce::ModalCallbackFunction::create ([closer] (int) {}));
    }
}

void KorvaloAudioProcessorEditor::toggleLowLatency()
{
    juce::Component::SafePointer<KorvaloAudioProcessorEditor> safeThis (this);

    // Closing an entry or ending the gesture reaches the host, which may close the editor; the
    // processor outlives it.
    auto& plugin = processorRef;

    if (! closeValueEntries())
        return;

    if (auto* parameter = plugin.parameters.getParameter ("lowLatency"))
    {
        undosteps::beginStep (plugin, "Low latency");
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
        parameter->endChangeGesture();
    }

    if (safeThis != nullptr)
        refreshStatus();
}
