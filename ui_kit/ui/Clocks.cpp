// The clocks the kit's timers read, as replaceable functions so that tests can drive time.
#include "ui_kit/ui/Clocks.h"

#include "untrusted/WindowsApi.h"

#if JUCE_WINDOWS
 #include <mmsystem.h>
#endif

namespace atrium5::ui
{

#if JUCE_WINDOWS
juce::uint32 systemMilliseconds() { return static_cast<juce::uint32> (timeGetTime()); }

double frameClockSeconds()
{
    // The counter's rate is fixed at boot, so it is read once.
    static const auto ticksPerSecond = []
    {
        LARGE_INTEGER frequency {};
        QueryPerformanceFrequency (&frequency);
        return static_cast<double> (frequency.QuadPart);
    }();

    LARGE_INTEGER now {};
    QueryPerformanceCounter (&now);
    return static_cast<double> (now.QuadPart) / ticksPerSecond;
}
#else
juce::uint32 systemMilliseconds() { return juce::Time::getMillisecondCounter(); }

double frameClockSeconds() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }
#endif

} // namespace atrium5::ui
