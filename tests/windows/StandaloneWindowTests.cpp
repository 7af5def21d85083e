// The standalone Korvalo.exe as a user starts it: it opens its window with the editor's header
// drawn, and closes cleanly when the window is closed.
#include "support/Wine.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <windows.h>

#include <chrono>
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

// The window's client area as the screen shows it.
juce::Image captureClientArea (HWND window)
{
    RECT client {};
    GetClientRect (window, &client);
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
    const auto windowDC = GetDC (window);
    const auto memoryDC = CreateCompatibleDC (windowDC);
    const auto bitmap = CreateDIBSection (windowDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const auto previous = SelectObject (memoryDC, bitmap);

    if (bits != nullptr && BitBlt (memoryDC, 0, 0, width, height, windowDC, 0, 0, SRCCOPY))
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
    ReleaseDC (window, windowDC);
    return image;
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

// Bright text of the header (the title and the buttons' labels) across its width.
int brightPixelsInTopRows (const juce::Image& image)
{
    int count = 0;

    for (int y = 0; y < juce::jmin (160, image.getHeight()); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.7f)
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

TEST (WindowsStandalone, ShowsItsWindowWithTheHeaderAndQuitsCleanly)
{
    StandaloneProgram program;
    ASSERT_TRUE (program.started) << "cannot start " << KORVALO_STANDALONE_EXE;

    const auto window = program.waitForWindow (std::chrono::seconds (60));
    ASSERT_NE (window, nullptr) << "no window appeared";

    // Long enough for the editor's opening reveal, which its fallback frame timer drives.
    std::this_thread::sleep_for (std::chrono::seconds (4));

    // JUCE's Windows window paints its changes when the display signals a vertical refresh. Wine
    // stubs that signal (DXGI's WaitForVBlank), so under Wine the window keeps its first frame until
    // it is exposed again; asking for a full repaint shows what the program has drawn since. On
    // Windows this changes nothing.
    RedrawWindow (window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    std::this_thread::sleep_for (std::chrono::milliseconds (500));

    const auto image = captureClientArea (window);
    const auto snapshots = juce::File (juce::String (KORVALO_WINDOWS_SNAPSHOT_DIR).replaceCharacter ('/', '\\'));
    snapshots.createDirectory();
    const auto snapshot = snapshots.getChildFile ("standalone-window.png");
    snapshot.deleteFile();
    {
        juce::FileOutputStream stream (snapshot);
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    EXPECT_GE (image.getWidth(), 700);
    EXPECT_GE (image.getHeight(), 500);
    EXPECT_GT (redLogoPixels (image), 30) << "no logo in " << snapshot.getFullPathName();
    EXPECT_GT (brightPixelsInTopRows (image), 100) << "no header text in " << snapshot.getFullPathName();

    // Closing the window ends the program, without a crash and with a clean exit code.
    PostMessageW (window, WM_CLOSE, 0, 0);
    ASSERT_EQ (WaitForSingleObject (program.process.hProcess, 30000), (DWORD) WAIT_OBJECT_0) << "still running";
    DWORD exitCode = 1;
    GetExitCodeProcess (program.process.hProcess, &exitCode);
    EXPECT_EQ (exitCode, 0u);
}
