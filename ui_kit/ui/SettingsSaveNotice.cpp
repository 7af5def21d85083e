// Stores a setting for a window and tells its user, once, when the settings file cannot be written.
#include "ui_kit/ui/SettingsSaveNotice.h"

namespace atrium5::ui
{

SettingsSaveNotice::SettingsSaveNotice (juce::Component& ownerToUse) : owner (ownerToUse)
{
}

SettingsSaveNotice::~SettingsSaveNotice()
{
    // A dismissed window lives until the modal manager's next pass.
    if (auto* open = window.getComponent())
    {
        open->exitModalState (0);
        open->setLookAndFeel (nullptr);
    }
}

bool SettingsSaveNotice::store (detail::SharedSettingsFile* settings, const juce::String& key, const juce::var& value)
{
    if (settings == nullptr)
        return true;

    const auto saved = settings->store (key, value);

    if (saved.failed() && settings->claimSaveFailureNotice())
        show (saved.getErrorMessage());

    return saved.wasOk();
}

void SettingsSaveNotice::show (const juce::String& message)
{
    // As the kit's other messages: the owner's look, unless that is only the default one, which a
    // window must not hold past the point JUCE deletes it.
    auto& look = owner.getLookAndFeel();

    auto* alert = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, &owner);
    alert->setLookAndFeel (&look == &juce::LookAndFeel::getDefaultLookAndFeel() ? nullptr : &look);
    alert->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window = alert;

    // Once the message has gone, the window system leaves the keyboard with no window of ours: the
    // owner takes it back, so its keys work without a click, unless another message still holds it.
    alert->enterModalState (true, juce::ModalCallbackFunction::create ([safeOwner = juce::Component::SafePointer<juce::Component> (&owner)] (int)
    {
        if (safeOwner != nullptr && safeOwner->isShowing() && ! safeOwner->isCurrentlyBlockedByAnotherModalComponent())
            safeOwner->grabKeyboardFocus();
    }), true);
}

} // namespace atrium5::ui
