// The table of keyboard shortcuts and mouse gestures that an editor registers, dispatches key presses
// through and shows on the shortcut sheet.
#include "ui_kit/ui/ShortcutList.h"

#include "ui_kit/ui/Feel.h"

namespace atrium5::ui
{

namespace
{
    // Named keys come first, so their fixed word wins over any text character they carry. Both
    // Backspace and Delete read "DELETE".
    juce::String keyName (const juce::KeyPress& key)
    {
        const auto code = key.getKeyCode();

        if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey) return "DELETE";
        if (code == juce::KeyPress::tabKey)    return "TAB";
        if (code == juce::KeyPress::returnKey) return "ENTER";
        if (code == juce::KeyPress::escapeKey) return "ESC";
        if (code == juce::KeyPress::spaceKey)  return "SPACE";
        if (code == juce::KeyPress::leftKey)   return "LEFT";
        if (code == juce::KeyPress::upKey)     return "UP";
        if (code == juce::KeyPress::rightKey)  return "RIGHT";
        if (code == juce::KeyPress::downKey)   return "DOWN";

        // A text character of 33 or more is a visible, non-space character; it is upper-cased, so
        // "s" reads "S".
        if (const auto character = key.getTextCharacter(); character >= 33)
            return juce::String::charToString (character).toUpperCase();

        // A key with no usable text character, as can happen while modifiers are held, falls back
        // to its printable ASCII key code.
        if (code >= 33 && code <= 126)
            return juce::String::charToString ((juce::juce_wchar) code).toUpperCase();

        // Any other key takes JUCE's own description, upper-cased.
        return key.getTextDescription().toUpperCase();
    }

}

juce::String modifierKeysText (juce::ModifierKeys mods)
{
   #if JUCE_MAC
    constexpr auto commandKey = "CMD";
   #else
    constexpr auto commandKey = "CTRL";
   #endif

    juce::StringArray parts;

    // Command and Ctrl give the same single name, so it appears at most once.
    if (mods.isCommandDown() || mods.isCtrlDown()) parts.add (commandKey);
    if (mods.isAltDown())                          parts.add ("ALT");
    if (mods.isShiftDown())                        parts.add ("SHIFT");

    // The order is fixed: command name, then ALT, then SHIFT. No modifiers gives an empty string.
    return parts.joinIntoString (" ");
}

juce::String keyPressText (const juce::KeyPress& key)
{
    const auto mods = modifierKeysText (key.getModifiers());
    // The space is added only when there are modifiers, so a bare key reads "ESC", not " ESC".
    return mods.isEmpty() ? keyName (key) : mods + " " + keyName (key);
}

void ShortcutList::add (const juce::KeyPress& key, const juce::String& description, std::function<void()> action)
{
    // A single key becomes a one-element array, and its name is formatted with the same rules the
    // sheet shows.
    addEntry (toKeyPressArray ({ key }), keyPressText (key), description, std::move (action));
}

void ShortcutList::addEntry (juce::Array<juce::KeyPress> keys, const juce::String& keysText,
                             const juce::String& description, std::function<void()> action)
{
    // Each row takes whatever `section` holds at this moment. Changing `section` later never moves
    // rows already added.
    entries.push_back ({ keysText, description, section, std::move (keys), std::move (action) });
}

void ShortcutList::addStandardControls()
{
    // Pro Tools keeps Ctrl for fine drags and Alt for resets; the rows name the keys that actually work.
    const auto keys = hostModifierKeys();

    // Rows a caller adds after this call also land in "CONTROLS" unless it assigns `section`
    // again.
    section = "CONTROLS";
    // These rows have no keys and no action, so they only document gestures.
    addEntry ({}, "Drag", "Adjust", {});
    addEntry ({}, modifierKeysText (keys.fine) + " + drag", "Fine adjust, 10x finer", {});
    addEntry ({}, "Wheel", "Step on the parameter grid", {});
    addEntry ({}, "SHIFT + wheel", "Fine steps", {});
    addEntry ({}, "Double-click", "Reset to default; value box: type an exact value", {});
    addEntry ({}, modifierKeysText (keys.reset) + " + click", "Reset to default", {});
    addEntry ({}, "ARROWS", "Nudge one grid step; SHIFT = fine", {});
}

juce::Array<juce::KeyPress> toKeyPressArray (std::initializer_list<juce::KeyPress> keys)
{
    juce::Array<juce::KeyPress> result;

    // Keeps the order of the list.
    for (const auto& key : keys)
        result.add (key);

    return result;
}

} // namespace atrium5::ui
