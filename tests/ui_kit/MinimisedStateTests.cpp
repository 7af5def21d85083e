// A window is minimised when the window manager says so in the window's WM_STATE property: what the
// window answers, and so whether its components are showing, follows each change the window
// manager makes, however often it is asked in between.
#include "KitTestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

TEST (MinimisedState, FollowsTheWindowManagersStateOfTheWindow)
{
    juce::Component window;
    window.setBounds (20, 20, 64, 48);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto wmState = XInternAtom (display, "WM_STATE", False);
    const auto windowId = (Window) (juce::pointer_sized_uint) window.getWindowHandle();

    // As a window manager sets it: the state, then the icon window (none).
    const auto setState = [&] (long state)
    {
        long data[2] { state, 0 };
        XChangeProperty (display, windowId, wmState, wmState, 32, PropModeReplace, (unsigned char*) data, 2);
        XSync (display, False);
    };

    setState (NormalState);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return window.isShowing(); }));

    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (peer->isMinimised()) << "asked again and again while nothing changes";

    setState (IconicState);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return peer->isMinimised(); })) << "minimised";
    EXPECT_FALSE (window.isShowing());

    setState (NormalState);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return ! peer->isMinimised(); })) << "restored";
    EXPECT_TRUE (window.isShowing());

    XDeleteProperty (display, windowId, wmState);
    XSync (display, False);
    testsupport::pumpFor (50);
    EXPECT_FALSE (peer->isMinimised()) << "withdrawn: no state is not minimised";

    XCloseDisplay (display);
    window.removeFromDesktop();
}
