// The preset manager's dialogs: naming, replacing, renaming and deleting user presets, the windows
// that report failures, and opening the preset folder. Message thread only.
#include "presets/PresetDialogs.h"

#include "presets/PresetComboBox.h"
#include "presets/PresetPaths.h"

#include <algorithm>
#include <filesystem>

namespace morlen::presets
{
namespace
{
// Upper limit on what the user can type into the name field; the text editor enforces it through
// setInputRestrictions.
constexpr int maxNameCharacters = 64;

juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

// A function-local static, so the revealer outlives every call and is shared by all managers. It
// stays empty until setFolderRevealer fills it, and showPresetFolder falls back to
// juce::File::revealToUser while it is empty.
std::function<void (const juce::File&)>& folderRevealer()
{
    static std::function<void (const juce::File&)> revealer;
    return revealer;
}

// The look-and-feel the owner draws with, or null when that is only the default one: a window that
// holds a reference to the default would keep it alive past the point JUCE expects to delete it.
juce::LookAndFeel* effectiveLookAndFeel (juce::Component* owner)
{
    // With no owner there is no look-and-feel to borrow, so the window keeps its own.
    if (owner == nullptr)
        return nullptr;

    auto& lookAndFeel = owner->getLookAndFeel();
    return &lookAndFeel == &juce::LookAndFeel::getDefaultLookAndFeel() ? nullptr : &lookAndFeel;
}

// A dialog is a window of its own: once it has gone, the window system leaves the keyboard with no
// window of ours, and the editor's keys would wait for a click in it. A dialog that is still open
// (one that this dialog's action opened) keeps the keyboard.
class FocusReturner
{
public:
    // Copies the manager's shared alive flag and holds the owner through a SafePointer. A modal
    // callback can therefore run it after the manager or its window is gone without touching freed
    // memory.
    explicit FocusReturner (const PresetManager& manager) : alive (manager.alive), owner (manager.owner) {}

    void operator()() const
    {
        // Focus goes back only if the manager still lives, its window is on screen, and no other
        // modal window (such as a follow-up dialog this action opened) is in front of it.
        if (*alive && owner != nullptr && owner->isShowing() && ! owner->isCurrentlyBlockedByAnotherModalComponent())
            owner->grabKeyboardFocus();
    }

private:
    std::shared_ptr<bool> alive;
    juce::Component::SafePointer<juce::Component> owner;
};
} // namespace

// The field starts with the current preset's name, so "save" on a loaded preset proposes that same
// name and leads to the replace question. The manager is captured by reference;
// showTextEntryDialog checks the alive flag before running the action.
void beginSave (PresetManager& manager)
{
    showTextEntryDialog (manager, "Save preset", "Name this preset:", manager.currentPresetName, "Save",
                         [&manager] (const juce::String& name) { onSaveNameEntered (manager, name); });
}

void onSaveNameEntered (PresetManager& manager, const juce::String& name)
{
    // Passing false makes savePreset refuse to overwrite. For example, typing an existing name
    // gives alreadyExists, then a confirm dialog, then onReplaceConfirmed, which calls savePreset
    // (name, true).
    const auto result = manager.savePreset (name, false);

    if (result.wasOk())
    {
        PresetComboBox::showCurrentNameOf (manager);
        return;
    }

    if (result.code == ResultCode::alreadyExists)
    {
        // The name is captured by value because the typed text must outlive this call until the
        // user answers the confirm dialog.
        showConfirmDialog (manager, "Replace preset?", fromUtf8 (result.message) + " Replace it with the current settings?",
                           "Replace", [&manager, name] { onReplaceConfirmed (manager, name); });
        return;
    }

    showMessage (manager, "Could not save preset", fromUtf8 (result.message));
}

void onReplaceConfirmed (PresetManager& manager, const juce::String& name)
{
    const auto result = manager.savePreset (name, true);

    if (result.wasOk())
        PresetComboBox::showCurrentNameOf (manager);
    else
        showMessage (manager, "Could not save preset", fromUtf8 (result.message));
}

// The entry is moved into the lambda because the box rescans and replaces manager.presets on every
// popup opening. A reference into that list could change before the user confirms.
void beginRename (PresetManager& manager, PresetEntry entry)
{
    const auto initialText = fromUtf8 (entry.name);

    showTextEntryDialog (manager, "Rename preset", "New name:", initialText, "Rename",
                         [&manager, entry = std::move (entry)] (const juce::String& newName)
                         {
                             const auto result = manager.renamePreset (entry, newName);

                             if (result.wasOk())
                                 PresetComboBox::showCurrentNameOf (manager);
                             else
                                 showMessage (manager, "Could not rename preset", fromUtf8 (result.message));
                         });
}

void beginDelete (PresetManager& manager, PresetEntry entry)
{
    // The entry's name is copied into the text now, so the message stays the same even if the list
    // changes while the dialog is open.
    const auto message = "Delete \"" + fromUtf8 (entry.name) + "\"? This cannot be undone.";

    showConfirmDialog (manager, "Delete preset?", message, "Delete",
                       [&manager, entry = std::move (entry)]
                       {
                           const auto result = manager.deletePreset (entry);

                           if (result.wasOk())
                               PresetComboBox::showCurrentNameOf (manager);
                           else
                               showMessage (manager, "Could not delete preset", fromUtf8 (result.message));
                       });
}

void showPresetFolder (PresetManager& manager)
{
    const auto library = manager.getLibrary();

    if (library.folders.empty())
        return;

    // The first listed folder is the fallback. For example, with folders [A (missing), B (exists)]
    // the loop picks B; if both are missing, A stays chosen and is created below.
    auto chosen = library.folders.front();

    for (const auto& folderText : library.folders)
    {
        std::filesystem::path folderPath;
        std::error_code error;

        // A name that does not convert to a path is skipped. The error_code form of is_directory
        // reports failure instead of throwing.
        if (utf8ToPath (folderText, folderPath) && std::filesystem::is_directory (folderPath, error))
        {
            chosen = folderText;
            break;
        }
    }

    // getChildFile keeps an absolute path as it is and anchors a relative one (from a relative APPDATA)
    // at the working folder, where juce::File would refuse it.
    auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (fromUtf8 (chosen));

    // A missing folder is created so there is something to show. The second check returns without
    // a message when creation failed.
    if (! folder.isDirectory())
        folder.createDirectory();

    if (! folder.isDirectory())
        return;

    // The copy-free reference lets a test's replacement run instead of opening the system file
    // browser.
    if (auto& revealer = folderRevealer())
        revealer (folder);
    else
        folder.revealToUser();
}

juce::AlertWindow* createDialog (PresetManager& manager, const juce::String& title, const juce::String& message)
{
    // A raw new window whose lifetime is handed over when enterModalState is later called with
    // deleteWhenDismissed set to true. The owner is passed as the associated component, so the
    // window is placed relative to it.
    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, manager.owner);
    window->setLookAndFeel (effectiveLookAndFeel (manager.owner));

    auto& dialogs = manager.openDialogs;
    // Entries that have become null belong to windows already dismissed. Pruning them on each new
    // dialog keeps the list from growing.
    dialogs.erase (std::remove_if (dialogs.begin(), dialogs.end(), [] (const auto& dialog) { return dialog == nullptr; }),
                   dialogs.end());
    dialogs.emplace_back (window);
    return window;
}

void showTextEntryDialog (PresetManager& manager, const juce::String& title, const juce::String& message,
                          const juce::String& initialText, const juce::String& buttonText,
                          std::function<void (const juce::String&)> action)
{
    auto* window = createDialog (manager, title, message);
    window->addTextEditor ("name", initialText, {});

    if (auto* editor = window->getTextEditor ("name"))
        editor->setInputRestrictions (maxNameCharacters);

    // Return confirms with result 1 and Escape cancels with 0. The callbacks below run their
    // action only for 1.
    window->addButton (buttonText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The window deletes itself when dismissed, so the callback reads the text through a
    // SafePointer and skips the action once it is null.
    juce::Component::SafePointer<juce::AlertWindow> weakWindow (window);

    // The final true asks JUCE to delete the window when it is dismissed. Focus is handed back
    // whatever the result, while the action needs the confirm button, a live manager and the
    // window still present.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [alive = manager.alive, weakWindow, action = std::move (action),
                                  returnFocus = FocusReturner (manager)] (int result)
                                 {
                                     if (result == 1 && *alive && weakWindow != nullptr)
                                     {
                                         auto* editor = weakWindow->getTextEditor ("name");
                                         action (editor != nullptr ? editor->getText() : juce::String());
                                     }

                                     returnFocus();
                                 }),
                             true);

    // Typing goes into the name, not to the first button: the field takes the keyboard focus.
    if (weakWindow != nullptr)
        if (auto* editor = weakWindow->getTextEditor ("name"))
            editor->grabKeyboardFocus();
}

void showConfirmDialog (PresetManager& manager, const juce::String& title, const juce::String& message,
                        const juce::String& buttonText, std::function<void()> action)
{
    auto* window = createDialog (manager, title, message);
    window->addButton (buttonText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // Same pattern as the text dialog, without a field. The action runs only on the confirm button
    // and while the manager's alive flag is set.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [alive = manager.alive, action = std::move (action),
                                  returnFocus = FocusReturner (manager)] (int result)
                                 {
                                     if (result == 1 && *alive)
                                         action();

                                     returnFocus();
                                 }),
                             true);
}

void showMessage (PresetManager& manager, const juce::String& title, const juce::String& message)
{
    auto* window = createDialog (manager, title, message);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    // With one button, any result just dismisses, and focus goes back to the editor's window.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([returnFocus = FocusReturner (manager)] (int)
                                                                        { returnFocus(); }),
                             true);
}

// Replaces the shared revealer for every later showPresetFolder call; an empty function brings
// back revealToUser.
void setFolderRevealer (std::function<void (const juce::File&)> revealer)
{
    folderRevealer() = std::move (revealer);
}
} // namespace morlen::presets
