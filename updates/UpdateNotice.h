// The editor's link to the shared update checker: a transparent layer over the whole editor with a
// header chip naming a newer release and a card that offers its download or sets it aside.
#pragma once

#include "ui_kit/ui/SettingsSaveNotice.h"
#include "updates/Checker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace morlen::updates
{

class UpdateNotice : public juce::Component,
                     public juce::Timer,
                     public juce::ChangeListener
{
public:
    /** Hands a web link to whatever shows it; the default is the system's browser. */
    using LinkOpener = std::function<bool (const juce::URL&)>;

    /** The maker's web site: the update service lives under it, and its "/downloads" page is the
        fallback when a release names no page of its own. */
    static constexpr const char* makerSite = "https://www.morlenaudio.com";
    static juce::String defaultEndpoint();

    static constexpr int refreshIntervalMs = 333;

    /** Takes the shared checker, configures it for this product (loading its cached result), listens
        to it and shows that result at once. Tests pass a local endpoint and an opener that records. */
    explicit UpdateNotice (const juce::String& endpoint = defaultEndpoint(), LinkOpener opener = {});
    ~UpdateNotice() override;

    /** Less than, equal to or greater than zero as version `a` is older than, the same as or newer than `b`. */
    static int compareVersions (const juce::String& a, const juce::String& b);

    /** True for a link that may be handed to the browser: http or https with a host, and only
        characters that reach the browser as they stand. On Linux the system's launcher passes the
        text through a shell in double quotes, so "$", quotes, backslashes and spaces are refused. */
    static bool isOpenableLink (const juce::String& link);

    /** Takes the checker's result anew and updates the chip and the card. */
    void refresh();

    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** "Later": remembers the newest version as set aside; the card stays open. */
    void dismissUpdate();

    /** The download button: the release's page, or the maker's downloads page when it names none
        (or one that may not be opened). The card stays open. */
    void openDownloadPage();

    void openCard();
    void closeCard();

    /** Where the chip sits, in this layer's coordinates (which are the editor's); the editor picks a
        free spot in its header. The card hangs below it. */
    void setChipBounds (juce::Rectangle<int> bounds);

    /** What tells the user when "Later" could not be saved. */
    const atrium5::ui::SettingsSaveNotice& getSaveNotice() const noexcept { return saveNotice; }

    bool isUpdateAvailable() const noexcept { return updateAvailable; }
    bool isDismissed() const noexcept { return dismissed; }
    bool isCardOpen() const noexcept { return cardOpen; }
    const UpdateResult& getShownResult() const noexcept { return shownResult; }

    //==============================================================================
    class Chip : public juce::Component
    {
    public:
        Chip();

        void setText (const juce::String& newText);
        const juce::String& getText() const noexcept { return text; }

        void paint (juce::Graphics&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        bool hovered = false;
        bool pressed = false;
        std::function<void()> onClick;

    private:
        juce::String text;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Chip)
    };

    class Card : public juce::Component
    {
    public:
        Card();

        /** Shows the texts of an available update, or hides every text and button when `latest` is empty. */
        void setTexts (const juce::String& latest, const juce::String& currentVersion);

        const juce::String& getTitle() const noexcept { return title; }
        const juce::String& getMessage() const noexcept { return message; }

        void setScale (float newScale);

        void paint (juce::Graphics&) override;
        void resized() override;

        juce::TextButton downloadButton;
        juce::TextButton laterButton { "Later" };

    private:
        juce::String title, message;
        float scale = 1.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Card)
    };

    const Chip& getChip() const noexcept { return chip; }
    const Card& getCard() const noexcept { return card; }

    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    void applyResult (bool always);
    juce::String readDismissedVersion() const;
    void layoutCard();

    std::shared_ptr<Checker> checker;
    Chip chip;
    Card card;
    UpdateResult shownResult;
    bool updateAvailable = false;
    bool dismissed = false;
    bool cardOpen = false;

    std::shared_ptr<atrium5::ui::detail::SharedSettingsFile> settings;
    LinkOpener openLink;
    juce::Rectangle<int> chipBounds;
    atrium5::ui::SettingsSaveNotice saveNotice { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateNotice)
};

} // namespace morlen::updates
