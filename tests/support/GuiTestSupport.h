// Running the message loop while a window settles, and pictures of it written beside a test binary.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport
{

/** Lets the message loop run (timers, posted messages) until a condition holds or a limit passes. */
template <typename Condition>
bool pumpUntil (Condition condition, int limitMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    while (! condition() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return condition();
}

inline void pumpFor (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** Delivers what is already posted (focus changes, text-box commands), as the time between two
    actions of a hand would. */
inline void settle() { pumpFor (30); }

/** The alert windows on the desktop, shown or being closed. */
inline int countAlertWindows()
{
    int count = 0;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)) != nullptr)
            ++count;

    return count;
}

/** The topmost alert window that is modal now (a dialog on top), or null. */
inline juce::AlertWindow* openAlert()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (alert->isCurrentlyModal (false))
                return alert;

    return nullptr;
}

/** Writes an image as a PNG file of the given name into a folder, which is made if missing. */
inline void writePng (const juce::Image& image, const juce::File& folder, const juce::String& fileName)
{
    folder.createDirectory();
    auto file = folder.getChildFile (fileName);
    file.deleteFile();

    if (auto stream = file.createOutputStream())
        juce::PNGImageFormat().writeImageToStream (image, *stream);
}

/** How many pixels of two pictures of one size differ at all. */
inline int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return n;
}

} // namespace testsupport
