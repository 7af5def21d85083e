// The spectrum display in a real window at the editor's 1120 x 800 layout (display 1120 x 572, plot
// margins 52 / 52 / 166), driven through the window's peer as a person's mouse and keys would be.
#pragma once

#include "editor/SpectrumCrossoverDisplay.h"
#include "processor/PluginProcessor.h"
#include "support/GuiTestSupport.h"
#include "support/HostLog.h"

#include <gtest/gtest.h>

#include <cmath>

namespace displaytest
{

using testsupport::HostLog;

class DisplayWindow : public ::testing::Test
{
protected:
    static constexpr int displayWidth = 1120;
    static constexpr int displayHeight = 572;

    DisplayWindow()
    {
        display = std::make_unique<SpectrumCrossoverDisplay> (processor);
        display->plotMarginLeft = 52;
        display->plotMarginRight = 52;
        display->plotMarginBottom = 166;
        window.addAndMakeVisible (*display);
        window.setBounds (40, 40, displayWidth, displayHeight);
        display->setBounds (0, 0, displayWidth, displayHeight);
        window.addToDesktop (0);
        window.setVisible (true);

        // Focus settles first, so that the message loop pumped later brings no focus change of its own.
        window.toFront (true);
        testsupport::pumpUntil ([this] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); }, 2000);
        processor.undoManager.clearUndoHistory();
    }

    ~DisplayWindow() override
    {
        juce::ModifierKeys::currentModifiers = {};
        display.reset();
        window.removeFromDesktop();
    }

    // Plain values and the undo history ------------------------------------------------------
    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.parameters.getParameter (id); }
    float plain (const juce::String& id)
    {
        auto& p = param (id);
        return p.convertFrom0to1 (p.getValue());
    }
    void setPlain (const juce::String& id, float value) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (value)); }
    float xover (int k) { return plain (xoverParamId (k)); }
    float thresh (int band) { return plain (bandParamId (band, "thresh")); }

    /** The parameter state writes changes into its tree (and so into the undo history) on a timer. */
    juce::StringArray undoSteps()
    {
        processor.parameters.copyState();
        return processor.undoManager.getUndoDescriptions();
    }

    // Input through the window's peer ----------------------------------------------------------
    juce::ComponentPeer& peer() { return *window.getPeer(); }

    void send (juce::Point<float> at, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        time += 30;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    void move (juce::Point<float> at, juce::ModifierKeys keys = {}) { send (at, keys); }
    void press (juce::Point<float> at, juce::ModifierKeys keys = {})
    {
        move (at, keys);
        send (at, keys.withFlags (juce::ModifierKeys::leftButtonModifier));
    }
    void dragTo (juce::Point<float> at, juce::ModifierKeys keys = {}) { send (at, keys.withFlags (juce::ModifierKeys::leftButtonModifier)); }
    void release (juce::Point<float> at, juce::ModifierKeys keys = {}) { send (at, keys); }

    void click (juce::Point<float> at, juce::ModifierKeys keys = {})
    {
        press (at, keys);
        release (at, keys);
        time += 1000; // the next click is not a double-click
    }

    void doubleClick (juce::Point<float> at)
    {
        time += 1000;
        press (at);
        release (at);
        press (at);
        release (at);
        time += 1000;
    }

    void rightClick (juce::Point<float> at)
    {
        move (at);
        send (at, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
        send (at, {});
        time += 1000;
    }

    void wheel (juce::Point<float> at, float deltaY, juce::ModifierKeys keys = {})
    {
        move (at, keys);
        time += 30;
        lastWheelTime = time;
        sendWheel (at, deltaY, keys);
    }

    /** The same wheel event once more, with the time stamp of the last one. */
    void repeatWheel (juce::Point<float> at, float deltaY)
    {
        time = lastWheelTime;
        sendWheel (at, deltaY, {});
    }

    void sendWheel (juce::Point<float> at, float deltaY, juce::ModifierKeys keys)
    {
        juce::ModifierKeys::currentModifiers = keys;
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, time, details);
    }

    bool key (const juce::KeyPress& k)
    {
        juce::ModifierKeys::currentModifiers = k.getModifiers();
        return peer().handleKeyPress (k);
    }

    // Geometry as a person measures it on the screen: 20 Hz..20 kHz over 1016 px from x 52,
    // +6..-60 dB over the 388 px plot height.
    static constexpr double plotX = 52.0, plotW = 1016.0, plotH = 388.0;
    static double xOfHz (double hz) { return plotX + plotW * std::log (hz / 20.0) / std::log (1000.0); }
    static double hzOfX (double x) { return 20.0 * std::pow (1000.0, (x - plotX) / plotW); }
    static double yOfDb (double db) { return plotH - (db + 60.0) / 66.0 * plotH; }
    static double dbOfY (double y) { return (plotH - y) / plotH * 66.0 - 60.0; }

    juce::Point<float> crossoverPoint (int k, float y = 200.0f) { return { (float) xOfHz (xover (k)), y }; }
    double bandCentreX (int band)
    {
        const auto lo = band == 0 ? 20.0 : (double) xover (band - 1);
        const auto hi = band == 5 ? 20000.0 : (double) xover (band);
        return (xOfHz (lo) + xOfHz (hi)) * 0.5;
    }
    juce::Point<float> thresholdPoint (int band, float dy = 0.0f)
    {
        return { (float) bandCentreX (band) + 20.0f, (float) yOfDb (thresh (band)) + dy };
    }

    KorvaloAudioProcessor processor;
    juce::Component window;
    std::unique_ptr<SpectrumCrossoverDisplay> display;
    juce::int64 time = 100000;
    juce::int64 lastWheelTime = 0;
};

} // namespace displaytest
