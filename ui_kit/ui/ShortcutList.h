// The table of keyboard shortcuts and mouse gestures that an editor registers, dispatches key presses
// through and shows on the shortcut sheet.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <vector>

namespace atrium5::ui
{

/** One row of the sheet; rows that only document a gesture have no keys and no action. */
struct ShortcutEntry
{
    juce::String keysText; // tokens separated by single spaces
    juce::String description;
    juce::String section;
    juce::Array<juce::KeyPress> keys;
    std::function<void()> action;
};

struct ShortcutList
{
    /** Appends a row triggered by one key press, its keys text the key's formatted name
        ("CTRL SHIFT Z", "S", "ESC"). */
    void add (const juce::KeyPress& key, const juce::String& description, std::function<void()> action);

    /** Appends a row with its own keys text. */
    void addEntry (juce::Array<juce::KeyPress> keys, const juce::String& keysText, const juce::String& description,
                   std::function<void()> action);

    /** Sets the section to "CONTROLS" and appends the kit's own gesture rows (drag, fine drag, wheel, reset...),
        worded for the host's fine and reset keys. */
    void addStandardControls();

    /** The section every row added next belongs to; callers assign it before each section's rows. */
    juce::String section;
    std::vector<ShortcutEntry> entries;
};

juce::Array<juce::KeyPress> toKeyPressArray (std::initializer_list<juce::KeyPress> keys);

/** The names of held modifier keys as the sheet shows them, joined by spaces: the platform's own
    name for the command key ("CTRL" on Linux and Windows, "CMD" on macOS), then "ALT", then "SHIFT".
    Every modifier the sheet names goes through here, so that one row never says CMD and another CTRL. */
juce::String modifierKeysText (juce::ModifierKeys modifiers);

/** A key press as the sheet shows it: its modifiers' names, then the key's ("CTRL SHIFT Z", "ESC"). */
juce::String keyPressText (const juce::KeyPress& key);

} // namespace atrium5::ui
