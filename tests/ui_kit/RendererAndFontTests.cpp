// Renderer choice from the environment, on fake engine lists and on a real window; the kit's fonts.
#include "KitTestSupport.h"

#include "ui_kit/glass/GlassFonts.h"
#include "ui_kit/ui/RendererSelection.h"

#include <cstdlib>

using atrium5::ui::RendererSelection;

namespace
{
// Supplies a fixed list of engine names and a current index that the selection reads and changes;
// switches counts every setCurrent call.
struct FakeEngines final : RendererSelection::Engines
{
    FakeEngines (juce::StringArray n, int c) : names (std::move (n)), current (c) {}

    juce::StringArray getAvailable() override { return names; }
    int getCurrent() override { return current; }
    void setCurrent (int index) override { current = index; ++switches; }

    juce::StringArray names;
    int current;
    int switches = 0;
};

class RendererSelectionTest : public ::testing::Test
{
protected:
    // Both renderer variables are cleared before and after each test, so values from the host
    // environment or an earlier test cannot change the outcome.
    RendererSelectionTest() { clearEnvironment(); }
    ~RendererSelectionTest() override { clearEnvironment(); }

    static void clearEnvironment()
    {
        ::unsetenv ("ATRIUM5_ENABLE_NATIVE_RENDERER");
        ::unsetenv ("ATRIUM5_FORCE_SOFTWARE_RENDERER");
    }

    static void setEnvironment (const char* enable, const char* force)
    {
        // Clearing first means a nullptr argument leaves that variable unset instead of keeping an
        // earlier value.
        clearEnvironment();

        if (enable != nullptr)
            ::setenv ("ATRIUM5_ENABLE_NATIVE_RENDERER", enable, 1);

        if (force != nullptr)
            ::setenv ("ATRIUM5_FORCE_SOFTWARE_RENDERER", force, 1);
    }
};
}

TEST_F (RendererSelectionTest, TheEnvironmentPicksTheEngine)
{
    const juce::StringArray windows { "Software Renderer", "Direct2D" };
    const juce::StringArray mac { "Software Renderer", "CoreGraphics Renderer" };
    const juce::StringArray softwareOnly { "Software Renderer" };

    // startIndex is the engine current before applyOnce; requested and selected are the expected
    // nativeRequested and nativeSelected flags.
    struct Case { const char* what; const char* enable; const char* force; juce::StringArray engines; int startIndex;
                  const char* expectedEngine; bool requested, selected; };

    // The table expects the enable value to be read as an integer from its leading digits: "
    // 12abc" and "-1" are non-zero and ask for native, while "yes", "" and "0" do not. A non-zero
    // force value overrides enable. Without a native engine the request is recorded but not
    // selected. Without a software engine the current one is kept. An index outside the list
    // reports "unknown".
    const std::vector<Case> cases {
        { "nothing set", nullptr, nullptr, windows, 1, "Software Renderer", false, false },
        { "native asked for", "1", nullptr, windows, 0, "Direct2D", true, true },
        { "leading digits count", " 12abc", nullptr, windows, 0, "Direct2D", true, true },
        { "negative is non-zero", "-1", nullptr, windows, 0, "Direct2D", true, true },
        { "not a number", "yes", nullptr, windows, 1, "Software Renderer", false, false },
        { "empty", "", nullptr, windows, 1, "Software Renderer", false, false },
        { "zero", "0", nullptr, windows, 1, "Software Renderer", false, false },
        { "software forced", "1", "1", windows, 1, "Software Renderer", false, false },
        { "force of zero does not force", "1", "0", windows, 0, "Direct2D", true, true },
        { "CoreGraphics", "1", nullptr, mac, 0, "CoreGraphics Renderer", true, true },
        { "no native engine here", "1", nullptr, softwareOnly, 0, "Software Renderer", true, false },
        { "no software engine keeps the current one", nullptr, nullptr, juce::StringArray { "Direct2D" }, 0, "Direct2D", false, false },
        { "current outside the list", nullptr, nullptr, juce::StringArray { "Direct2D" }, 3, "unknown", false, false },
    };

    for (const auto& c : cases)
    {
        setEnvironment (c.enable, c.force);
        FakeEngines engines (c.engines, c.startIndex);
        RendererSelection selection;

        EXPECT_TRUE (selection.applyOnce (engines)) << c.what;
        EXPECT_EQ (selection.currentEngine, juce::String (c.expectedEngine)) << c.what;
        // For the windows list the expected text is "Software Renderer, Direct2D".
        EXPECT_EQ (selection.availableEngines, c.engines.joinIntoString (", ")) << c.what;
        EXPECT_EQ (selection.nativeRequested, c.requested) << c.what;
        EXPECT_EQ (selection.nativeSelected, c.selected) << c.what;
        EXPECT_TRUE (selection.applied) << c.what;

        // The choice is made once; the environment is not read again.
        setEnvironment ("1", nullptr);
        // A second call returns false and leaves the engine from the first call in place.
        EXPECT_FALSE (selection.applyOnce (engines)) << c.what;
        EXPECT_EQ (selection.currentEngine, juce::String (c.expectedEngine)) << c.what;
    }
}

TEST_F (RendererSelectionTest, ARealWindowChoosesOnceItIsOnScreenAndEndsOnSoftware)
{
    // Runs once with no request and once with native asked for; both runs must end the same way.
    for (const auto* enable : { (const char*) nullptr, "1" })
    {
        setEnvironment (enable, nullptr);
        juce::Component window;
        window.setBounds (0, 0, 200, 100);
        RendererSelection selection;

        EXPECT_FALSE (selection.applyOnce (window)); // not on screen yet: try again later
        EXPECT_FALSE (selection.applied);
        // An index of -1 marks that no engine has been read yet.
        EXPECT_EQ (selection.currentIndex, -1);

        // Adding the window to the desktop and showing it puts it on screen, which lets the next
        // applyOnce go ahead.
        window.addToDesktop (0);
        window.setVisible (true);
        EXPECT_TRUE (selection.applyOnce (window));
        // Even when native is requested, the real window is expected to end on the software
        // engine, so nativeSelected stays false.
        EXPECT_EQ (selection.currentEngine, "Software Renderer");
        EXPECT_TRUE (selection.availableEngines.contains ("Software Renderer"));
        EXPECT_EQ (selection.nativeRequested, enable != nullptr);
        EXPECT_FALSE (selection.nativeSelected);
        // Once applied, later calls on the same window do nothing and return false.
        EXPECT_FALSE (selection.applyOnce (window));

        window.removeFromDesktop();
    }
}

TEST (MakeFont, EmbeddedTypefaceAtTheAskedHeightAndStyle)
{
    // The second argument chooses bold; the first is the height in points.
    const auto regular = atrium5::glass::makeFont (14.0f, false);
    const auto bold = atrium5::glass::makeFont (14.0f, true);

    EXPECT_FLOAT_EQ (regular.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (bold.getHeight(), 14.0f);
    EXPECT_EQ (regular.getTypefaceName(), "DejaVu Sans");
    EXPECT_EQ (bold.getTypefaceName(), "DejaVu Sans");
    EXPECT_FALSE (regular.isBold());
    EXPECT_TRUE (bold.isBold());

    // The same embedded faces everywhere, so text measures alike on every machine.
    EXPECT_EQ (regular.getTypefacePtr(), atrium5::glass::makeFont (20.0f, false).getTypefacePtr());
    // The expected width allows 0.5 either way, and it holds only while the embedded face is the
    // one in use.
    EXPECT_NEAR (regular.getStringWidthFloat ("Korvalo 1234"), 79.2f, 0.5f);
    EXPECT_GT (bold.getStringWidthFloat ("Korvalo 1234"), regular.getStringWidthFloat ("Korvalo 1234"));
}
