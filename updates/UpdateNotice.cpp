// The editor's link to the shared update checker: a transparent layer over the whole editor with a
// header chip naming a newer release and a card that offers its download or sets it aside.
#include "updates/UpdateNotice.h"

#include "plugin/BuildConstants.h"
#include "ui_kit/glass/GlassDrawing.h"
#include "ui_kit/glass/GlassFonts.h"
#include "ui_kit/glass/GlassPalette.h"
#include "updates/VersionCompare.h"

namespace morlen::updates
{

namespace
{
    namespace palette = atrium5::glass::palette;

    juce::Colour col (juce::uint32 argb) { return juce::Colour (argb); }

    // The editor's scale rule, so the card grows and shrinks with the window around it.
    float layerScale (const juce::Component& layer)
    {
        // A 1120 by 800 layer gives 1.0; one of 560 by 800 gives min (1.0, 0.5) = 0.5, which the
        // limit below raises to 0.72.
        const auto s = juce::jmin ((float) layer.getHeight() / 800.0f, (float) layer.getWidth() / 1120.0f);
        return juce::jlimit (0.72f, 1.35f, s);
    }

    // Rounds to whole pixels: 16 units at scale 0.72 is 11.52, so 12.
    int scaled (float designUnits, float scale) { return juce::roundToInt (designUnits * scale); }

    constexpr float cardWidth = 320.0f;
    constexpr float cardHeight = 124.0f;

    // RFC 3986 characters less "$", the only one of them that a shell expands inside double quotes.
    constexpr const char* linkCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                           "-._~:/?#[]@!&'()*+,;=%";

    // The URL to launch for a link, or an empty URL when the link may not be opened. The text that is
    // checked is the one the launcher will see, after juce::URL has taken the link apart and put it
    // back together.
    juce::URL openableUrl (const juce::String& link)
    {
        const auto trimmed = link.trim();

        if (! (trimmed.startsWithIgnoreCase ("http://") || trimmed.startsWithIgnoreCase ("https://")))
            return {};

        const auto host = trimmed.fromFirstOccurrenceOf ("://", false, false)
                                 .initialSectionNotContaining ("/?#")
                                 .fromLastOccurrenceOf ("@", false, false);

        if (host.isEmpty() || host.startsWithChar (':'))
            return {};

        const juce::URL url (trimmed);

        // Checks the rebuilt text, parameters included, against linkCharacters; a single space,
        // quote, backslash, "$" or non-ASCII character refuses the whole link.
        if (! url.toString (true).containsOnly (linkCharacters))
            return {};

        return url;
    }
}

//==============================================================================
UpdateNotice::Chip::Chip()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void UpdateNotice::Chip::setText (const juce::String& newText)
{
    // Skips resetting the title and repainting when the text is unchanged.
    if (text == newText)
        return;

    text = newText;
    // The title is what accessibility clients read for the chip.
    setTitle (text);
    repaint();
}

void UpdateNotice::Chip::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    const auto corner = area.getHeight() / 2.0f;
    const auto accent = col (palette::accent);

    // A press outranks a hover in the fill's brightness.
    g.setColour (accent.withAlpha (pressed ? 0.34f : (hovered ? 0.24f : 0.14f)));
    g.fillRoundedRectangle (area, corner);
    g.setColour (accent.withAlpha (hovered || pressed ? 0.95f : 0.7f));
    g.drawRoundedRectangle (area, corner, 1.0f);

    // The dot is never smaller than 3 pixels, however short the chip is.
    const auto dotSize = juce::jmax (3.0f, area.getHeight() * 0.22f);
    const auto dotX = area.getX() + corner * 0.9f;
    g.setColour (accent);
    g.fillEllipse (dotX - dotSize / 2.0f, area.getCentreY() - dotSize / 2.0f, dotSize, dotSize);

    const auto textLeft = dotX + dotSize;
    const auto textArea = area.withLeft (textLeft).withTrimmedRight (corner * 0.6f).toNearestInt();
    g.setColour (col (palette::textBright));
    g.setFont (atrium5::glass::makeFont (juce::jmax (7.0f, area.getHeight() * 0.4f), true).withExtraKerningFactor (0.1f));
    // The text is kept to one line, squeezed horizontally to at most 0.8 of its width before being
    // cut.
    g.drawFittedText (text, textArea, juce::Justification::centred, 1, 0.8f);
}

void UpdateNotice::Chip::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void UpdateNotice::Chip::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void UpdateNotice::Chip::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void UpdateNotice::Chip::mouseUp (const juce::MouseEvent&)
{
    // Cleared before onClick, so the chip is repainted unpressed even though the click opens the
    // card.
    pressed = false;
    repaint();

    if (onClick != nullptr)
        onClick();
}

//==============================================================================
UpdateNotice::Card::Card()
{
    // The download button is the card's main action, so it wears the lit look.
    downloadButton.setToggleState (true, juce::dontSendNotification);
    // The toggle state stays on after clicks, so the button keeps its lit look.
    downloadButton.setClickingTogglesState (false);

    // Both buttons are added hidden; setTexts shows them only when an update is known.
    addChildComponent (downloadButton);
    addChildComponent (laterButton);
}

void UpdateNotice::Card::setTexts (const juce::String& latest, const juce::String& currentVersion)
{
    // An empty `latest` blanks the title, message and button text and hides both buttons.
    const auto available = latest.isNotEmpty();
    const juce::String newTitle = available ? "UPDATE AVAILABLE" : "";
    const juce::String newMessage = available ? "Version " + latest + " is available. You have " + currentVersion + "."
                                              : juce::String();

    title = newTitle;
    message = newMessage;
    downloadButton.setButtonText (available ? "Download " + latest : juce::String());
    downloadButton.setVisible (available);
    laterButton.setVisible (available);
    repaint();
}

void UpdateNotice::Card::setScale (float newScale)
{
    // Neither repaints nor lays out. layoutCard sets the scale before setBounds, so the resized()
    // that a size change triggers already sees it.
    scale = newScale;
}

void UpdateNotice::Card::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    const auto corner = 10.0f * scale;

    g.setColour (col (palette::sheet).withAlpha (0.97f));
    g.fillRoundedRectangle (area, corner);
    g.setColour (col (palette::edge));
    g.drawRoundedRectangle (area, corner, 1.0f);
    atrium5::glass::paintTopSheen (g, area, corner, 0.08f);

    // With no title, only the empty sheet is drawn.
    if (title.isEmpty())
        return;

    const auto pad = (float) scaled (16.0f, scale);
    auto inner = area.reduced (pad, pad);

    g.setColour (col (palette::accent));
    g.setFont (atrium5::glass::makeFont (10.5f * scale, true).withExtraKerningFactor (0.2f));
    g.drawText (title, inner.removeFromTop (14.0f * scale), juce::Justification::centredLeft, true);

    inner.removeFromTop (8.0f * scale);
    g.setColour (col (palette::text));
    g.setFont (atrium5::glass::makeFont (12.5f * scale, false));
    g.drawFittedText (message, inner.removeFromTop (36.0f * scale).toNearestInt(), juce::Justification::topLeft, 2, 0.9f);
}

void UpdateNotice::Card::resized()
{
    // At scale 1, a 320-wide card leaves 288 inside the padding: "Later" takes the right 76, then
    // an 8 gap, then 150 for the download button, leaving 54 on the left.
    auto inner = getLocalBounds().reduced (scaled (16.0f, scale));
    auto row = inner.removeFromBottom (scaled (28.0f, scale));

    laterButton.setBounds (row.removeFromRight (scaled (76.0f, scale)));
    row.removeFromRight (scaled (8.0f, scale));
    downloadButton.setBounds (row.removeFromRight (scaled (150.0f, scale)));
}

//==============================================================================
juce::String UpdateNotice::defaultEndpoint()
{
    return juce::String (makerSite) + "/api/updates";
}

UpdateNotice::UpdateNotice (const juce::String& endpoint, LinkOpener opener)
    : checker (Checker::getShared()),
      settings (atrium5::ui::detail::SharedSettingsFile::get()),
      openLink (opener != nullptr ? std::move (opener) : [] (const juce::URL& url) { return url.launchInDefaultBrowser(); })
{
    // A transparent layer: clicks go through it to the editor except where the chip or an open
    // card is.
    setOpaque (false);
    // The layer itself takes no clicks, but its children do; openCard changes the first flag while
    // the card is open.
    setInterceptsMouseClicks (false, true);

    chip.onClick = [this] { openCard(); };
    card.downloadButton.onClick = [this] { openDownloadPage(); };
    card.laterButton.onClick = [this] { dismissUpdate(); };

    addChildComponent (chip);
    addChildComponent (card);

    // Configured before listening and showing, so the first result shown is the cached one for
    // this product.
    checker->configure (morlen::build::pluginCode, morlen::build::versionString, endpoint);
    checker->addChangeListener (this);
    startTimer (refreshIntervalMs);
    // Forces the chip and card texts to be set even though the result matches the default state.
    applyResult (true);
}

UpdateNotice::~UpdateNotice()
{
    // Both links to the shared checker are cut here, since the checker may outlive this editor and
    // must not call back into it.
    stopTimer();
    checker->removeChangeListener (this);
}

int UpdateNotice::compareVersions (const juce::String& a, const juce::String& b)
{
    return morlen::updates::compareVersions (a, b);
}

bool UpdateNotice::isOpenableLink (const juce::String& link)
{
    return ! openableUrl (link).isEmpty();
}

void UpdateNotice::refresh()
{
    applyResult (false);
}

void UpdateNotice::timerCallback()
{
    // Every 333 ms the result is re-read, so a "Later" saved in another editor's settings is
    // picked up; a check is only started while this layer is on screen.
    refresh();

    if (isShowing())
        checker->checkIfDue();
}

void UpdateNotice::changeListenerCallback (juce::ChangeBroadcaster*)
{
    applyResult (true);
}

void UpdateNotice::dismissUpdate()
{
    // Takes the checker's current result, not shownResult, for the version to set aside.
    const auto result = checker->getResult();

    // Set aside for now even when it cannot be saved; the user is told then.
    if (result.latest.isNotEmpty())
        saveNotice.store (settings.get(), checker->settingsKey ("dismissed"), result.latest);

    // Re-reads the set-aside version, so the chip hides once it matches the newest one.
    refresh();
}

void UpdateNotice::openDownloadPage()
{
    // Uses the page of the result that is on screen.
    auto url = openableUrl (shownResult.page);

    if (url.isEmpty())
        url = juce::URL (juce::String (makerSite) + "/downloads");

    openLink (url);
}

void UpdateNotice::openCard()
{
    cardOpen = true;
    card.setVisible (true);
    // While the card is open, the whole layer takes clicks, so a click outside the card lands in
    // mouseDown below and closes it.
    setInterceptsMouseClicks (true, true);
    layoutCard();
    repaint();
}

void UpdateNotice::closeCard()
{
    cardOpen = false;
    card.setVisible (false);
    setInterceptsMouseClicks (false, true);
    repaint();
}

void UpdateNotice::setChipBounds (juce::Rectangle<int> bounds)
{
    chipBounds = bounds;
    chip.setBounds (bounds);
    // The card hangs below the chip, so it follows every chip move.
    layoutCard();
}

void UpdateNotice::resized()
{
    layoutCard();
}

void UpdateNotice::mouseDown (const juce::MouseEvent& e)
{
    // Only reached while the card is open: the layer takes no clicks otherwise.
    if (cardOpen && ! card.getBounds().contains (e.getPosition()))
        closeCard();
}

//==============================================================================
void UpdateNotice::applyResult (bool always)
{
    const auto result = checker->getResult();
    // An update needs both versions known and the latest strictly newer; an equal or older
    // "latest" shows nothing.
    const auto available = result.latest.isNotEmpty() && result.currentVersion.isNotEmpty()
                           && compareVersions (result.latest, result.currentVersion) > 0;
    // Only an exact text match counts as set aside, so any later release brings the chip back.
    const auto setAside = available && readDismissedVersion() == result.latest;

    // Compared before the new state is stored, so the fields below always hold the latest result
    // even when nothing is redrawn.
    const auto changed = always || available != updateAvailable || setAside != dismissed
                         || result.latest != shownResult.latest || result.currentVersion != shownResult.currentVersion;

    shownResult = result;
    updateAvailable = available;
    dismissed = setAside;

    if (! changed)
        return;

    chip.setText (available ? "UPDATE " + result.latest : juce::String());
    // A set-aside update hides only the chip; the card below still gets its texts.
    chip.setVisible (available && ! setAside);
    chip.repaint();
    card.setTexts (available ? result.latest : juce::String(), result.currentVersion);
}

juce::String UpdateNotice::readDismissedVersion() const
{
    // Without a settings file or its user settings, nothing counts as set aside.
    if (auto* user = settings != nullptr ? settings->getUserSettings() : nullptr)
        return user->getValue (checker->settingsKey ("dismissed"));

    return {};
}

void UpdateNotice::layoutCard()
{
    const auto s = layerScale (*this);
    const auto w = scaled (cardWidth, s);
    const auto h = scaled (cardHeight, s);
    const auto margin = scaled (8.0f, s);

    // With no chip placed yet, the card sits 16 units from the right edge and 54 units down.
    auto x = getWidth() - w - scaled (16.0f, s);
    auto y = scaled (54.0f, s);

    if (! chipBounds.isEmpty())
    {
        // Right-aligned with the chip, 4 units plus the margin below it.
        x = chipBounds.getRight() - w;
        y = chipBounds.getBottom() + margin + scaled (4.0f, s);
    }

    // Kept inside the layer; a layer smaller than the card shows its top left part.
    x = juce::jmax (margin, juce::jmin (x, getWidth() - w - margin));
    // jmax is applied last, so the margin wins over the far edge. For example, a layer 300 wide
    // gives scale 0.72, card width 230 and margin 6; the x limit is 300 - 230 - 6 = 64.
    y = juce::jmax (margin, juce::jmin (y, getHeight() - h - margin));

    card.setScale (s);
    card.setBounds (x, y, w, h);
}

} // namespace morlen::updates
