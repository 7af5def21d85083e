// The update notice in a window under X: which versions it announces, its texts, the download link
// it hands to the browser, "Later" and its settings key, clicks passing through the layer, and
// checks started only while the editor shows.
#include "LocalHttpServer.h"
#include "settings/TempSettingsHome.h"
#include "support/GuiTestSupport.h"
#include "ui_kit/glass/GlassLookAndFeel.h"
#include "updates/UpdateNotice.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using atrium5::ui::detail::SharedSettingsFile;
using korvalo::test::HttpRequest;
using korvalo::test::HttpResponse;
using korvalo::test::LocalHttpServer;
using korvalo::test::TempSettingsHome;
using korvalo::test::useOnlyTheLocalServer;
using morlen::updates::UpdateNotice;

const juce::Rectangle<int> chipArea { 380, 9, 110, 28 };
const juce::Point<int> belowChip { 300, 400 }; // a spot well away from the chip and the card

template <typename Condition>
bool pumpUntil (Condition condition, int limitMs = 20000)
{
    return testsupport::pumpUntil (condition, limitMs);
}

void pumpFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

/** A stand-in for the editor: a dark window with a button where an editor has its controls. */
struct EditorStandIn : juce::Component
{
    EditorStandIn()
    {
        underButton.onClick = [this] { ++underClicks; };
        addAndMakeVisible (underButton);
        underButton.setBounds (belowChip.x - 60, belowChip.y - 20, 120, 40);
        // The header control beside which the chip sits.
        addAndMakeVisible (headerButton);
        headerButton.setBounds (chipArea.getRight() + 12, chipArea.getY(), 165, chipArea.getHeight());
        setSize (1120, 800);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (atrium5::glass::palette::windowBackground));
        g.setColour (juce::Colour (atrium5::glass::palette::surface));
        g.fillRect (0, 0, getWidth(), 46);
    }

    juce::TextButton underButton { "Under" };
    juce::TextButton headerButton { "Preset" };
    int underClicks = 0;
};

class UpdateNoticeTest : public ::testing::Test
{
protected:
    UpdateNoticeTest()
    {
        useOnlyTheLocalServer();
        server.setHandler ([] (const HttpRequest&) { return HttpResponse::json ("{}", 404); });
    }

    ~UpdateNoticeTest() override
    {
        notice.reset();

        if (window != nullptr)
        {
            window->removeFromDesktop();
            window->setLookAndFeel (nullptr);
            window.reset();
        }
    }

    /** Leaves a result in the cache as an earlier run would have. A fresh `checkedAt` keeps the
        checker from asking the server again today; 0 makes a check due. */
    static void writeCache (const juce::String& latest, const juce::String& page, juce::int64 checkedAt,
                            const juce::String& dismissedVersion = {})
    {
        auto settings = SharedSettingsFile::get();
        auto* user = settings->getUserSettings();
        user->setValue ("updates.Kvo1.latest", latest);
        user->setValue ("updates.Kvo1.page", page);
        user->setValue ("updates.Kvo1.checkedAt", juce::String (checkedAt));

        if (dismissedVersion.isNotEmpty())
            user->setValue ("updates.Kvo1.dismissed", dismissedVersion);

        ASSERT_TRUE (user->saveIfNeeded());
    }

    static juce::int64 now() { return juce::Time::currentTimeMillis(); }

    /** A notice as the editor makes one, links going to `opened` instead of a browser. */
    UpdateNotice& makeNotice()
    {
        notice.reset();
        notice = std::make_unique<UpdateNotice> (juce::String (server.urlFor ("/api/updates")),
                                                 [this] (const juce::URL& url)
                                                 {
                                                     opened.add (url.toString (true));
                                                     return true;
                                                 });
        return *notice;
    }

    /** The notice as the editor's top child over its whole area, in a window on the desktop. */
    EditorStandIn& showInWindow (UpdateNotice& n)
    {
        window = std::make_unique<EditorStandIn>();
        window->setLookAndFeel (&lookAndFeel);
        window->addAndMakeVisible (n);
        n.setBounds (window->getLocalBounds());
        n.setChipBounds (chipArea);
        window->addToDesktop (juce::ComponentPeer::windowHasDropShadow);
        window->setTopLeftPosition (40, 40);
        window->setVisible (true);
        EXPECT_TRUE (pumpUntil ([&] { return n.isShowing(); }, 5000));
        return *window;
    }

    /** A real pointer event through the window's peer, as the operating system delivers it. */
    void sendMouse (juce::Point<int> position, bool buttonDown)
    {
        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(),
                                buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    void click (juce::Point<int> position)
    {
        sendMouse (position, false);
        sendMouse (position, true);
        sendMouse (position, false);
        pumpFor (10);
    }

    TempSettingsHome home;
    LocalHttpServer server;
    atrium5::glass::GlassLookAndFeel lookAndFeel;
    std::unique_ptr<EditorStandIn> window;
    std::unique_ptr<UpdateNotice> notice;
    juce::StringArray opened;
};

//==============================================================================
TEST_F (UpdateNoticeTest, ChipOnlyForANewerVersionWithItsTexts)
{
    struct Case
    {
        const char* latest;
        bool announced;
    };

    // The running version is 2.1.12.
    const Case cases[] {
        { "2.1.9", false },     // 12 is more than 9, not "12" before "9" as text
        { "2.2", true },        // the missing third part counts as 0
        { "2.1.12.0", false },  // equal
        { "2.1.12", false },
        { "2.1.12b", true },    // "12b" is not a number and sorts after "12" as text
        { "2.1.100", true },
        { "10.0", true },       // "10" against "2" as numbers, not as text
        { "2.1.11.99", false },
        { "", false },          // no release known
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.latest);
        writeCache (c.latest, "https://morlen.example/korvalo", now());

        auto& n = makeNotice();
        const juce::String latest (c.latest);

        EXPECT_EQ (n.getShownResult().productCode, "Kvo1");
        EXPECT_EQ (n.getShownResult().currentVersion, "2.1.12");
        EXPECT_EQ (n.isUpdateAvailable(), c.announced);
        EXPECT_EQ (n.getChip().isVisible(), c.announced);
        EXPECT_FALSE (n.getCard().isVisible()); // only the chip opens it

        const auto& card = n.getCard();

        if (c.announced)
        {
            EXPECT_EQ (n.getChip().getText(), "UPDATE " + latest);
            EXPECT_EQ (card.getTitle(), "UPDATE AVAILABLE");
            EXPECT_EQ (card.getMessage(), "Version " + latest + " is available. You have 2.1.12.");
            EXPECT_EQ (card.downloadButton.getButtonText(), "Download " + latest);
            EXPECT_EQ (card.laterButton.getButtonText(), "Later");
        }
        else
        {
            EXPECT_EQ (card.getTitle(), "");
            EXPECT_EQ (card.getMessage(), "");
        }

        EXPECT_EQ (card.downloadButton.isVisible(), c.announced);
        EXPECT_EQ (card.laterButton.isVisible(), c.announced);
    }
}

TEST_F (UpdateNoticeTest, DownloadHandsOnlyWebLinksToTheBrowser)
{
    const juce::String downloads = juce::String (UpdateNotice::makerSite) + "/downloads";

    struct Case
    {
        const char* page;
        juce::String expected;
    };

    const Case cases[] {
        { "https://morlen.example/korvalo/2.2", "https://morlen.example/korvalo/2.2" },
        { "HTTP://Morlen.example/r?a=1&b=x", "HTTP://Morlen.example/r?a=1&b=x" },
        { "", downloads }, // the reply named no page
        { "file:///etc/passwd", downloads },
        { "javascript:alert(1)", downloads },
        { "mailto:someone@morlen.example", downloads },
        { "ftp://morlen.example/korvalo.zip", downloads },
        { "/korvalo/2.2", downloads },
        { "https:///no-host", downloads },
        { "https://user@/no-host", downloads },
        { "https://:443/no-host", downloads },
        { "morlen.example/korvalo", downloads },
        // Text that a shell would expand or split if it reached the launcher as it stands.
        { "https://morlen.example/$(touch /tmp/pwned)", downloads },
        { "https://morlen.example/a\"b", downloads },
        { "https://morlen.example/a b", downloads },
        { "https://morlen.example/`id`", downloads },
        // The query and the anchor are escaped again on the way out, so they reach the browser harmless.
        { "https://morlen.example/r#\"$(id)\"", "https://morlen.example/r#%22%24(id)%22" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.page);
        writeCache ("2.2", c.page, now());
        opened.clear();

        auto& n = makeNotice();
        n.openCard();
        n.openDownloadPage();

        ASSERT_EQ (opened.size(), 1);
        EXPECT_EQ (opened[0], c.expected);
        EXPECT_TRUE (n.isCardOpen());
    }

    // The fallback itself passes the same test that a release page has to pass.
    EXPECT_TRUE (UpdateNotice::isOpenableLink (downloads));
}

TEST_F (UpdateNoticeTest, LaterSetsTheVersionAsideUntilANewerOneIsReported)
{
    writeCache ("2.2", "https://morlen.example/korvalo/2.2", now());

    {
        auto& n = makeNotice();
        ASSERT_TRUE (n.getChip().isVisible());
        n.openCard();
        n.dismissUpdate();

        EXPECT_TRUE (n.isDismissed());
        EXPECT_FALSE (n.getChip().isVisible());
        // The card stays open, still naming the release, so the download remains one click away.
        EXPECT_TRUE (n.isCardOpen());
        EXPECT_TRUE (n.getCard().isVisible());
        EXPECT_EQ (n.getCard().downloadButton.getButtonText(), "Download 2.2");
        EXPECT_TRUE (n.getCard().downloadButton.isVisible());
    }

    EXPECT_EQ (TempSettingsHome::readFromDisk()->getValue ("updates.Kvo1.dismissed"), "2.2");

    // The next start keeps it away.
    notice.reset();
    EXPECT_FALSE (makeNotice().getChip().isVisible());
    EXPECT_TRUE (notice->isUpdateAvailable());

    // The service then names 2.3: a check runs while the editor shows and the chip comes back.
    notice.reset();
    writeCache ("2.2", "https://morlen.example/korvalo/2.2", 0);
    server.setHandler ([] (const HttpRequest&)
                       { return HttpResponse::json (R"({"latest":"2.3","page":"https://morlen.example/korvalo/2.3"})"); });

    auto& n = makeNotice();
    EXPECT_FALSE (n.getChip().isVisible());
    showInWindow (n);

    ASSERT_TRUE (pumpUntil ([&] { return n.getChip().isVisible(); }));
    EXPECT_EQ (n.getChip().getText(), "UPDATE 2.3");
    EXPECT_FALSE (n.isDismissed());
    EXPECT_EQ (server.getNumRequests(), 1u);

    // And "Later" on the card of 2.3 sets that one aside too, with the key rewritten.
    n.openCard();
    n.dismissUpdate();
    EXPECT_FALSE (n.getChip().isVisible());
    EXPECT_EQ (TempSettingsHome::readFromDisk()->getValue ("updates.Kvo1.dismissed"), "2.3");
}

// "Later" that cannot be saved still sets the version aside for this run, and the user is told in
// the editor's own message window which folder could not be written and why.
TEST_F (UpdateNoticeTest, LaterThatCannotBeSavedSetsTheVersionAsideForNowAndSaysSo)
{
    writeCache ("2.2", "https://morlen.example/korvalo/2.2", now());
    auto& n = makeNotice();
    showInWindow (n);
    ASSERT_TRUE (n.getChip().isVisible());

    // The folder goes after the cached result was read, and a file takes its place.
    TempSettingsHome::blockSettingsFolder();
    const auto folder = TempSettingsHome::settingsFile().getParentDirectory();

    n.openCard();
    n.dismissUpdate();
    EXPECT_TRUE (n.isDismissed());
    EXPECT_FALSE (n.getChip().isVisible()) << "set aside for now";

    auto* alert = n.getSaveNotice().getOpenWindow();
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (alert->isCurrentlyModal (false));
    EXPECT_EQ (alert->getName(), "Could not save settings");
    EXPECT_EQ (&alert->getLookAndFeel(), &lookAndFeel) << "the editor's look";
    EXPECT_TRUE (alert->getDescription().contains ("\"" + folder.getFullPathName() + "\": a file of that name is in its place."))
        << alert->getDescription();

    // A refresh keeps it aside; "Later" again tells nobody again.
    n.refresh();
    EXPECT_FALSE (n.getChip().isVisible());
    alert->exitModalState (0);
    ASSERT_TRUE (pumpUntil ([&] { return n.getSaveNotice().getOpenWindow() == nullptr; }, 5000));
    n.dismissUpdate();
    EXPECT_EQ (n.getSaveNotice().getOpenWindow(), nullptr);
    EXPECT_TRUE (folder.existsAsFile()) << "nothing was written";
}

TEST_F (UpdateNoticeTest, NoCheckWhileHiddenButTheCachedResultShowsAtOnce)
{
    // A result cached by an earlier run, old enough that a new check is due.
    writeCache ("2.2", "https://morlen.example/korvalo/2.2", 0);
    server.setHandler ([] (const HttpRequest&) { return HttpResponse::json (R"({"latest":"2.4"})"); });

    auto& n = makeNotice();
    EXPECT_TRUE (n.getChip().isVisible());
    EXPECT_EQ (n.getChip().getText(), "UPDATE 2.2");

    // Not on screen: several timer periods pass and no request is made.
    pumpFor (1200);
    EXPECT_EQ (server.getNumRequests(), 0u);

    // In a window that is hidden: still none.
    auto& editor = showInWindow (n);
    editor.setVisible (false);
    pumpFor (1200);
    EXPECT_EQ (server.getNumRequests(), 0u);

    // Shown: the due check runs and its result replaces the cached one.
    editor.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return n.getChip().getText() == "UPDATE 2.4"; }));
    EXPECT_EQ (server.getNumRequests(), 1u);
}

TEST_F (UpdateNoticeTest, ClicksPassThroughTheLayerExceptOnTheChipAndTheOpenCard)
{
    writeCache ("2.2", "https://morlen.example/korvalo/2.2", now());
    auto& n = makeNotice();
    auto& editor = showInWindow (n);
    const auto chipCentre = chipArea.getCentre();

    // Closed: the layer is invisible to the pointer, the chip is not.
    EXPECT_EQ (editor.getComponentAt (belowChip), &editor.underButton);
    EXPECT_EQ (editor.getComponentAt (chipCentre), &n.getChip());
    EXPECT_EQ (editor.getComponentAt (chipArea.getBottomRight().translated (4, 4)), &editor);

    click (belowChip);
    EXPECT_EQ (editor.underClicks, 1);

    // Hover and press are tracked for the chip's look.
    sendMouse (chipCentre, false);
    EXPECT_TRUE (n.getChip().hovered);
    sendMouse (chipCentre, true);
    EXPECT_TRUE (n.getChip().pressed);
    EXPECT_FALSE (n.isCardOpen());
    sendMouse (chipCentre, false);
    EXPECT_FALSE (n.getChip().pressed);
    ASSERT_TRUE (n.isCardOpen());
    EXPECT_TRUE (n.getCard().isVisible());
    sendMouse (belowChip, false);
    EXPECT_FALSE (n.getChip().hovered);

    // Open: the card lies inside the editor below the chip, and the layer takes every click.
    const auto cardBounds = n.getCard().getBounds();
    EXPECT_TRUE (editor.getLocalBounds().contains (cardBounds));
    EXPECT_GE (cardBounds.getY(), chipArea.getBottom());
    EXPECT_FALSE (cardBounds.intersects (editor.underButton.getBounds()));
    EXPECT_EQ (editor.getComponentAt (belowChip), notice.get());

    // The card's own buttons work through real clicks.
    click (n.getCard().downloadButton.getBounds().getCentre() + cardBounds.getPosition());
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], "https://morlen.example/korvalo/2.2");
    EXPECT_TRUE (n.isCardOpen());

    // A press outside the card closes it and does not reach the control below.
    click (belowChip);
    EXPECT_FALSE (n.isCardOpen());
    EXPECT_FALSE (n.getCard().isVisible());
    EXPECT_EQ (editor.underClicks, 1);

    // Closed again: clicks go through once more.
    click (belowChip);
    EXPECT_EQ (editor.underClicks, 2);

    // "Later" through a real click hides the chip; the open card keeps taking clicks until closed.
    click (chipCentre);
    ASSERT_TRUE (n.isCardOpen());
    click (n.getCard().laterButton.getBounds().getCentre() + n.getCard().getPosition());
    EXPECT_FALSE (n.getChip().isVisible());
    EXPECT_TRUE (n.isCardOpen());
    click (belowChip);
    EXPECT_FALSE (n.isCardOpen());

    // Without a chip the header spot is the editor's again.
    EXPECT_EQ (editor.getComponentAt (chipCentre), &editor);
    click (belowChip);
    EXPECT_EQ (editor.underClicks, 3);
}

TEST_F (UpdateNoticeTest, ChipAndCardScreenshot)
{
    writeCache ("2.2.0", "https://morlen.example/korvalo/2.2.0", now());
    auto& n = makeNotice();
    auto& editor = showInWindow (n);

    const auto closed = editor.createComponentSnapshot (editor.getLocalBounds());
    n.openCard();
    const auto open = editor.createComponentSnapshot (editor.getLocalBounds());

    // The chip and the card draw something, and the transparent layer leaves the rest as it was.
    const auto differs = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;

        return false;
    };

    EXPECT_TRUE (differs (closed, open, n.getCard().getBounds()));
    EXPECT_FALSE (differs (closed, open, { 0, 300, 1120, 500 }));
    EXPECT_NE (closed.getPixelAt (chipArea.getCentreX() + 20, chipArea.getCentreY()),
               juce::Colour (atrium5::glass::palette::surface));

    const auto folder = juce::File (KORVALO_UPDATES_SNAPSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile ("update_notice.png");
    file.deleteFile();

    if (auto stream = file.createOutputStream())
        juce::PNGImageFormat().writeImageToStream (open, *stream);

    EXPECT_TRUE (file.existsAsFile());
}

} // namespace
