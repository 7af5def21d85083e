// The editor's keyboard: the shortcut table it registers, the dispatch of key presses through it,
// and the shortcut sheet that shows the table.
#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

#include <cwctype>

namespace
{
using atrium5::ui::toKeyPressArray;

// Letters arrive upper-case on some platforms and lower-case on others; rows are registered lower-case.
bool keyPressMatches (const juce::KeyPress& registered, const juce::KeyPress& pressed)
{
    // The raw flags are compared whole, so a registered row with no modifiers never fires while
    // Command, Shift or a mouse button is held.
    if (registered.getModifiers().getRawFlags() != pressed.getModifiers().getRawFlags())
        return false;

    const auto registeredText = registered.getTextCharacter();
    const auto pressedText = pressed.getTextCharacter();

    // Text characters only veto a match when both presses carry one and they differ; a press whose
    // text character is 0 falls through to the key code test.
    if (registeredText != pressedText && registeredText != 0 && pressedText != 0)
        return false;

    const auto registeredCode = registered.getKeyCode();
    const auto pressedCode = pressed.getKeyCode();

    if (registeredCode == pressedCode)
        return true;

    // Case is folded only for key codes 0 to 255: a registered 'z' (122) matches a pressed 'Z'
    // (90), since both lower to 122, while codes at or above 256 must be equal.
    return registeredCode >= 0 && registeredCode < 256 && pressedCode >= 0 && pressedCode < 256
           && std::towlower ((wint_t) registeredCode) == std::towlower ((wint_t) pressedCode);
}

// The row's key code is the lower-case letter and its text character is 0, so the text test in
// keyPressMatches never rejects these rows.
juce::KeyPress letter (char lowerCase, int modifiers = 0)
{
    return juce::KeyPress (lowerCase, juce::ModifierKeys (modifiers), 0);
}
} // namespace

void KorvaloAudioProcessorEditor::registerShortcuts()
{
    constexpr auto command = juce::ModifierKeys::commandModifier;
    constexpr auto shift = juce::ModifierKeys::shiftModifier;

    shortcutList.addStandardControls();

    shortcutList.section = "KORVALO";
    shortcutList.add (letter ('z', command), "Undo", [this]
    {
        // closeValueEntries returns false when closing an entry deleted the editor, and then the
        // undo is skipped because this is gone.
        if (closeValueEntries())
            undosteps::undo (processorRef);
    });
    // Redo answers to two presses, Command+Shift+Z and Command+Y; the sheet shows both texts
    // joined by " or ".
    const auto redoKeys = toKeyPressArray ({ letter ('z', command | shift), letter ('y', command) });
    shortcutList.addEntry (redoKeys, atrium5::ui::keyPressText (redoKeys[0]) + " or " + atrium5::ui::keyPressText (redoKeys[1]),
                           "Redo", [this]
                           {
                               if (closeValueEntries())
                                   undosteps::redo (processorRef);
                           });
    // Rows with no keys and no action only appear on the sheet: dispatch skips them, and the
    // digits and '?' are handled directly in keyPressed.
    shortcutList.addEntry ({}, "1 to 6", juce::String::fromUTF8 ("Show that band \xe2\x80\x94 the control bar retargets"), {});
    shortcutList.add (letter ('s'), "Solo the shown band", [this] { toggleShownBandParameter ("solo"); });
    shortcutList.add (letter ('m'), "Mute the shown band", [this] { toggleShownBandParameter ("mute"); });
    shortcutList.add (letter ('b'), "Bypass the shown band (its ON chip)", [this] { toggleShownBandParameter ("on"); });
    shortcutList.add (letter ('a'), "Toggle the A / B slot", [this]
    {
        if (closeValueEntries())
            processorRef.setActiveSlot (! processorRef.usingB.load());
    });
    shortcutList.addEntry ({}, "?", "Open this shortcut sheet", {});

    shortcutList.section = "SPECTRUM DISPLAY";
    shortcutList.addEntry ({}, "Drag a crossover", "Move the band split, anchored; SHIFT = fine", {});
    shortcutList.addEntry ({}, "Wheel over a crossover", "Step a semitone; SHIFT = 10 cents", {});
    shortcutList.addEntry ({}, "Drag a threshold", "Snaps to whole dB; SHIFT = fine, detents off", {});
    shortcutList.addEntry ({}, "Wheel over a threshold", "Step 1.0 dB; SHIFT = 0.1 dB", {});
    shortcutList.addEntry ({}, "Double-click / Enter split", "Type exact Hz or kHz; constrained by adjacent splits", {});
    shortcutList.addEntry ({}, "Double-click a threshold", "Reset it to the default", {});
    shortcutList.addEntry ({}, "Click a band", "Select it; the S / M badges toggle solo and mute", {});
}

bool KorvaloAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Whatever is being typed into a value box or a dialog field belongs to that field.
    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;

    // While the sheet is up, only Escape is taken, to hide it; every other key returns false, so
    // no shortcut fires behind the sheet.
    if (shortcutSheet != nullptr && shortcutSheet->isVisible())
    {
        if (key.getKeyCode() == juce::KeyPress::escapeKey)
        {
            shortcutSheet->hide();
            return true;
        }

        return false;
    }

    // This test ignores modifiers, so a '?' typed with Shift still opens the sheet.
    if (key.getTextCharacter() == '?')
    {
        showShortcutSheet();
        return true;
    }

    const auto character = key.getTextCharacter();

    // Digits count only with no modifier held, mouse buttons aside; '1' to '6' select bands 0 to
    // 5, so '3' gives selectBand (2).
    if (key.getModifiers().withoutMouseButtons() == juce::ModifierKeys() && character >= '1' && character <= '6')
    {
        selectBand ((int) (character - '1'));
        return true;
    }

    // Rows are tried in table order and the first matching key wins.
    for (const auto& entry : shortcutList.entries)
    {
        if (entry.action == nullptr)
            continue;

        for (const auto& registered : entry.keys)
        {
            if (keyPressMatches (registered, key))
            {
                // An action may end in the editor's deletion, and the row with it; run a copy.
                auto action = entry.action;
                action();
                return true;
            }
        }
    }

    // Unmatched keys return false so they pass on to other handlers.
    return false;
}

void KorvaloAudioProcessorEditor::showShortcutSheet()
{
    // The sheet is made on first use and kept for later openings.
    if (shortcutSheet == nullptr)
    {
        shortcutSheet = std::make_unique<atrium5::ui::ShortcutSheet>();
        addChildComponent (*shortcutSheet); // last child: above every control and the update notice
    }

    shortcutSheet->setBounds (0, 0, getWidth(), getHeight());
    // The table is copied on every opening, so the sheet lists the current rows.
    shortcutSheet->list.entries = shortcutList.entries;

    // setBounds with unchanged bounds does not call resized, so the freshly copied rows are laid
    // out explicitly; at zero width there is nothing to lay out.
    if (shortcutSheet->getWidth() > 0)
        shortcutSheet->resized();

    shortcutSheet->setVisible (true);
    shortcutSheet->toFront (false);
    shortcutSheet->grabKeyboardFocus();
}

void KorvaloAudioProcessorEditor::toggleShownBandParameter (const juce::String& parameterName)
{
    // The selected band is clamped to 0..5, so -1 acts on band 0 and 7 on band 5.
    const auto band = juce::jlimit (0, 5, selectedBand);
    auto* parameter = processorRef.parameters.getParameter (bandParamId (band, parameterName.toRawUTF8()));

    // An unknown parameter ID does nothing and opens no undo step.
    if (parameter == nullptr)
        return;

    undosteps::beginStep (processorRef);
    parameter->beginChangeGesture();
    // A normalised value above 0.5 counts as on, so 1 becomes 0 and 0 becomes 1; the begin and end
    // gesture calls bracket the host notification.
    parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
    parameter->endChangeGesture();
}
