// The standalone program: JUCE's standalone window and settings, with a first window that fits the
// screen it opens on. JUCE sizes the window to the editor (1120 x 800 plus its bars) and centres it
// or restores its last position, which on a small or highly scaled display leaves it larger than
// the screen with its title bar out of reach.
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{

// Shrinks the window towards its editor's smallest size until it fits the work area of the display
// it is mostly on, then moves it onto that area. When even the smallest size is too large, its top
// left corner (the title bar) is kept on the area.
void fitOnItsDisplay (juce::StandaloneFilterWindow& window)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getBounds());

    if (display == nullptr)
        return;

    const auto area = display->userArea;
    const auto centre = window.getBounds().getCentre();

    if (window.getWidth() > area.getWidth() || window.getHeight() > area.getHeight())
    {
        // The window's constrainer holds the editor at its smallest size at least; the window then
        // grows back around it, so the size is read again afterwards.
        window.setSize (juce::jmin (window.getWidth(), area.getWidth()), juce::jmin (window.getHeight(), area.getHeight()));
        window.setCentrePosition (centre);
    }

    const auto bounds = window.getBounds();
    window.setTopLeftPosition (juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - bounds.getWidth()), bounds.getX()),
                               juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - bounds.getHeight()), bounds.getY()));
}

class KorvaloStandaloneApp final : public juce::JUCEApplication
{
public:
    KorvaloStandaloneApp()
    {
        // The same settings file as JUCE's own standalone program, so saved state and audio setup carry over.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #else
        options.folderName = "";
       #endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings(),
            false);

        fitOnItsDisplay (*mainWindow);
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        // A modal dialog that is still open gets the chance to close before the program quits.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};

} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new KorvaloStandaloneApp();
}
