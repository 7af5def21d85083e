// The standalone Korvalo.exe as a user starts it: it opens its window with the editor's header
// drawn, its preset menu and save dialog paint, and it closes cleanly when the window is closed.
#include "support/GuiTestSupport.h"
#include "support/Wine.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <thread>

namespace
{
std::wstring windowsPath (const char* path)
{
    auto wide = juce::String (path).replaceCharacter ('/', '\\');
    return wide.toWideCharPointer();
}

struct WindowSearch
{
    DWORD processId;
    HWND found = nullptr;
};

BOOL CALLBACK findProcessWindow (HWND window, LPARAM parameter)
{
    auto& search = *reinterpret_cast<WindowSearch*> (parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId (window, &owner);
    wchar_t title[256] {};
    GetWindowTextW (window, title, 255);

    if (owner == search.processId && IsWindowVisible (window) && std::wstring (title).find (L"Korvalo") != std::wstring::npos)
    {
        search.found = window;
        return FALSE;
    }

    return TRUE;
}

// The window's client area as the screen shows it: read from the screen, so that windows JUCE
// draws as layered windows (menus) come out as they are seen.
juce::Image captureClientArea (HWND window)
{
    RECT client {};
    GetClientRect (window, &client);
    POINT origin { 0, 0 };
    ClientToScreen (window, &origin);
    const int width = client.right - client.left, height = client.bottom - client.top;

    juce::Image image (juce::Image::RGB, juce::jmax (1, width), juce::jmax (1, height), true);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    const auto screenDC = GetDC (nullptr);
    const auto memoryDC = CreateCompatibleDC (screenDC);
    const auto bitmap = CreateDIBSection (screenDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const auto previous = SelectObject (memoryDC, bitmap);

    if (bits != nullptr && BitBlt (memoryDC, 0, 0, width, height, screenDC, origin.x, origin.y, SRCCOPY))
    {
        GdiFlush();
        const auto* pixels = static_cast<const juce::uint32*> (bits);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelAt (x, y, juce::Colour (0xff000000u | pixels[y * width + x]));
    }

    SelectObject (memoryDC, previous);
    DeleteObject (bitmap);
    DeleteDC (memoryDC);
    ReleaseDC (nullptr, screenDC);
    return image;
}

// What the window shows on its own, then what it shows once it is made to paint all of itself
// again. A window whose queued repaints reach the screen looks the same both times.
struct ShownAndRedrawn
{
    juce::Image shown, redrawn;
};

ShownAndRedrawn captureShownAndRedrawn (HWND window)
{
    ShownAndRedrawn images;
    images.shown = captureClientArea (window);
    RedrawWindow (window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    std::this_thread::sleep_for (std::chrono::milliseconds (700));
    images.redrawn = captureClientArea (window);
    return images;
}

// The share of pixels that differ clearly between two captures of one window. A blinking caret
// stays below a thousandth of a dialog; a word typed into it that never reached the screen does not.
double differingShare (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return 1.0;

    int differing = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);

            if (std::abs ((int) p.getRed() - (int) q.getRed()) > 24 || std::abs ((int) p.getGreen() - (int) q.getGreen()) > 24
                || std::abs ((int) p.getBlue() - (int) q.getBlue()) > 24)
                ++differing;
        }

    return differing / (double) (a.getWidth() * a.getHeight());
}

juce::File saveSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto snapshots = juce::File (juce::String (KORVALO_WINDOWS_SNAPSHOT_DIR).replaceCharacter ('/', '\\'));
    testsupport::writePng (image, snapshots, name + ".png");
    return snapshots.getChildFile (name + ".png");
}

// Bright pixels in the top rows, or in all: the text of a header, a menu or a dialog.
int brightPixels (const juce::Image& image, int rows = std::numeric_limits<int>::max())
{
    int count = 0;

    for (int y = 0; y < juce::jmin (rows, image.getHeight()); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.7f)
                ++count;

    return count;
}

// A menu or dialog shows its text, and looks on its own as it does when redrawn.
void expectTextShownAsRedrawn (HWND window, const juce::String& name)
{
    const auto images = captureShownAndRedrawn (window);
    const auto shown = saveSnapshot (images.shown, name);
    saveSnapshot (images.redrawn, name + "-redrawn");
    EXPECT_GT (brightPixels (images.shown), 200) << "no text in " << shown.getFullPathName();
    EXPECT_LT (differingShare (images.shown, images.redrawn), 0.001) << "not as redrawn: " << shown.getFullPathName();
}

struct ProcessWindows
{
    DWORD processId;
    std::set<HWND> visible;
};

BOOL CALLBACK collectProcessWindows (HWND window, LPARAM parameter)
{
    auto& search = *reinterpret_cast<ProcessWindows*> (parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId (window, &owner);

    if (owner == search.processId && IsWindowVisible (window))
        search.visible.insert (window);

    return TRUE;
}

std::set<HWND> visibleWindowsOf (DWORD processId)
{
    ProcessWindows search { processId, {} };
    EnumWindows (collectProcessWindows, reinterpret_cast<LPARAM> (&search));
    return search.visible;
}

// The largest window of the process that was not there before: a menu or dialog that has just
// opened, rather than its drop shadows or a tooltip.
HWND waitForNewWindow (DWORD processId, const std::set<HWND>& before)
{
    // Generous: the suites run beside others on a busy machine.
    for (int attempt = 0; attempt < 150; ++attempt)
    {
        HWND largest = nullptr;
        long largestArea = 0;

        for (auto* window : visibleWindowsOf (processId))
        {
            RECT bounds {};
            GetWindowRect (window, &bounds);
            const long area = (long) (bounds.right - bounds.left) * (bounds.bottom - bounds.top);

            if (before.count (window) == 0 && area > largestArea)
            {
                largest = window;
                largestArea = area;
            }
        }

        if (largestArea >= 100 * 100)
            return largest;

        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }

    return nullptr;
}

void clickAt (HWND window, POINT clientPoint)
{
    ClientToScreen (window, &clientPoint);
    SetCursorPos (clientPoint.x, clientPoint.y);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    INPUT clicks[2] {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput (2, clicks, sizeof (INPUT));
}

void pressKey (WORD key)
{
    INPUT presses[2] {};
    presses[0].type = presses[1].type = INPUT_KEYBOARD;
    presses[0].ki.wVk = presses[1].ki.wVk = key;
    presses[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput (2, presses, sizeof (INPUT));
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
}

// Pixels of the header logo's red bars at the left edge of the window, below the standalone
// wrapper's title and notice bars (the first band's red label sits further right).
int redLogoPixels (const juce::Image& image)
{
    int count = 0;

    for (int y = 0; y < juce::jmin (160, image.getHeight()); ++y)
        for (int x = 0; x < juce::jmin (70, image.getWidth()); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getRed() > 150 && (int) c.getRed() - (int) c.getGreen() > 80)
                ++count;

    return count;
}

class StandaloneProgram
{
public:
    StandaloneProgram()
    {
        // The program must not go looking for updates on the network during the test.
        SetEnvironmentVariableW (L"MORLEN_NO_UPDATE_CHECK", L"1");

        STARTUPINFOW startup {};
        startup.cb = sizeof (startup);
        auto commandLine = L"\"" + windowsPath (KORVALO_STANDALONE_EXE) + L"\"";
        started = CreateProcessW (nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    }

    ~StandaloneProgram()
    {
        if (started && WaitForSingleObject (process.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess (process.hProcess, 1);

        if (started)
        {
            CloseHandle (process.hThread);
            CloseHandle (process.hProcess);
        }
    }

    HWND waitForWindow (std::chrono::milliseconds limit) const
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;

        while (std::chrono::steady_clock::now() < deadline)
        {
            WindowSearch search { process.dwProcessId };
            EnumWindows (findProcessWindow, reinterpret_cast<LPARAM> (&search));

            if (search.found != nullptr)
                return search.found;

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }

        return nullptr;
    }

    bool started = false;
    PROCESS_INFORMATION process {};
};
} // namespace

// JUCE's Windows windows paint what they have queued when the display signals a vertical refresh.
// Wine never gives that signal (nor do some remote sessions and virtual machines), so there the
// window, its menus and its dialogs paint only through the editor's fallback frames. Each must look
// on its own as it does when made to paint all of itself.
TEST (WindowsStandalone, PaintsItsWindowMenuAndDialogAsAFullRedrawWouldAndQuitsCleanly)
{
    // The program last closed far below and to the right of this screen: it comes back onto it.
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Korvalo";
        options.filenameSuffix = ".settings";
        juce::PropertiesFile settings (options);
        settings.setValue ("windowX", 5000);
        settings.setValue ("windowY", 4000);
        ASSERT_TRUE (settings.save()) << "cannot write " << settings.getFile().getFullPathName();
    }

    StandaloneProgram program;
    ASSERT_TRUE (program.started) << "cannot start " << KORVALO_STANDALONE_EXE;

    const auto window = program.waitForWindow (std::chrono::seconds (60));
    ASSERT_NE (window, nullptr) << "no window appeared";

    RECT workArea {}, bounds {};
    SystemParametersInfoW (SPI_GETWORKAREA, 0, &workArea, 0);
    GetWindowRect (window, &bounds);
    EXPECT_TRUE (bounds.left >= workArea.left && bounds.top >= workArea.top && bounds.right <= workArea.right && bounds.bottom <= workArea.bottom)
        << "window at " << bounds.left << ", " << bounds.top << " to " << bounds.right << ", " << bounds.bottom;

    // No tooltip is to come up between the captures: the pointer rests off the window.
    SetCursorPos (0, 0);

    // Long after the editor's opening reveal.
    std::this_thread::sleep_for (std::chrono::seconds (8));

    const auto main = captureShownAndRedrawn (window);
    const auto mainShown = saveSnapshot (main.shown, "standalone-window");
    saveSnapshot (main.redrawn, "standalone-window-redrawn");

    EXPECT_GE (main.shown.getWidth(), 700);
    EXPECT_GE (main.shown.getHeight(), 500);
    EXPECT_GT (redLogoPixels (main.shown), 30) << "no logo in " << mainShown.getFullPathName();
    EXPECT_GT (brightPixels (main.shown, 160), 100) << "no header text in " << mainShown.getFullPathName();
    EXPECT_LT (differingShare (main.shown, main.redrawn), 0.001) << "the window is not as redrawn: " << mainShown.getFullPathName();

    // The preset box's menu. The editor has its usual 1120 x 800 on this screen and fills the
    // window's bottom right above a 4 px border; the box lies 454 to 619 px from the editor's
    // right edge, 9 to 37 px below its top.
    RECT client {};
    GetClientRect (window, &client);
    auto before = visibleWindowsOf (program.process.dwProcessId);
    clickAt (window, { client.right - 4 - 536, client.bottom - 4 - 800 + 23 });

    if (const auto menuWindow = waitForNewWindow (program.process.dwProcessId, before))
    {
        // Up from no selection reaches the last item, "Show preset folder"; the rename and delete
        // menus are disabled without saved presets, so the next one up is "Save preset...". The
        // highlight moves after the menu's first paint, so only a repaint shows it.
        std::this_thread::sleep_for (std::chrono::seconds (1));
        pressKey (VK_UP);
        pressKey (VK_UP);
        std::this_thread::sleep_for (std::chrono::seconds (1));

        expectTextShownAsRedrawn (menuWindow, "preset-menu");

        before = visibleWindowsOf (program.process.dwProcessId);
        pressKey (VK_RETURN);

        if (const auto dialogWindow = waitForNewWindow (program.process.dwProcessId, before))
        {
            // A name typed into the dialog, after its first paint.
            std::this_thread::sleep_for (std::chrono::seconds (1));

            for (const auto key : { 'M', 'I', 'X', 'W', 'W', 'W', 'W' })
                pressKey ((WORD) key);

            std::this_thread::sleep_for (std::chrono::seconds (1));
            expectTextShownAsRedrawn (dialogWindow, "save-dialog");
            pressKey (VK_ESCAPE);
        }
        else
        {
            ADD_FAILURE() << "the save dialog did not open";
        }
    }
    else
    {
        ADD_FAILURE() << "the preset menu did not open";
    }

    // Closing the window ends the program, without a crash and with a clean exit code.
    PostMessageW (window, WM_CLOSE, 0, 0);
    ASSERT_EQ (WaitForSingleObject (program.process.hProcess, 30000), (DWORD) WAIT_OBJECT_0) << "still running";
    DWORD exitCode = 1;
    GetExitCodeProcess (program.process.hProcess, &exitCode);
    EXPECT_EQ (exitCode, 0u);
}
