// Stores a setting for a window and tells its user, once, when the settings file cannot be written.
#pragma once

#include "ui_kit/ui/SharedSettingsFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace atrium5::ui
{

class SettingsSaveNotice
{
public:
    static constexpr const char* title = "Could not save settings";

    /** The message window is centred on `owner` and drawn with its look-and-feel. */
    explicit SettingsSaveNotice (juce::Component& owner);

    /** Closes a message still open: it lets go of the owner's look-and-feel, which may go next. */
    ~SettingsSaveNotice();

    /** Stores `value` under `key` at once (nothing without settings). When the file cannot be
        written the value still holds for now, and the first such failure while the settings are
        open shows the reason in a message window with an "OK" button. Returns whether it was saved. */
    bool store (detail::SharedSettingsFile* settings, const juce::String& key, const juce::var& value);

    /** The message window while it is open, else null. */
    juce::AlertWindow* getOpenWindow() const noexcept { return window.getComponent(); }

private:
    void show (const juce::String& message);

    juce::Component& owner;
    juce::Component::SafePointer<juce::AlertWindow> window;

    JUCE_DECLARE_NON_COPYABLE (SettingsSaveNotice)
};

} // namespace atrium5::ui
