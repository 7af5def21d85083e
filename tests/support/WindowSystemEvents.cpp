// JUCE reads its X connection only when the connection's socket has bytes to read, but any round
// trip to the server (a sync, a query of the pointer) also reads the events waiting on the socket
// into Xlib's own queue. Those then wait unhandled until something else arrives, tens or hundreds
// of milliseconds later: a window's first Expose, for one, may repaint it in the middle of a test.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "WindowSystemEvents.h"

#include "GuiTestSupport.h"

namespace testsupport
{
void deliverWindowSystemEvents (juce::Component& window)
{
    auto* peer = window.getPeer();

    if (peer == nullptr)
        return;

    auto& x = *juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto windowId = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    const auto queued = [&]
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        return x.xEventsQueued (display, QueuedAlready);
    };

    XClientMessageEvent wake {};
    wake.type = ClientMessage;
    wake.window = windowId;
    wake.format = 32;

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        wake.message_type = x.xInternAtom (display, "KORVALO_TEST_WAKE", False);
        x.xSync (display, False);
    }

    // An event the window sends itself comes back through the socket and wakes the reader, which
    // then handles the whole queue. A later round trip can take the wake-up into the queue as well,
    // so it is sent again until the queue is empty.
    for (int attempt = 0; attempt < 50 && queued() > 0; ++attempt)
    {
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            x.xSendEvent (display, windowId, False, NoEventMask, (XEvent*) &wake);
            x.xFlush (display);
        }

        pumpUntil ([&] { return queued() == 0; }, 20);
    }
}
} // namespace testsupport
