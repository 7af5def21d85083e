// The shortcut table and the sheet that shows it: key names, the kit's gesture rows, how keys texts
// become chips, the card's layout, the text it really draws, and closing by keys and clicks in a
// real window.
#include "DrawnText.h"
#include "KitTestSupport.h"

#include "ui_kit/glass/GlassFonts.h"
#include "ui_kit/glass/GlassPalette.h"
#include "ui_kit/ui/Feel.h"
#include "ui_kit/ui/ShortcutList.h"
#include "ui_kit/ui/ShortcutSheet.h"

namespace
{
using atrium5::ui::ShortcutEntry;
using atrium5::ui::ShortcutList;
using atrium5::ui::ShortcutSheet;
namespace palette = atrium5::glass::palette;

// commandModifier is the Command key on macOS and Ctrl elsewhere, so ctrl here stands for the
// platform's command key, as the modifier-naming test spells out.
const auto ctrl = juce::ModifierKeys::commandModifier;
const auto alt = juce::ModifierKeys::altModifier;
const auto shift = juce::ModifierKeys::shiftModifier;

// Returns the single em dash character, the separator the descriptions and the tooltip text use.
juce::String emDash() { return juce::String::charToString (0x2014); }

/** The rows an editor registers: the kit's gestures, key rows and display gestures. */
ShortcutList editorLikeList()
{
    ShortcutList list;
    // addStandardControls appends the kit's seven gesture rows and leaves section set to
    // "CONTROLS", so the section must be reassigned before the editor's own rows or they would
    // land under CONTROLS.
    list.addStandardControls();
    list.section = "Korvalo";
    list.add (juce::KeyPress ('z', ctrl, 0), "Undo", [] {});
    // addEntry takes its keys text as given rather than naming the key presses, so one row can
    // hold two shortcuts under a hand-written label.
    list.addEntry (atrium5::ui::toKeyPressArray ({ juce::KeyPress ('z', ctrl | shift, 0), juce::KeyPress ('y', ctrl, 0) }),
                   "CMD SHIFT Z or CMD Y", "Redo", [] {});
    // A row with no keys and no action only describes a gesture; it is drawn but never triggered.
    list.addEntry ({}, "1 to 6", "Show that band " + emDash() + " the control bar retargets", {});
    list.add (juce::KeyPress ('s'), "Solo the shown band", [] {});
    list.section = "SPECTRUM DISPLAY";
    list.addEntry ({}, "Drag a crossover", "Move the band split, anchored; SHIFT = fine", {});
    list.addEntry ({}, "Wheel over a threshold", "Step 1.0 dB; SHIFT = 0.1 dB", {});
    return list;
}

/** Sizes, fills and lays the sheet out the way its owner does before showing it. */
void showIn (ShortcutSheet& sheet, int width, int height, const std::vector<ShortcutEntry>& entries)
{
    // Setting the bounds first lets resized work from the final size; resized is then called again
    // explicitly because changing entries alone does not lay the list out, and the keys column and
    // list height depend on the rows.
    sheet.setBounds (0, 0, width, height);
    sheet.list.entries = entries;
    sheet.resized();
    sheet.setVisible (true);
}

/** Restores the real host answer after a test that pretends to run inside Pro Tools. */
struct HostOverride
{
    // overrideProToolsHost forces the host answer while the guard lives; passing std::nullopt in
    // the destructor returns to real detection, so a failing assertion cannot leak the pretend
    // host into later tests.
    explicit HostOverride (bool proTools) { atrium5::ui::detail::overrideProToolsHost (proTools); }
    ~HostOverride() { atrium5::ui::detail::overrideProToolsHost (std::nullopt); }
};
} // namespace

//==============================================================================
TEST (ShortcutList, AddNamesTheKeyPressAndKeepsTheRowsFields)
{
    using KP = juce::KeyPress;
    // Each case pairs a key press with the text add must derive for it: modifiers first in a fixed
    // order, then the typed character or key name.
    const struct { KP key; const char* text; } cases[] = {
        { KP ('z', ctrl | shift, 0), "CTRL SHIFT Z" },
        { KP ('s'), "S" },
        { KP (KP::leftKey, ctrl | alt | shift, 0), "CTRL ALT SHIFT LEFT" },
        { KP ('a', alt, 0), "ALT A" },
        { KP ('1'), "1" },
        { KP ('/', shift, '?'), "SHIFT ?" },         // the character typed, not the key under it
        { KP (KP::escapeKey), "ESC" },
        { KP (KP::returnKey), "ENTER" },
        { KP (KP::spaceKey), "SPACE" },
        { KP (KP::tabKey), "TAB" },
        { KP (KP::backspaceKey), "DELETE" },
        { KP (KP::deleteKey), "DELETE" },
        { KP (KP::upKey), "UP" },
        { KP (KP::rightKey, shift, 0), "SHIFT RIGHT" },
        { KP (KP::downKey), "DOWN" },
        { KP (KP::F5Key), "F5" },                    // no character: JUCE's own description
    };

    ShortcutList list;
    list.section = "KEYS";
    int ran = 0;

    // Every row's action bumps the same counter, so the final count proves each stored action is
    // the one passed in.
    for (const auto& c : cases)
        list.add (c.key, "does something", [&ran] { ++ran; });

    ASSERT_EQ (list.entries.size(), std::size (cases));

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& row = list.entries[i];
        SCOPED_TRACE (cases[i].text);
        EXPECT_EQ (row.keysText, juce::String (cases[i].text));
        EXPECT_EQ (row.section, juce::String ("KEYS"));
        EXPECT_EQ (row.description, juce::String ("does something"));
        // A single KeyPress passed to add is stored as a one-element keys array; ASSERT stops
        // before indexing an empty array.
        ASSERT_EQ (row.keys.size(), 1);
        EXPECT_EQ (row.keys[0], cases[i].key);
        // ASSERT rather than EXPECT because calling an empty std::function would throw.
        ASSERT_TRUE (row.action != nullptr);
        row.action();
    }

    EXPECT_EQ (ran, (int) std::size (cases));
}

TEST (ShortcutList, ModifiersAreNamedAsThisPlatformNamesThem)
{
    // Linux and Windows call the command key Ctrl; only macOS has a Command key.
   #if JUCE_MAC
    const juce::String command = "CMD";
   #else
    const juce::String command = "CTRL";
   #endif

    // The command and ctrl flags are both expected to read as the platform's command word; no
    // modifiers at all gives an empty string, with no stray space.
    const struct { int mods; juce::String text; } cases[] = {
        { ctrl, command },
        { juce::ModifierKeys::ctrlModifier, command },
        { ctrl | shift, command + " SHIFT" },
        { alt | shift, "ALT SHIFT" },
        { 0, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (atrium5::ui::modifierKeysText (juce::ModifierKeys (c.mods)), c.text) << c.mods;

    // keyPressText joins the modifier text and the key's character with a single space, e.g. "CTRL
    // Y" off macOS.
    EXPECT_EQ (atrium5::ui::keyPressText (juce::KeyPress ('y', ctrl, 0)), command + " Y");
}

TEST (ShortcutList, RowsTakeTheSectionCurrentWhenAdded)
{
    ShortcutList list;
    EXPECT_TRUE (list.section.isEmpty());

    // Added while section is still empty, this row gets an empty section, which the sheet draws
    // without any heading.
    list.addEntry ({}, "Drag", "Top row", {});
    list.section = "FIRST";
    list.addEntry (atrium5::ui::toKeyPressArray ({ juce::KeyPress ('z', ctrl | shift, 0), juce::KeyPress ('y', ctrl, 0) }),
                   "CTRL SHIFT Z or CTRL Y", "Redo", [] {});
    list.section = "SECOND";
    list.add (juce::KeyPress ('m'), "Mute", {});

    ASSERT_EQ (list.entries.size(), 3u);
    EXPECT_EQ (list.entries[0].section, juce::String());
    EXPECT_EQ (list.entries[1].section, juce::String ("FIRST"));
    EXPECT_EQ (list.entries[2].section, juce::String ("SECOND"));

    const auto& redo = list.entries[1];
    EXPECT_EQ (redo.keysText, juce::String ("CTRL SHIFT Z or CTRL Y"));
    ASSERT_EQ (redo.keys.size(), 2);
    EXPECT_EQ (redo.keys[0], juce::KeyPress ('z', ctrl | shift, 0));
    EXPECT_EQ (redo.keys[1], juce::KeyPress ('y', ctrl, 0));
    // Rows added with empty keys and an empty action keep them empty, so nothing fires for a
    // gesture row.
    EXPECT_TRUE (list.entries[0].keys.isEmpty());
    EXPECT_TRUE (list.entries[0].action == nullptr);
}

TEST (ShortcutList, StandardControlsNameTheKeysOfTheHost)
{
    for (const bool proTools : { false, true })
    {
        SCOPED_TRACE (proTools ? "Pro Tools" : "any other host");
        // The guard sits inside the loop, so each host answer is restored before the next pass
        // sets its own.
        HostOverride host (proTools);

        ShortcutList list;
        // A section set beforehand is overwritten: every standard row reports CONTROLS whatever
        // came before.
        list.section = "EARLIER";
        list.addStandardControls();

        // Only two texts depend on the host: under Pro Tools fine adjust moves from SHIFT to CTRL
        // and the reset click from CTRL to ALT.
        const std::vector<std::pair<juce::String, juce::String>> expected {
            { "Drag", "Adjust" },
            { proTools ? "CTRL + drag" : "SHIFT + drag", "Fine adjust, 10x finer" },
            { "Wheel", "Step on the parameter grid" },
            { "SHIFT + wheel", "Fine steps" },
            { "Double-click", "Reset to default; value box: type an exact value" },
            { proTools ? "ALT + click" : "CTRL + click", "Reset to default" },
            { "ARROWS", "Nudge one grid step; SHIFT = fine" },
        };

        ASSERT_EQ (list.entries.size(), expected.size());

        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ (list.entries[i].keysText, expected[i].first);
            EXPECT_EQ (list.entries[i].description, expected[i].second);
            EXPECT_EQ (list.entries[i].section, juce::String ("CONTROLS"));
            EXPECT_TRUE (list.entries[i].keys.isEmpty());
            EXPECT_TRUE (list.entries[i].action == nullptr);
        }

        EXPECT_EQ (list.section, juce::String ("CONTROLS"));
    }
}

//==============================================================================
TEST (ShortcutSheetList, KeysTextsBecomeChipsAndPlainWords)
{
    using List = ShortcutSheet::ListComponent;
    // In these cases whole-uppercase names, digits and "?" become chips, while lowercase or
    // mixed-case words and the joiners "/" and "+" stay plain; the split is on single spaces only.
    const struct { const char* keys; std::vector<std::pair<const char*, bool>> tokens; } cases[] = {
        { "CTRL SHIFT Z or CTRL Y", { { "CTRL", true }, { "SHIFT", true }, { "Z", true }, { "or", false }, { "CTRL", true }, { "Y", true } } },
        { "Double-click / Enter split", { { "Double-click", false }, { "/", false }, { "Enter", false }, { "split", false } } },
        { "A / B", { { "A", true }, { "/", false }, { "B", true } } },
        { "?", { { "?", true } } },
        { "1 to 6", { { "1", true }, { "to", false }, { "6", true } } },
        { "SHIFT + wheel", { { "SHIFT", true }, { "+", false }, { "wheel", false } } },
        { "Double-click", { { "Double-click", false } } },
        { "ARROWS", { { "ARROWS", true } } },
        { "A  B", { { "A", true }, { "", false }, { "B", true } } }, // a doubled space leaves an empty word
        { "", {} },
    };

    // A chip is measured in 9.5 pt bold with extra kerning plus 12 px of cap padding; a plain word
    // in 11.5 pt regular with no padding.
    const auto chipFont = atrium5::glass::makeFont (9.5f, true).withExtraKerningFactor (0.08f);
    const auto plainFont = atrium5::glass::makeFont (11.5f, false);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keys);
        const auto tokens = List::layoutKeys (c.keys);
        ASSERT_EQ (tokens.size(), c.tokens.size());

        float total = 0.0f;

        for (size_t i = 0; i < tokens.size(); ++i)
        {
            EXPECT_EQ (tokens[i].text, juce::String (c.tokens[i].first));
            EXPECT_EQ (tokens[i].chip, c.tokens[i].second);
            const auto expectedWidth = c.tokens[i].second ? chipFont.getStringWidthFloat (c.tokens[i].first) + 12.0f
                                                          : plainFont.getStringWidthFloat (c.tokens[i].first);
            EXPECT_FLOAT_EQ (tokens[i].width, expectedWidth);
            // Every token, the last included, adds a 4 px gap, so keysWidth of "?" is its chip
            // width plus 4 and an empty text gives 0.
            total += expectedWidth + 4.0f;
        }

        EXPECT_FLOAT_EQ (List::keysWidth (c.keys), total);
    }
}

TEST (ShortcutSheetList, KeysColumnFitsTheWidestRowBetween110And240)
{
    // 150 is only the starting width; the sheet replaces it with the measured value when it lays
    // the list out.
    ShortcutSheet::ListComponent list;
    EXPECT_EQ (list.keysColumnWidth, 150);
    // measureKeysColumnWidth takes the ceiling of the widest row's keysWidth and clamps it to
    // 110..240, so no rows and short keys both give the 110 floor.
    EXPECT_EQ (list.measureKeysColumnWidth(), 110) << "no rows";

    list.entries = { { "S", "Solo", "", {}, {} }, { "CTRL Z", "Undo", "", {}, {} } };
    EXPECT_EQ (list.measureKeysColumnWidth(), 110) << "short keys";

    list.entries.push_back ({ "Double-click / Enter split", "Type", "", {}, {} });
    const auto middle = ShortcutSheet::ListComponent::keysWidth ("Double-click / Enter split");
    ASSERT_GT (middle, 110.0f);
    ASSERT_LT (middle, 240.0f);
    EXPECT_EQ (list.measureKeysColumnWidth(), (int) std::ceil (middle));

    list.entries.push_back ({ "CTRL ALT SHIFT LEFT or CTRL ALT SHIFT RIGHT or CTRL ALT SHIFT UP", "Far too long", "", {}, {} });
    // The very long row measures past 240 and is clamped there, not widened to fit.
    EXPECT_EQ (list.measureKeysColumnWidth(), 240);
}

TEST (ShortcutSheet, CardFollowsTheWindowAndTheListsHeight)
{
    const auto rows = [] (int count, const char* section)
    {
        std::vector<ShortcutEntry> entries;

        for (int i = 0; i < count; ++i)
            entries.push_back ({ "S", "Row " + juce::String (i), section, {}, {} });

        return entries;
    };

    // Rows without a section at the top have no heading; the first heading takes 24, later ones 34.
    auto mixed = rows (2, "");
    // Two unheaded rows first, then sections A and B, so both the 24 px first heading and the 34
    // px later heading are exercised: 50 + 24 + 25 + 34 + 50 + 4 = 187.
    for (auto& r : rows (1, "A")) mixed.push_back (r);
    for (auto& r : rows (2, "B")) mixed.push_back (r);

    // From these cases the card's width is the window width minus 60, clamped to 280..620, and its
    // height is the content plus 72, clamped between 97 and 80 % of the window, both centred and
    // rounded down; e.g. 400 x 400 with no rows gives width 340 at x 30, and height 4 + 72 = 76
    // raised to 97 at y (400 - 97) / 2 = 151.
    const struct { const char* what; int w, h; std::vector<ShortcutEntry> entries; int content; juce::Rectangle<int> card; } cases[] = {
        { "narrow window keeps 280", 300, 600, rows (3, "X"), 24 + 75 + 4, { 10, 212, 280, 175 } },
        { "tall window fits the list", 1120, 800, rows (7, "X"), 24 + 175 + 4, { 250, 262, 620, 275 } },
        { "short window never below 97", 1120, 100, rows (7, "X"), 203, { 250, 1, 620, 97 } },
        { "long list capped at 80 %", 1120, 401, rows (30, "X"), 24 + 750 + 4, { 250, 40, 620, 320 } },
        { "sections and their gaps", 700, 800, mixed, 50 + 24 + 25 + 34 + 50 + 4, { 40, 270, 620, 259 } },
        { "no rows", 400, 400, {}, 4, { 30, 151, 340, 97 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ShortcutSheet sheet;
        showIn (sheet, c.w, c.h, c.entries);

        EXPECT_EQ (sheet.list.getContentHeight(), c.content);
        EXPECT_EQ (sheet.getCardBounds(), c.card);
        // The viewport is inset 22 px at each side, 40 at the top for the title and 32 at the
        // bottom for the hint, which is the 72 px the card adds to the content.
        EXPECT_EQ (sheet.getViewport().getBounds(),
                   juce::Rectangle<int> (c.card.getX() + 22, c.card.getY() + 40, c.card.getWidth() - 44, c.card.getHeight() - 72));
        // The list is 10 px narrower than the viewport, which keeps its rows clear of the 8 px
        // vertical bar.
        EXPECT_EQ (sheet.list.getWidth(), c.card.getWidth() - 44 - 10);
        // The list's height is its whole content, so any overflow is left to the viewport to
        // scroll.
        EXPECT_EQ (sheet.list.getHeight(), c.content);
    }
}

TEST (ShortcutSheet, ScrollsVerticallyOnlyWhenTheListIsTallerThanTheCard)
{
    ShortcutSheet sheet;
    // At 700 x 300 the card may only be 240 px tall, far less than the editor-like rows need, so a
    // vertical bar must appear.
    showIn (sheet, 700, 300, editorLikeList().entries);

    auto& viewport = sheet.getViewport();
    EXPECT_TRUE (viewport.isVerticalScrollBarShown());
    EXPECT_FALSE (viewport.isHorizontalScrollBarShown());
    EXPECT_TRUE (viewport.getVerticalScrollBar().isVisible());
    EXPECT_FALSE (viewport.getHorizontalScrollBar().isVisible());
    EXPECT_EQ (viewport.getScrollBarThickness(), 8);
    EXPECT_EQ (viewport.getViewedComponent(), &sheet.list);
    EXPECT_EQ (viewport.getVerticalScrollBar().findColour (juce::ScrollBar::thumbColourId).getARGB(), palette::textFaint);

    // The viewport clamps an out-of-range position, so asking for 100000 lands on the last
    // screenful.
    viewport.setViewPosition (0, 100000);
    EXPECT_EQ (viewport.getViewPositionY(), sheet.list.getHeight() - viewport.getViewHeight());

    // The same rows in a roomy window need no bar.
    showIn (sheet, 1120, 1000, editorLikeList().entries);
    // At 1120 x 1000 the content (24 + 175 + 34 + 100 + 34 + 50 + 4 = 421) plus 72 fits under the
    // 800 px cap, so the bar hides.
    EXPECT_FALSE (viewport.getVerticalScrollBar().isVisible());
}

TEST (ShortcutSheet, DrawsEveryRegisteredRowInOrderUnderItsHeading)
{
    // Pinning the host keeps the standard rows' texts the same as those the expected list is built
    // from.
    HostOverride host (false);
    const auto registered = editorLikeList();

    ShortcutSheet sheet;
    showIn (sheet, 1120, 800, registered.entries);
    const auto card = sheet.getCardBounds();
    const auto listOrigin = sheet.getViewport().getPosition().toFloat();
    // The description column starts 14 px right of the keys column, measured from the viewport's
    // left edge.
    const auto descriptionX = listOrigin.x + (float) sheet.list.keysColumnWidth + 14.0f;

    const auto runs = kittest::drawnText (sheet);

    const juce::Colour muted (palette::textMuted), normal (palette::text), faint (palette::textFaint);

    // What a reader sees, in drawing order: the card's title and hint, then each heading and row.
    std::vector<std::pair<juce::String, juce::Colour>> expected {
        { "KEYBOARD SHORTCUTS", muted }, { "ESC OR CLICK OUTSIDE TO CLOSE", faint },
    };
    juce::String section;

    for (const auto& row : registered.entries)
    {
        // A heading is expected only where the section changes; the first row's CONTROLS differs
        // from the empty start, so it gets one too.
        if (row.section != section)
            expected.push_back ({ (section = row.section).toUpperCase(), muted });

        // Plain words that follow each other read as one phrase ("+ drag").
        bool lastWasPlain = false;

        for (const auto& token : ShortcutSheet::ListComponent::layoutKeys (row.keysText))
        {
            // Adjacent plain tokens are drawn as one run, so "SHIFT + drag" reads as a SHIFT chip,
            // then "+ drag" in muted colour.
            if (! token.chip && lastWasPlain)
                expected.back().first << " " << token.text;
            else
                expected.push_back ({ token.text, token.chip ? normal : muted });

            lastWasPlain = ! token.chip;
        }

        expected.push_back ({ row.description, normal });
    }

    ASSERT_EQ (runs.size(), expected.size());

    for (size_t i = 0; i < runs.size(); ++i)
    {
        EXPECT_EQ (runs[i].text, expected[i].first) << "run " << i;
        EXPECT_EQ (runs[i].colour, expected[i].second) << expected[i].first;
    }

    // The title starts at the card's left inset of 22 px and is bold.
    EXPECT_NEAR (runs[0].position.x, (float) card.getX() + 22.0f, 1.0f);
    EXPECT_TRUE (runs[0].font.isBold());
    // The hint's baseline lies in the card's bottom 32 px, below the viewport.
    EXPECT_GT (runs[1].position.y, (float) card.getBottom() - 32.0f);

    // Descriptions line up in one column, one row (25 px) apart within a section, 34 + 25 across a heading.
    std::vector<float> descriptionBaselines;

    // Descriptions are matched by text, so every description here must be unique and differ from
    // every other run.
    for (const auto& run : runs)
        for (const auto& row : registered.entries)
            if (run.text == row.description)
            {
                EXPECT_NEAR (run.position.x, descriptionX, 0.5f) << row.description;
                EXPECT_FALSE (run.font.isBold());
                EXPECT_FLOAT_EQ (run.font.getHeight(), 13.0f);
                descriptionBaselines.push_back (run.position.y);
            }

    ASSERT_EQ (descriptionBaselines.size(), registered.entries.size());
    // The seven standard rows come first, so index 7 is the first Korvalo row and its gap includes
    // a 34 px heading.
    const auto controls = 7;
    EXPECT_NEAR (descriptionBaselines[1] - descriptionBaselines[0], 25.0f, 0.01f);
    EXPECT_NEAR (descriptionBaselines[controls] - descriptionBaselines[controls - 1], 25.0f + 34.0f, 0.01f);
    EXPECT_NEAR (descriptionBaselines[controls + 1] - descriptionBaselines[controls], 25.0f, 0.01f);
}

TEST (ShortcutSheet, ChipsSitBehindKeyNamesAndLongDescriptionsEndInAnEllipsis)
{
    ShortcutSheet::ListComponent list;
    list.entries = { { "1 to 6", "A description long enough that a narrow sheet has to cut it short somewhere", "", {}, {} } };
    // The measured width is set by hand because a bare ListComponent keeps its default 150 until
    // the sheet lays it out; here "1 to 6" measures below the 110 floor.
    list.keysColumnWidth = list.measureKeysColumnWidth();
    // With keys at 110 and the description at 124, only about 102 px remain at width 226, so the
    // long description has to be shortened.
    list.setSize (226, list.getContentHeight());

    juce::Image image;
    const auto runs = kittest::drawnText (list, &image);

    // A chip is a filled key cap; a plain word has nothing behind it.
    float x = 0.0f;

    for (const auto& token : ShortcutSheet::ListComponent::layoutKeys ("1 to 6"))
    {
        SCOPED_TRACE (token.text);

        // A chip's cap is filled with the surface colour just inside its left edge; above a plain
        // word the image stays fully transparent.
        if (token.chip)
            EXPECT_EQ (image.getPixelAt ((int) x + 2, 12).getARGB(), palette::surface);
        else
            EXPECT_EQ (image.getPixelAt ((int) x + 1, 5).getAlpha(), 0); // above the word, where a chip would be

        // Advancing by width plus the 4 px gap steps x through the tokens exactly as layoutKeys
        // spaces them.
        x += token.width + 4.0f;
    }

    // Three key tokens ("1", "to", "6") plus the description; a bare list draws no title or hint.
    ASSERT_EQ (runs.size(), 4u);
    const auto& description = runs.back().text;
    EXPECT_TRUE (description.startsWith ("A description"));
    // Either the single ellipsis character or three dots is accepted as the shortened ending.
    EXPECT_TRUE (description.endsWith (juce::String::charToString (0x2026)) || description.endsWith ("...")) << description;
    EXPECT_LT (runs.back().position.x + runs.back().font.getStringWidthFloat (description), 226.0f + 1.0f);
}

//==============================================================================
namespace
{
/** A top-level window standing in for the editor: it notes the keys that reach it. */
struct HostWindow : juce::Component
{
    HostWindow()
    {
        setBounds (30, 30, 900, 640);
        // addChildComponent adds the sheet hidden; it only shows when openSheet lays it out.
        addChildComponent (sheet);
        // A real desktop peer lets key and mouse events travel through ComponentPeer as they would
        // from the window system.
        addToDesktop (0);
        setVisible (true);
        toFront (true);
        // onClose counts closes, so tests can tell a real close from the sheet merely being
        // hidden.
        sheet.onClose = [this] { ++closes; };
    }

    ~HostWindow() override { removeFromDesktop(); }

    bool keyPressed (const juce::KeyPress& key) override
    {
        keysSeen.add (key);
        // Claiming every key lets press report true for keys the sheet passes on, while keysSeen
        // shows which ones got past it.
        return true;
    }

    void paint (juce::Graphics& g) override
    {
        // A bright backdrop behind the sheet makes the darkening veil measurable in the
        // screenshot.
        g.fillAll (juce::Colour (palette::windowBackground));
        g.setColour (juce::Colour (palette::accent).withAlpha (0.6f));
        g.fillRoundedRectangle (getLocalBounds().reduced (60).toFloat(), 20.0f);
    }

    /** What the editor does to show the sheet, focus included; false when the focus never came. */
    bool openSheet (const std::vector<ShortcutEntry>& entries)
    {
        showIn (sheet, getWidth(), getHeight(), entries);
        sheet.toFront (true);
        // Focus arrives asynchronously from the window system, so the grab is retried while the
        // message loop runs until the sheet holds it.
        return kittest::pumpUntil ([this]
        {
            sheet.grabKeyboardFocus();
            return sheet.hasKeyboardFocus (false);
        });
    }

    // getPeer is only non-null after addToDesktop, which the constructor has done.
    bool press (const juce::KeyPress& key) { return getPeer()->handleKeyPress (key); }

    void click (juce::Point<float> where)
    {
        auto* peer = getPeer();
        const auto now = juce::Time::currentTimeMillis();
        // A press with the left button flag, then a release 5 ms later at the same point, with no
        // move between, so it reads as one click there.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource::defaultPressure, 0.0f, now);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, {},
                                juce::MouseInputSource::defaultPressure, 0.0f, now + 5);
    }

    ShortcutSheet sheet;
    juce::Array<juce::KeyPress> keysSeen;
    int closes = 0;
};
} // namespace

TEST (ShortcutSheet, EscapeOrAClickOutsideTheCardClosesIt)
{
    HostWindow window;
    ASSERT_TRUE (window.openSheet (editorLikeList().entries));
    // The sheet covers the whole window, so it receives every click, inside the card or not.
    EXPECT_EQ (window.sheet.getBounds(), window.getLocalBounds());

    // Other keys, and Escape with a modifier, go on to the window.
    EXPECT_TRUE (window.press (juce::KeyPress ('s')));
    // Escape with SHIFT or the command modifier is not the close key, so the sheet lets it reach
    // the window.
    EXPECT_TRUE (window.press (juce::KeyPress (juce::KeyPress::escapeKey, shift, 0)));
    EXPECT_TRUE (window.press (juce::KeyPress (juce::KeyPress::escapeKey, ctrl, 0)));
    ASSERT_EQ (window.keysSeen.size(), 3);
    EXPECT_TRUE (window.sheet.isVisible());
    EXPECT_EQ (window.closes, 0);

    // Plain Escape closes the sheet and is consumed there: keysSeen stays at 3.
    EXPECT_TRUE (window.press (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (window.sheet.isVisible());
    EXPECT_EQ (window.closes, 1);
    EXPECT_EQ (window.keysSeen.size(), 3) << "the sheet kept its Escape";

    // Clicks on the card, on its title or on the list, leave it open.
    ASSERT_TRUE (window.openSheet (editorLikeList().entries));
    const auto card = window.sheet.getCardBounds().toFloat();
    // 20 px below the card's top is the title strip, above the viewport.
    window.click ({ card.getCentreX(), card.getY() + 20.0f });
    window.click (card.getCentre());
    // 3 px inside the bottom-right corner still counts as the card.
    window.click ({ card.getRight() - 3.0f, card.getBottom() - 3.0f });
    EXPECT_TRUE (window.sheet.isVisible());
    EXPECT_EQ (window.closes, 1);

    // Just outside the card it closes.
    window.click ({ card.getX() - 3.0f, card.getCentreY() });
    // 3 px left of the card is on the backdrop, which closes the sheet and fires onClose once
    // more.
    EXPECT_FALSE (window.sheet.isVisible());
    EXPECT_EQ (window.closes, 2);

    // Hidden, it keeps its rows and takes the whole window again when the window changes size.
    window.setSize (700, 500);
    EXPECT_EQ (window.sheet.getBounds(), juce::Rectangle<int> (0, 0, 700, 500));
    EXPECT_EQ (window.sheet.list.entries.size(), editorLikeList().entries.size());
    // At 700 wide the card would be 700 - 60 = 640, which the 620 maximum cuts back.
    EXPECT_EQ (window.sheet.getCardBounds().getWidth(), 620);
}

TEST (ShortcutSheet, AnnouncesItselfAndExplainsHowToClose)
{
    ShortcutSheet sheet;
    // Title and description are what accessibility clients announce; the tooltip repeats how to
    // close it.
    EXPECT_EQ (sheet.getTitle(), juce::String ("Keyboard shortcuts"));
    EXPECT_EQ (sheet.getDescription(), juce::String ("The plugin's shortcut and gesture guide"));
    EXPECT_EQ (sheet.getTooltip(), "KEYBOARD SHORTCUTS " + emDash() + " gesture and key guide; Esc or click outside closes");
    // Wanting focus lets Escape reach the sheet rather than the editor behind it.
    EXPECT_TRUE (sheet.getWantsKeyboardFocus());
}

TEST (ShortcutSheet, ScreenshotOverAWindow)
{
    HostOverride host (false);
    HostWindow window;
    // The window is sized before the sheet, so showIn lays it out at the final 1120 x 800.
    window.setSize (1120, 800);
    showIn (window.sheet, 1120, 800, editorLikeList().entries);

    const auto image = kittest::snapshot (window, "shortcut-sheet.png");
    const auto card = window.sheet.getCardBounds();

    // Outside the card the window shows through darkened; the card itself is near black.
    const auto backdrop = image.getPixelAt (card.getX() / 2, card.getCentreY());
    // 10 px inside the card's left edge is past its outline but left of the viewport.
    const auto inside = image.getPixelAt (card.getX() + 10, card.getCentreY());
    EXPECT_LT (backdrop.getBrightness(), juce::Colour (palette::accent).getBrightness());
    EXPECT_GT (backdrop.getRed(), 40) << "the window under the veil is still visible";
    // Each colour channel averages below 0x20 inside the card.
    EXPECT_LT (inside.getRed() + inside.getGreen() + inside.getBlue(), 3 * 0x20);
}
