// A window hears that it has the keyboard focus after the fact, and a component inside it may have
// taken the focus in between (a value box opened by the click that raised the window): the
// window's focus event leaves that focus where it is, and gives a window without one its own.
#include "KitTestSupport.h"

TEST (WindowFocus, AFocusEventLeavesTheFocusWithAComponentInsideTheWindow)
{
    // A window that takes the focus itself (an editor does, for its shortcuts).
    juce::Component window;
    window.setWantsKeyboardFocus (true);
    juce::TextEditor first, second;
    window.addAndMakeVisible (first);
    window.addAndMakeVisible (second);
    first.setBounds (0, 0, 60, 20);
    second.setBounds (0, 24, 60, 20);
    window.setBounds (20, 20, 80, 60);
    window.addToDesktop (0);
    window.setVisible (true);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    second.grabKeyboardFocus();
    ASSERT_TRUE (second.hasKeyboardFocus (false));

    peer->handleFocusGain();
    EXPECT_TRUE (second.hasKeyboardFocus (false)) << "the window's own component took the focus";

    juce::Component::unfocusAllComponents();
    peer->handleFocusGain();
    EXPECT_TRUE (window.hasKeyboardFocus (true)) << "a window without a focused component gets one";

    window.removeFromDesktop();
}
