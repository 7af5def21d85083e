// What the knob tests share: a desktop window to hold a control, real mouse input sent through the
// window's peer (so hover, held buttons, focus and double-clicks are JUCE's own), and images.
#pragma once

#include "KitTestSupport.h"

namespace knobtest
{

/** A top-level window holding one control, so that it can hover, be pressed and take focus. */
struct DesktopWindow : juce::Component
{
    explicit DesktopWindow (juce::Component& child, juce::Rectangle<int> bounds = { 40, 40, 420, 260 })
    {
        setWantsKeyboardFocus (false);
        addAndMakeVisible (child);
        setBounds (bounds);
        addToDesktop (0);
        setVisible (true);
        toFront (false); // tests run side by side on one display: take keyboard focus only when asked

        // Hit tests ask the X server where the window is: wait until it has been mapped there.
        kittest::pumpUntil ([this]
        {
            auto* peer = getPeer();
            return peer != nullptr && peer->contains (getLocalBounds().getCentre(), true);
        });
    }

    ~DesktopWindow() override
    {
        // Leave the shared mouse source pointing at nothing of ours.
        removeFromDesktop();
    }

    /** Keyboard focus on a window needs the X server's answer; wait for it. */
    static bool focus (juce::Component& c)
    {
        return kittest::pumpUntil ([&c]
        {
            c.grabKeyboardFocus();
            return c.hasKeyboardFocus (true);
        });
    }
};

/** Drives the main mouse through a window's peer, with a clock of its own. Positions are in the
    target component's coordinates. Keyboard modifiers come from JUCE's current modifiers. */
struct Mouse
{
    juce::int64 timeMs = 10000;

    void send (juce::Component& target, juce::Point<float> position, juce::ModifierKeys buttons)
    {
        auto* peer = target.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto inPeer = peer->getComponent().getLocalPoint (&target, position);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                timeMs);
    }

    void move (juce::Component& target, juce::Point<float> position) { send (target, position, {}); }

    void press (juce::Component& target, juce::Point<float> position,
                juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        timeMs += 1000; // far from the last click: no double-click by accident
        send (target, position, buttons);
    }

    void drag (juce::Component& target, juce::Point<float> position,
               juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        timeMs += 16;
        send (target, position, buttons);
    }

    void release (juce::Component& target, juce::Point<float> position)
    {
        timeMs += 16;
        send (target, position, {});
    }

    /** Two presses close together in time: JUCE counts the second as a double-click. */
    void doubleClick (juce::Component& target, juce::Point<float> position)
    {
        press (target, position);
        release (target, position);
        timeMs += 60;
        send (target, position, juce::ModifierKeys::leftButtonModifier);
        release (target, position);
    }

    /** Moves the pointer off every window of the test. */
    void leave (juce::Component& target) { move (target, { -500.0f, -500.0f }); }
};

/** Runs the keyboard modifiers that mouse events report as held for its lifetime. */
struct HeldKeys
{
    explicit HeldKeys (int flags) { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags); }
    ~HeldKeys() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }
};

using kittest::channelDistance;
using kittest::render;
using kittest::savePng;

inline int brightness (juce::Colour c) { return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()); }

} // namespace knobtest
