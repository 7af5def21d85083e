// The standalone program's first window lies on the screen it opens on, with its title bar in
// reach: on a screen smaller than the editor's usual size, and with a saved position that is no
// longer on any screen. Each case runs the built program on a virtual screen of its own size.
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct Placement
{
    const char* name;
    int screenWidth, screenHeight;
    std::optional<juce::Point<int>> savedPosition;
    bool roomForUsualSize;
};

// A virtual X screen of the given size; it reports its display number once it accepts clients,
// and is stopped and waited for at the end, so that the next one starts cleanly.
class VirtualScreen
{
public:
    VirtualScreen (int width, int height)
    {
        int output[2] {};

        if (pipe (output) != 0)
            return;

        const auto size = std::to_string (width) + "x" + std::to_string (height) + "x24";
        std::vector<std::string> arguments { "Xvfb", "-displayfd", "1", "-screen", "0", size, "-nolisten", "tcp" };
        std::vector<char*> argv;

        for (auto& argument : arguments)
            argv.push_back (argument.data());

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, output[1], 1);
        posix_spawn_file_actions_addclose (&actions, output[0]);

        if (posix_spawnp (&server, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
            server = 0;

        posix_spawn_file_actions_destroy (&actions);
        close (output[1]);

        std::string number;
        char c = 0;

        while (server != 0 && read (output[0], &c, 1) == 1 && c != '\n')
            number += c;

        close (output[0]);

        if (! number.empty() && number.find_first_not_of ("0123456789") == std::string::npos)
            name = ":" + number;
    }

    ~VirtualScreen()
    {
        if (server != 0)
        {
            kill (server, SIGTERM);
            waitpid (server, nullptr, 0);
        }
    }

    pid_t server = 0;
    juce::String name;
};

struct WindowGeometry
{
    juce::Rectangle<int> bounds;
    juce::Image screen;
};

Window findWindowNamed (Display* display, Window parent, const char* wanted)
{
    Window root = 0, parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;

    if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) == 0)
        return 0;

    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        // JUCE writes the title as UTF-8, which XFetchName does not return.
        XTextProperty title {};

        if (XGetTextProperty (display, children[i], &title, XA_WM_NAME) != 0 && title.value != nullptr)
        {
            XWindowAttributes attributes {};
            XGetWindowAttributes (display, children[i], &attributes);

            if (juce::String::fromUTF8 ((const char*) title.value, (int) title.nitems) == wanted && attributes.map_state == IsViewable)
                found = children[i];

            XFree (title.value);
        }

        if (found == 0)
            found = findWindowNamed (display, children[i], wanted);
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

bool isNoticeBar (juce::Colour c) { return c == juce::Colours::lightgoldenrodyellow; }

// The warm accent of the editor's lit controls (the active slot's button, the shown band's switches
// and knob arcs): the editor has painted them, not only its dark backdrop.
bool isAccent (juce::Colour c)
{
    return c.getRed() >= 190 && c.getGreen() >= 60 && c.getGreen() <= 170 && c.getBlue() <= 150 && c.getRed() - c.getGreen() >= 60;
}

// The light yellow of the wrapper's notice bar, right under the title bar.
int noticeBarPixels (const juce::Image& image)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (isNoticeBar (image.getPixelAt (x, y)))
                ++count;

    return count;
}

// What the screen shows now.
juce::Image grabScreen (Display* display)
{
    const auto width = DisplayWidth (display, DefaultScreen (display));
    const auto height = DisplayHeight (display, DefaultScreen (display));
    juce::Image screen (juce::Image::RGB, width, height, true);

    if (auto* pixels = XGetImage (display, DefaultRootWindow (display), 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap))
    {
        const juce::Image::BitmapData data (screen, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                data.setPixelColour (x, y, juce::Colour ((juce::uint32) (0xff000000u | XGetPixel (pixels, x, y))));

        XDestroyImage (pixels);
    }

    return screen;
}

// Both the wrapper's notice bar and the editor's lit controls are on the screen: the window has been
// painted, not only mapped (a mapped window is black until its first paint arrives).
bool showsThePaintedWindow (const juce::Image& screen)
{
    int noticeBar = 0, accent = 0;
    const juce::Image::BitmapData data (screen, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < screen.getHeight(); ++y)
    {
        for (int x = 0; x < screen.getWidth(); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            noticeBar += isNoticeBar (c) ? 1 : 0;
            accent += isAccent (c) ? 1 : 0;
        }
    }

    return noticeBar > 1000 && accent > 2000;
}

// Waits for the program's window to be shown and painted, then reads where it is and what the screen
// shows. When it is never painted, the last look at the screen is what the test gets.
std::optional<WindowGeometry> waitForWindow (const juce::String& displayName, std::chrono::seconds limit)
{
    auto* display = XOpenDisplay (displayName.toRawUTF8());

    if (display == nullptr)
        return std::nullopt;

    std::optional<WindowGeometry> result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto root = DefaultRootWindow (display);

    while (std::chrono::steady_clock::now() < deadline)
    {
        if (const auto window = findWindowNamed (display, root, "Korvalo"))
        {
            int x = 0, y = 0;
            Window child = 0;
            XWindowAttributes attributes {};
            XGetWindowAttributes (display, window, &attributes);
            XTranslateCoordinates (display, window, root, 0, 0, &x, &y, &child);

            result = WindowGeometry { { x, y, attributes.width, attributes.height }, grabScreen (display) };

            if (showsThePaintedWindow (result->screen))
                break;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }

    XCloseDisplay (display);
    return result;
}

} // namespace

class StandalonePlacement : public testing::TestWithParam<Placement>
{
};

TEST_P (StandalonePlacement, FirstWindowLiesOnTheScreenWithItsTitleBarInReach)
{
    const auto& placement = GetParam();

    VirtualScreen screen (placement.screenWidth, placement.screenHeight);
    ASSERT_TRUE (screen.name.isNotEmpty()) << "no virtual screen";

    const auto home = juce::File::createTempFile ("home");
    const auto config = home.getChildFile (".config");
    ASSERT_TRUE (config.createDirectory());

    if (placement.savedPosition)
    {
        // Where the program was when it last closed, on a screen that is gone.
        juce::PropertiesFile settings (config.getChildFile ("Korvalo.settings"), {});
        settings.setValue ("windowX", placement.savedPosition->x);
        settings.setValue ("windowY", placement.savedPosition->y);
        ASSERT_TRUE (settings.save());
    }

    std::optional<WindowGeometry> shown;
    {
        const testsupport::ScopedEnvironment homeFolder ("HOME", home.getFullPathName().toStdString());
        const testsupport::ScopedEnvironment displayName ("DISPLAY", screen.name.toStdString());
        const testsupport::ScopedEnvironment noUpdates ("MORLEN_NO_UPDATE_CHECK", std::string ("1"));

        juce::ChildProcess program;
        ASSERT_TRUE (program.start (KORVALO_STANDALONE_PROGRAM, 0)) << "cannot start " << KORVALO_STANDALONE_PROGRAM;
        shown = waitForWindow (screen.name, std::chrono::seconds (60));
        program.kill();
    }

    home.deleteRecursively();
    ASSERT_TRUE (shown.has_value()) << "no window appeared";

    const auto snapshots = juce::File (KORVALO_STANDALONE_SNAPSHOT_DIR);
    snapshots.createDirectory();
    const auto snapshot = snapshots.getChildFile (juce::String (placement.name) + ".png");
    snapshot.deleteFile();
    {
        juce::FileOutputStream stream (snapshot);
        juce::PNGImageFormat().writeImageToStream (shown->screen, stream);
    }

    const juce::Rectangle<int> screenArea (placement.screenWidth, placement.screenHeight);
    const auto& window = shown->bounds;
    SCOPED_TRACE (window.toString().toStdString());

    // The editor never gets smaller than 924 x 660, which with the title and notice bars (under
    // 70 px) is as small as the window gets; within that it fits the screen. Where there is room
    // the editor keeps its usual 1120 x 800.
    EXPECT_GE (window.getWidth(), 924);
    EXPECT_GE (window.getHeight(), 660);
    EXPECT_LE (window.getWidth(), juce::jmax (screenArea.getWidth(), 924));
    EXPECT_LE (window.getHeight(), juce::jmax (screenArea.getHeight(), 660 + 70));

    if (placement.roomForUsualSize)
    {
        EXPECT_GE (window.getWidth(), 1120);
        EXPECT_GE (window.getHeight(), 800);
    }

    // Its top left corner, with the title bar, is on the screen; as much of it as the screen can
    // take is too.
    EXPECT_TRUE (screenArea.contains (window.getTopLeft()));
    EXPECT_EQ (window.getIntersection (screenArea).getWidth(), juce::jmin (window.getWidth(), screenArea.getWidth()));
    EXPECT_EQ (window.getIntersection (screenArea).getHeight(), juce::jmin (window.getHeight(), screenArea.getHeight()));
    EXPECT_TRUE (showsThePaintedWindow (shown->screen)) << "not painted within the limit: " << snapshot.getFullPathName();
    EXPECT_GT (noticeBarPixels (shown->screen), 1000) << "the top of the window is not on " << snapshot.getFullPathName();
}

INSTANTIATE_TEST_SUITE_P (Screens, StandalonePlacement,
    testing::Values (Placement { "SmallScreen", 1024, 700, std::nullopt, false },
                     Placement { "SmallScreenSavedFarAway", 1024, 700, juce::Point<int> { 3000, 2000 }, false },
                     Placement { "LargeScreenSavedAboveTheTop", 1600, 1200, juce::Point<int> { -400, -2500 }, true }),
    [] (const testing::TestParamInfo<Placement>& info) { return std::string (info.param.name); });
