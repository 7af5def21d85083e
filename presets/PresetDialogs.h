// The preset manager's dialogs: naming, replacing, renaming and deleting user presets, the windows
// that report failures, and opening the preset folder. Message thread only.
#pragma once

#include "presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace morlen::presets
{
// Asks for a name and saves the current settings under it.
void beginSave (PresetManager& manager);

// Saves under a typed name; an existing name is offered for replacement instead of reported.
void onSaveNameEntered (PresetManager& manager, const juce::String& name);

// Saves under a name the user agreed to replace.
void onReplaceConfirmed (PresetManager& manager, const juce::String& name);

// Asks for a new name for a listed preset; the dialog keeps its own copy of the entry.
void beginRename (PresetManager& manager, PresetEntry entry);

// Asks before removing a listed preset's file; the dialog keeps its own copy of the entry.
void beginDelete (PresetManager& manager, PresetEntry entry);

// Opens the preset folder in the system file browser, creating it first when it is missing.
void showPresetFolder (PresetManager& manager);

// A new alert window for the manager's owner, recorded in openDialogs so the manager can close it.
// It deletes itself once dismissed.
juce::AlertWindow* createDialog (PresetManager& manager, const juce::String& title, const juce::String& message);

// A dialog with one text field; `action` gets the text when the user confirms with `buttonText`.
void showTextEntryDialog (PresetManager& manager, const juce::String& title, const juce::String& message,
                          const juce::String& initialText, const juce::String& buttonText,
                          std::function<void (const juce::String&)> action);

// A dialog that runs `action` when the user confirms with `buttonText`.
void showConfirmDialog (PresetManager& manager, const juce::String& title, const juce::String& message,
                        const juce::String& buttonText, std::function<void()> action);

// A window with the message and an "OK" button.
void showMessage (PresetManager& manager, const juce::String& title, const juce::String& message);

// What shows a folder to the user: juce::File::revealToUser unless replaced. Tests replace it so that
// no file browser opens; an empty function restores the default.
void setFolderRevealer (std::function<void (const juce::File&)> revealer);
} // namespace morlen::presets
