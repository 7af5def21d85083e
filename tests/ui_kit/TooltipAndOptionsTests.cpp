// Glass tooltips and the options menu section: the bold title rule, where the card opens, what it
// paints, a real tooltip under the pointer in a window, and the menu's switches kept in the shared
// settings file that every window of the process reads, or told to be unsaved when it cannot be written.
#include "DrawnText.h"
#include "KitTestSupport.h"
#include "settings/TempSettingsHome.h"

#include "ui_kit/glass/GlassFonts.h"
#include "ui_kit/glass/GlassLookAndFeel.h"
#include "ui_kit/glass/GlassPalette.h"
#include "ui_kit/ui/GlassTooltip.h"
#include "ui_kit/ui/OptionsMenu.h"

namespace
{
using atrium5::ui::GlassTooltipLookAndFeel;
using atrium5::ui::GlassTooltipWindow;
using atrium5::ui::OptionsMenu;
using atrium5::ui::detail::SharedSettingsFile;
using korvalo::test::TempSettingsHome;
namespace palette = atrium5::glass::palette;

juce::String emDash() { return juce::String::charToString (0x2014); }

const juce::String thresholdTip = "THRESHOLD " + emDash()
                                  + " level separating upward lift from downward compression; -60 to 0 dB, double-click resets";

struct StyledPiece
{
    juce::Range<int> range;
    bool bold;
    juce::Colour colour;
};

/** The layout's runs merged into pieces of one style, in text order. */
std::vector<StyledPiece> styledPieces (const juce::TextLayout& layout)
{
    std::vector<StyledPiece> pieces;

    for (const auto& line : layout)
        for (const auto* run : line.runs)
        {
            if (! pieces.empty() && pieces.back().bold == run->font.isBold() && pieces.back().colour == run->colour)
                pieces.back().range = pieces.back().range.getUnionWith (run->stringRange);
            else
                pieces.push_back ({ run->stringRange, run->font.isBold(), run->colour });

            EXPECT_FLOAT_EQ (run->font.getHeight(), 13.0f);
            EXPECT_EQ (run->font.getTypefacePtr(), atrium5::glass::makeFont (13.0f, run->font.isBold()).getTypefacePtr());
        }

    return pieces;
}

/** Chooses a menu item by its text, as a click on it would. */
bool choose (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text && it.getItem().action != nullptr)
        {
            it.getItem().action();
            return true;
        }

    return false;
}

struct SeenItem
{
    juce::String text;
    bool header, enabled, ticked, hasAction;

    bool operator== (const SeenItem& o) const
    {
        return text == o.text && header == o.header && enabled == o.enabled && ticked == o.ticked && hasAction == o.hasAction;
    }
};

std::ostream& operator<< (std::ostream& s, const SeenItem& i)
{
    return s << "{" << i.text << (i.header ? " header" : "") << (i.enabled ? " enabled" : "")
             << (i.ticked ? " ticked" : "") << (i.hasAction ? " action" : "") << "}";
}

std::vector<SeenItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<SeenItem> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.text, item.isSectionHeader, item.isEnabled, item.isTicked, item.action != nullptr });
    }

    return items;
}

/** An editor's part in this: a window that owns its options menu, built the way the editor builds it. */
struct EditorLike : juce::Component
{
    EditorLike() : options (*this, 700, SharedSettingsFile::get())
    {
        setSize (800, 500);
        // As the product's editor, which takes the keys of its shortcuts.
        setWantsKeyboardFocus (true);
        options.setTooltipsEnabled (SharedSettingsFile::getBool (options.getSettings(), "showTooltips"));
    }

    /** The "..." menu as the header fills it each time it opens. */
    juce::PopupMenu buildMenu()
    {
        juce::PopupMenu menu;
        options.addOptionsSection (menu);
        options.addShortcutsItem (menu, [this] { ++shortcutSheetsShown; });
        return menu;
    }

    bool tooltipsOn() const { return options.getTooltipWindow() != nullptr; }

    OptionsMenu options;
    int shortcutSheetsShown = 0;
};

juce::String storedValue (const char* key)
{
    return TempSettingsHome::readFromDisk()->getValue (key, "(missing)");
}

const juce::String shortcutsItem = juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6");
} // namespace

//==============================================================================
TEST (GlassTooltipText, ShortTitleBeforeTheSeparatorIsBoldAndBright)
{
    const juce::Colour bright (palette::textBright), normal (palette::text);
    const auto titled = [] (int titleLength) { return juce::String::repeatedString ("T", titleLength) + " " + emDash() + " the rest"; };

    const struct { const char* what; juce::String text; int boldLength; } cases[] = {
        { "the threshold tooltip", thresholdTip, 9 },
        { "one-character title", titled (1), 1 },
        { "47-character title", titled (47), 47 },
        { "48-character title is too long", titled (48), 0 },
        { "separator at the start", " " + emDash() + " no title", 0 },
        { "dash without spaces", "A" + emDash() + "B and more", 0 },
        { "no separator", "Plain words only", 0 },
        { "empty", juce::String(), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto pieces = styledPieces (GlassTooltipLookAndFeel::layoutTooltipText (c.text, 316.0f));

        if (c.text.isEmpty())
        {
            EXPECT_TRUE (pieces.empty());
            continue;
        }

        if (c.boldLength > 0)
        {
            ASSERT_EQ (pieces.size(), 2u);
            EXPECT_EQ (pieces[0].range, juce::Range<int> (0, c.boldLength));
            EXPECT_TRUE (pieces[0].bold);
            EXPECT_EQ (pieces[0].colour, bright);
            EXPECT_EQ (pieces[1].range, juce::Range<int> (c.boldLength, c.text.length()));
            EXPECT_EQ (c.text.substring (pieces[1].range.getStart()).substring (0, 3), " " + emDash() + " ");
            EXPECT_FALSE (pieces[1].bold);
            EXPECT_EQ (pieces[1].colour, normal);
        }
        else
        {
            ASSERT_EQ (pieces.size(), 1u);
            EXPECT_EQ (pieces[0].range, juce::Range<int> (0, c.text.length()));
            EXPECT_FALSE (pieces[0].bold);
            EXPECT_EQ (pieces[0].colour, normal);
        }
    }
}

TEST (GlassTooltipText, LongTextWrapsByWordAt316WithTwoPixelsBetweenLines)
{
    const juce::String longTip = "PRESETS " + emDash()
        + " factory starting points and your own saved presets; loading replaces the current settings. "
          "Save, rename and delete your own from this menu";

    const auto layout = GlassTooltipLookAndFeel::layoutTooltipText (longTip, 316.0f);
    ASSERT_GE (layout.getNumLines(), 3);
    EXPECT_LE (layout.getWidth(), 316.0f);

    const auto& first = layout.getLine (0);
    const auto& second = layout.getLine (1);
    EXPECT_NEAR (second.getLineBoundsY().getStart() - first.getLineBoundsY().getEnd(), 2.0f, 0.01f);

    // No word is cut: every line ends at the end of a word.
    for (int i = 0; i + 1 < layout.getNumLines(); ++i)
    {
        const auto end = layout.getLine (i).stringRange.getEnd();
        EXPECT_TRUE (end >= longTip.length() || longTip[end - 1] == ' ' || longTip[end] == ' ') << "line " << i;
    }

    GlassTooltipLookAndFeel lookAndFeel;
    const auto bounds = lookAndFeel.getTooltipBounds (longTip, { 100, 100 }, { 0, 0, 1120, 800 });
    EXPECT_EQ (bounds.getWidth(), (int) std::ceil (layout.getWidth()) + 24);
    EXPECT_EQ (bounds.getHeight(), (int) std::ceil (layout.getHeight()) + 18);
    EXPECT_LE (bounds.getWidth(), 340);
}

TEST (GlassTooltipBounds, OpensAwayFromTheNearerEdgesAndStaysInside)
{
    GlassTooltipLookAndFeel lookAndFeel;
    const juce::String tip = "UNDO " + emDash() + " steps back through parameter changes";
    const auto layout = GlassTooltipLookAndFeel::layoutTooltipText (tip, 316.0f);
    const auto w = (int) std::ceil (layout.getWidth()) + 24;
    const auto h = (int) std::ceil (layout.getHeight()) + 18;
    const juce::Rectangle<int> editor (0, 0, 1120, 800);

    const struct { const char* what; juce::Point<int> mouse; juce::Rectangle<int> area; juce::Rectangle<int> expected; } cases[] = {
        { "upper left", { 100, 100 }, editor, { 118, 122, w, h } },
        { "upper right", { 1000, 100 }, editor, { 1000 - w - 12, 122, w, h } },
        { "lower left", { 100, 700 }, editor, { 118, 700 - h - 8, w, h } },
        { "lower right", { 1000, 700 }, editor, { 1000 - w - 12, 700 - h - 8, w, h } },
        { "on the centre counts as left and top", { 560, 400 }, editor, { 578, 422, w, h } },
        { "right edge", { 1119, 5 }, editor, { 1119 - w - 12, 27, w, h } },
        { "bottom edge, left of centre", { 3, 799 }, editor, { 21, 799 - h - 8, w, h } },
        { "pushed back inside", { 5, 5 }, juce::Rectangle<int> (0, 0, 200, 90), { 0, 27, 200, h } },
        { "centre of an area not at the origin", { 380, 200 }, juce::Rectangle<int> (50, 60, 700, 300), { 398, 222, w, h } },
        { "area smaller than the card", { 10, 10 }, juce::Rectangle<int> (0, 0, 120, 20), { 0, 0, 120, 20 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bounds = lookAndFeel.getTooltipBounds (tip, c.mouse, c.area);
        EXPECT_EQ (bounds, c.expected);
        EXPECT_TRUE (c.area.contains (bounds));
    }
}

TEST (GlassTooltipDrawing, DarkRoundedCardWithTheTitleInBold)
{
    GlassTooltipLookAndFeel lookAndFeel;
    const int width = 340, height = 64;

    juce::Image image;
    const auto runs = kittest::drawnText (width, height,
                                          [&] (juce::Graphics& g) { lookAndFeel.drawTooltip (g, thresholdTip, width, height); },
                                          &image);

    // Rounded corners leave the corner pixels untouched; the card is opaque enough to read on anything.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (width - 1, height - 1).getAlpha(), 0);
    EXPECT_GE (image.getPixelAt (width / 2, height / 2).getAlpha(), 250);

    // Lighter at the top than at the bottom, both near black.
    const auto top = image.getPixelAt (3, 8), bottom = image.getPixelAt (3, height - 8);
    EXPECT_GT (top.getBrightness(), bottom.getBrightness());
    EXPECT_LT (top.getBrightness(), 0.15f);

    // The outline is the edge colour where it runs along a straight side.
    const auto border = image.getPixelAt (0, height / 2);
    EXPECT_GT (border.getAlpha(), 0);
    EXPECT_LT (std::abs (border.getBlue() - juce::Colour (palette::edge).getBlue()), 24);

    ASSERT_GE (runs.size(), 2u);
    EXPECT_EQ (runs[0].text, juce::String ("THRESHOLD"));
    EXPECT_TRUE (runs[0].font.isBold());
    EXPECT_EQ (runs[0].colour, juce::Colour (palette::textBright));
    EXPECT_NEAR (runs[0].position.x, 12.5f, 1.0f);

    juce::String rest;

    for (size_t i = 1; i < runs.size(); ++i)
    {
        EXPECT_FALSE (runs[i].font.isBold());
        EXPECT_EQ (runs[i].colour, juce::Colour (palette::text));
        rest << (rest.isEmpty() ? "" : " ") << runs[i].text;
    }

    EXPECT_TRUE (rest.startsWith (emDash() + " level separating")) << rest;
    EXPECT_TRUE (rest.endsWith ("double-click resets")) << rest;

    // Degenerate sizes paint without failing.
    for (const auto size : { 0, 1, 10 })
    {
        juce::Image tiny (juce::Image::ARGB, juce::jmax (1, size), juce::jmax (1, size), true);
        juce::Graphics g (tiny);
        lookAndFeel.drawTooltip (g, thresholdTip, size, size);
    }
}

TEST (GlassTooltipDrawing, EveryWordFitsInsideTheBoxItsBoundsGaveIt)
{
    // The header's tips and a few lengths around one line: the card drawn at the size its bounds gave
    // must show the whole text, not wrap one word more onto a line below the card.
    const juce::String tips[] = {
        thresholdTip,
        "PRESETS " + emDash() + " factory starting points and your own saved presets; loading replaces the current settings. "
            "Save, rename and delete your own from this menu",
        "A " + emDash() + " switch to state slot A; edits land in the active slot",
        "COPY " + emDash() + " copies the active slot's state into the other slot",
        "LINK ALL " + emDash() + " edits reach all six bands; thresholds move relatively, ON/SOLO/MUTE stay per-band",
        "OPTIONS " + emDash() + " UI preferences; tooltips on/off, keyboard shortcuts",
        "UNDO " + emDash() + " steps back through parameter changes",
        "Short",
        "Two words",
    };

    GlassTooltipLookAndFeel lookAndFeel;

    for (const auto& tip : tips)
    {
        SCOPED_TRACE (tip);
        const auto bounds = lookAndFeel.getTooltipBounds (tip, { 100, 100 }, { 0, 0, 1120, 800 });
        std::vector<kittest::DrawnGlyph> glyphs;

        {
            juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true, juce::SoftwareImageType());
            kittest::GlyphRecorder recorder (image, glyphs);
            juce::Graphics g (recorder);
            lookAndFeel.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
        }

        juce::String shown;
        float lowestBaseline = 0.0f, rightmost = 0.0f;

        for (const auto& glyph : glyphs)
        {
            shown << juce::String::charToString (glyph.character);
            lowestBaseline = juce::jmax (lowestBaseline, glyph.position.y);
            rightmost = juce::jmax (rightmost, glyph.position.x + glyph.font.getStringWidthFloat (juce::String::charToString (glyph.character)));
        }

        EXPECT_EQ (shown, tip.removeCharacters (" "));
        EXPECT_LT (lowestBaseline, (float) bounds.getHeight() - 9.0f) << "last line inside the card's bottom padding";
        EXPECT_LE (rightmost, (float) bounds.getWidth() - 11.0f);
        EXPECT_EQ (GlassTooltipLookAndFeel::layoutTooltipText (tip, (float) bounds.getWidth() - 24.0f).getNumLines(),
                   GlassTooltipLookAndFeel::layoutTooltipText (tip, 316.0f).getNumLines());
    }
}

TEST (GlassTooltipWindow, LivesInsideItsParentWithItsOwnLook)
{
    juce::Component parent;
    parent.setSize (400, 300);

    {
        GlassTooltipWindow window (&parent, 700);
        EXPECT_EQ (window.getParentComponent(), &parent);
        EXPECT_FALSE (window.isVisible());
        EXPECT_FALSE (window.isAlwaysOnTop());
        EXPECT_NE (dynamic_cast<GlassTooltipLookAndFeel*> (&window.getLookAndFeel()), nullptr);

        // Its corners are rounded, so whatever lies under them has to be painted first.
        EXPECT_FALSE (window.isOpaque());
    }

    EXPECT_EQ (parent.getNumChildComponents(), 0);
}

//==============================================================================
namespace
{
/** A real window with one control that has a tooltip, and a hand on the mouse. */
struct TooltipWindowTest : EditorLike
{
    TooltipWindowTest()
    {
        control.setTooltip (thresholdTip);
        control.setBounds (560, 300, 200, 160);
        addAndMakeVisible (control);

        // Tooltips place themselves by the live X pointer, which tests in other processes share: rather
        // than move it, put the window where the pointer already lies over the control.
        const auto pointer = juce::Desktop::getMousePosition();
        pointerMoved = pointer.x < (int) hoverPoint.x || pointer.y < (int) hoverPoint.y;
        setTopLeftPosition (pointerMoved ? juce::Point<int> (40, 40) : pointer - hoverPoint.toInt());
        addToDesktop (0);
        setVisible (true);
        toFront (true);
    }

    ~TooltipWindowTest() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (palette::windowBackground));
        g.setColour (juce::Colour (palette::accent).withAlpha (0.5f));
        g.fillRoundedRectangle (control.getBounds().toFloat(), 12.0f);
    }

    /** Tells the window the pointer is over the control (moving the X pointer there only when it
        was too near the screen's top left to place the window under it). */
    void hover()
    {
        const auto where = hoverPoint;

        if (pointerMoved)
            juce::Desktop::setMousePosition (localPointToGlobal (where).roundToInt());

        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, {},
                                     juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    }

    static constexpr juce::Point<float> hoverPoint { 700.0f, 420.0f }; // lower right: the card opens left and above
    bool pointerMoved = false;
    struct Control : juce::Component, juce::SettableTooltipClient {} control;
};
} // namespace

TEST (GlassTooltipWindow, ShowsTheHoveredControlsTipAsAGlassCard)
{
    TempSettingsHome home;
    TooltipWindowTest window;
    ASSERT_TRUE (window.tooltipsOn());

    // Tips show only for the application in front.
    ASSERT_TRUE (kittest::pumpUntil ([&window]
    {
        window.grabKeyboardFocus();
        return juce::Process::isForegroundProcess();
    }));

    const auto mouse = TooltipWindowTest::hoverPoint;
    window.hover();
    auto* tooltip = window.options.getTooltipWindow();
    ASSERT_TRUE (kittest::pumpUntil ([&]
    {
        window.grabKeyboardFocus(); // other test programs may take the focus meanwhile
        window.hover();
        return tooltip->isVisible();
    }));

    const auto pointer = window.getLocalPoint (nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition()).toInt();
    ASSERT_EQ (pointer, mouse.toInt());

    GlassTooltipLookAndFeel lookAndFeel;
    EXPECT_EQ (tooltip->getBounds(), lookAndFeel.getTooltipBounds (thresholdTip, pointer, window.getLocalBounds()));
    EXPECT_LT (tooltip->getRight(), pointer.x);
    EXPECT_LT (tooltip->getBottom(), pointer.y);
    EXPECT_TRUE (window.getLocalBounds().contains (tooltip->getBounds()));

    const auto image = kittest::snapshot (window, "tooltip.png");
    const auto card = tooltip->getBounds();

    // Under the rounded corner the window shows through; inside, the dark card.
    EXPECT_EQ (image.getPixelAt (card.getX(), card.getY()), image.getPixelAt (card.getX() - 3, card.getY()));
    EXPECT_LT (image.getPixelAt (card.getCentreX(), card.getBottom() - 4).getBrightness(), 0.1f);

    // Switching tips off from the menu while one shows takes it away at once.
    EXPECT_TRUE (choose (window.buildMenu(), "Show tooltips"));
    EXPECT_FALSE (window.tooltipsOn());
    EXPECT_EQ (window.getNumChildComponents(), 1);
    kittest::pumpUntil ([] { return false; }, 200);
}

//==============================================================================
class OptionsMenuTest : public ::testing::Test
{
protected:
    TempSettingsHome home;
};

TEST_F (OptionsMenuTest, SectionHeadingTogglesAndShortcutsItemTickedFromTheirState)
{
    {
        EditorLike editor;
        EXPECT_TRUE (editor.tooltipsOn()) << "no settings file: tooltips on";
        EXPECT_EQ (editor.options.getTooltipWindow()->getParentComponent(), &editor);

        const auto menu = editor.buildMenu();
        const std::vector<SeenItem> expected {
            { "OPTIONS", true, true, false, false },
            { "Show tooltips", false, true, true, true },
            { "Check for updates", false, true, true, true },
            { shortcutsItem, false, true, false, true },
        };
        EXPECT_EQ (itemsOf (menu), expected);

        EXPECT_TRUE (choose (menu, shortcutsItem));
        EXPECT_EQ (editor.shortcutSheetsShown, 1);
    }

    // Both switches stored off: the next editor starts without tips and shows both unticked.
    {
        auto settings = SharedSettingsFile::get();
        settings->getUserSettings()->setValue ("showTooltips", "0");
        settings->getUserSettings()->setValue ("checkForUpdates", "0");
        ASSERT_TRUE (settings->getUserSettings()->saveIfNeeded());
    }

    EditorLike editor;
    EXPECT_FALSE (editor.tooltipsOn());
    EXPECT_EQ (editor.getNumChildComponents(), 0);

    const auto items = itemsOf (editor.buildMenu());
    ASSERT_EQ (items.size(), 4u);
    EXPECT_FALSE (items[1].ticked);
    EXPECT_FALSE (items[2].ticked);
}

TEST_F (OptionsMenuTest, ShowTooltipsTwiceReturnsToTheFirstStateAndStoresEachStep)
{
    EditorLike editor;
    ASSERT_TRUE (editor.tooltipsOn());

    ASSERT_TRUE (choose (editor.buildMenu(), "Show tooltips"));
    EXPECT_FALSE (editor.tooltipsOn());
    EXPECT_EQ (editor.getNumChildComponents(), 0);
    EXPECT_EQ (storedValue ("showTooltips"), juce::String ("0"));
    EXPECT_FALSE (itemsOf (editor.buildMenu())[1].ticked);

    ASSERT_TRUE (choose (editor.buildMenu(), "Show tooltips"));
    EXPECT_TRUE (editor.tooltipsOn());
    EXPECT_EQ (editor.getNumChildComponents(), 1);
    EXPECT_EQ (storedValue ("showTooltips"), juce::String ("1"));
    EXPECT_TRUE (itemsOf (editor.buildMenu())[1].ticked);

    // Switching on what is already on keeps the window that is there.
    auto* window = editor.options.getTooltipWindow();
    editor.options.setTooltipsEnabled (true);
    EXPECT_EQ (editor.options.getTooltipWindow(), window);
    EXPECT_EQ (editor.getNumChildComponents(), 1);
}

TEST_F (OptionsMenuTest, ChoicesReachOtherWindowsThroughTheSharedFile)
{
    auto first = std::make_unique<EditorLike>();
    auto second = std::make_unique<EditorLike>();
    EXPECT_EQ (first->options.getSettings(), second->options.getSettings()) << "one settings file per process";

    const auto staleMenu = second->buildMenu(); // open in the second window before the first one changes things

    ASSERT_TRUE (choose (first->buildMenu(), "Show tooltips"));
    ASSERT_TRUE (choose (first->buildMenu(), "Check for updates"));
    EXPECT_FALSE (first->tooltipsOn());
    EXPECT_EQ (storedValue ("checkForUpdates"), juce::String ("0"));

    // The open window keeps its own tips until it is rebuilt, and its menu says so.
    EXPECT_TRUE (second->tooltipsOn());
    EXPECT_TRUE (itemsOf (second->buildMenu())[1].ticked);
    EXPECT_FALSE (itemsOf (second->buildMenu())[2].ticked) << "updates read afresh when the menu is built";

    // A menu built before the change reverses what it showed (on), so it leaves the setting off.
    ASSERT_TRUE (choose (staleMenu, "Check for updates"));
    EXPECT_EQ (storedValue ("checkForUpdates"), juce::String ("0"));

    // A window opened now starts as the first window left things.
    auto third = std::make_unique<EditorLike>();
    EXPECT_FALSE (third->tooltipsOn());
    EXPECT_FALSE (itemsOf (third->buildMenu())[2].ticked);

    // Also after every window closed and the process reads the file afresh.
    std::weak_ptr<SharedSettingsFile> shared = first->options.getSettings();
    first.reset();
    second.reset();
    third.reset();
    EXPECT_TRUE (shared.expired()) << "the last window released the settings";

    EditorLike later;
    EXPECT_FALSE (later.tooltipsOn());
    EXPECT_FALSE (SharedSettingsFile::getBool (later.options.getSettings(), "checkForUpdates"));
}

TEST_F (OptionsMenuTest, ItemsOfAMenuDoNothingOnceItsWindowIsGone)
{
    auto editor = std::make_unique<EditorLike>();
    const auto menu = editor->buildMenu();
    int shown = 0;
    juce::PopupMenu shortcuts;
    editor->options.addShortcutsItem (shortcuts, [&shown] { ++shown; });

    editor.reset();

    EXPECT_TRUE (choose (menu, "Show tooltips"));
    EXPECT_TRUE (choose (menu, "Check for updates"));
    EXPECT_TRUE (choose (menu, shortcutsItem));
    EXPECT_TRUE (choose (shortcuts, shortcutsItem));
    EXPECT_EQ (shown, 0);
    EXPECT_FALSE (TempSettingsHome::settingsFile().exists()) << "nothing was written";
}

namespace
{
std::vector<juce::TextButton*> buttonsOf (juce::AlertWindow& alert)
{
    std::vector<juce::TextButton*> buttons;

    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.push_back (button);

    return buttons;
}

/** An editor-like window under the glass look, on the screen. */
std::unique_ptr<EditorLike> editorOnScreen (juce::LookAndFeel& look)
{
    auto editor = std::make_unique<EditorLike>();
    editor->setLookAndFeel (&look);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    return editor;
}
} // namespace

TEST_F (OptionsMenuTest, ASwitchThatCannotBeSavedStillSwitchesAndTheUserIsToldOnceWhereAndWhy)
{
    TempSettingsHome::blockSettingsFolder();
    const auto folder = TempSettingsHome::settingsFile().getParentDirectory();
    atrium5::glass::GlassLookAndFeel look;
    auto editor = editorOnScreen (look);
    ASSERT_TRUE (editor->tooltipsOn());

    ASSERT_TRUE (choose (editor->buildMenu(), "Show tooltips"));
    EXPECT_FALSE (editor->tooltipsOn()) << "the switch works for now";

    auto* alert = editor->options.getSaveNotice().getOpenWindow();
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (alert->isCurrentlyModal (false));
    EXPECT_EQ (alert->getName(), "Could not save settings");
    EXPECT_EQ (&alert->getLookAndFeel(), &look) << "the kit's message look, as the preset dialogs have";
    const auto buttons = buttonsOf (*alert);
    ASSERT_EQ (buttons.size(), 1u);
    EXPECT_EQ (buttons[0]->getButtonText(), "OK");

    // What a person reads there: the title and the whole message in the kit's typeface, on the
    // message window's own background.
    juce::Image picture;
    juce::String drawn;

    for (const auto& run : kittest::drawnText (*alert, &picture))
    {
        // JUCE also lays the text out in an invisible label for screen readers.
        if (run.colour.isTransparent())
            continue;

        drawn << run.text;
        EXPECT_EQ (run.font.getTypefaceName(), look.getAlertWindowMessageFont().getTypefaceName()) << run.text;
    }

    kittest::savePng (picture, "settings_not_saved.png");

    // Lines break anywhere in the message, so the words are compared without the spaces between them.
    const auto message = "Could not save settings Settings could not be saved in the folder \"" + folder.getFullPathName()
                         + "\": a file of that name is in its place. Your changes apply now but will not be remembered next time.";
    EXPECT_EQ (drawn.removeCharacters (" ?"), message.removeCharacters (" ") + "OK");
    EXPECT_EQ (picture.getPixelAt (8, picture.getHeight() - 8), look.findColour (juce::AlertWindow::backgroundColourId));

    // Switching back and the other switch also hold for now, and tell nobody again.
    ASSERT_TRUE (choose (editor->buildMenu(), "Show tooltips"));
    EXPECT_TRUE (editor->tooltipsOn());
    ASSERT_TRUE (choose (editor->buildMenu(), "Check for updates"));
    EXPECT_FALSE (SharedSettingsFile::getBool (editor->options.getSettings(), "checkForUpdates"));
    EXPECT_FALSE (itemsOf (editor->buildMenu())[2].ticked);
    EXPECT_EQ (editor->options.getSaveNotice().getOpenWindow(), alert);
    EXPECT_EQ (testsupport::countAlertWindows(), 1);

    buttons[0]->triggerClick();
    EXPECT_TRUE (kittest::pumpUntil ([] { return testsupport::countAlertWindows() == 0; }));
    EXPECT_TRUE (kittest::pumpUntil ([&editor] { return editor->hasKeyboardFocus (true); }))
        << "the window takes the keyboard back once the message has gone";
    ASSERT_TRUE (choose (editor->buildMenu(), "Show tooltips"));
    EXPECT_FALSE (editor->tooltipsOn());
    kittest::pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (testsupport::countAlertWindows(), 0) << "told once while the settings are open";

    // The next window reads the settings afresh, finds them unsaved, and is told again. Closing it
    // while its message is open takes the message along, so the look can go right after.
    editor.reset();
    EXPECT_TRUE (folder.existsAsFile()) << "nothing was written";

    {
        atrium5::glass::GlassLookAndFeel ownLook;
        auto next = editorOnScreen (ownLook);
        EXPECT_TRUE (next->tooltipsOn()) << "the unsaved switch is gone";
        ASSERT_TRUE (choose (next->buildMenu(), "Show tooltips"));
        ASSERT_NE (next->options.getSaveNotice().getOpenWindow(), nullptr);
        next.reset();
    }

    EXPECT_TRUE (kittest::pumpUntil ([] { return testsupport::countAlertWindows() == 0; }));
}
