// The real editor from createEditor() in a window on the shared display, with its settings file and
// preset folder in temporary places and no update request leaving the machine. EditorWindow drives
// it by keys, clicks and popup-menu rows read through their accessibility handlers (as a screen
// reader would); EditorFrameFixture holds its frame clock, so that the tests hand it every frame.
#pragma once

#include "editor/PluginEditor.h"
#include "presets/PresetTestSupport.h"
#include "processor/PluginProcessor.h"
#include "settings/TempSettingsHome.h"
#include "support/GuiTestSupport.h"
#include "support/HostLog.h"
#include "support/MenuTestSupport.h"
#include "support/WindowSystemEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace editortest
{
using testsupport::findRow;
using testsupport::menuRows;
using testsupport::MenuRow;
using testsupport::openMenuWindows;
using testsupport::pumpFor;
using testsupport::pumpUntil;
using testsupport::settle;

/** Writes an image under the given file name beside the test binary. */
inline void writeSnapshot (const juce::Image& image, const juce::String& fileName)
{
    testsupport::writePng (image, juce::File (KORVALO_EDITOR_SNAPSHOT_DIR), fileName);
}

/** The summed difference of the three colour channels. */
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

/** Counts how often it is painted: a repaint of the area it sits in paints it too. */
struct PaintProbe final : public juce::Component
{
    PaintProbe() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override { ++paints; }
    int paints = 0;
};

/** A band strip's knobs and then its other controls, in strip order. */
inline std::vector<kvoui::PrecisionKnob*> stripKnobs (BandStrip& s)
{
    return { s.thresholdKnob.get(), s.ratioKnob.get(), s.kneeKnob.get(), s.attackKnob.get(),
             s.releaseKnob.get(), s.makeupKnob.get(), s.rangeKnob.get(), s.detHpfKnob.get() };
}

inline std::vector<juce::Component*> stripControls (BandStrip& s)
{
    const auto knobs = stripKnobs (s);
    std::vector<juce::Component*> controls (knobs.begin(), knobs.end());
    controls.insert (controls.end(), { s.detectSelector.get(), s.modeSelector.get(), s.onButton.get(),
                                       s.soloButton.get(), s.muteButton.get() });
    return controls;
}

const auto shortcutsItemText = juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6");

/** The real processor, with settings, presets and the update check kept out of the user's way. */
class EditorFixture : public ::testing::Test
{
protected:
    EditorFixture()
        : appData ("APPDATA", presetFolderRoot.path.string()),
          noUpdateCheck ("MORLEN_NO_UPDATE_CHECK", std::string ("1"))
    {
    }

    /** The editor as createEditor() makes it, not yet on the screen. */
    std::unique_ptr<KorvaloAudioProcessorEditor> createEditor()
    {
        std::unique_ptr<KorvaloAudioProcessorEditor> created (dynamic_cast<KorvaloAudioProcessorEditor*> (processor.createEditor()));
        EXPECT_NE (created, nullptr);
        return created;
    }

    /** Where a person looks: a window of its own near the top left of the screen. */
    static void putOnDesktop (juce::Component& window, int styleFlags = 0)
    {
        window.setTopLeftPosition (40, 40);
        window.addToDesktop (styleFlags);
        window.setVisible (true);
    }

    /** Writes a picture of a component beside the test binary. */
    static void snapshotOf (juce::Component& component, const juce::String& name)
    {
        writeSnapshot (component.createComponentSnapshot (component.getLocalBounds()), name + ".png");
    }

public:
    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.parameters.getParameter (id); }
    float plain (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }
    void setPlain (const juce::String& id, float value) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (value)); }

protected:
    korvalo::test::TempSettingsHome settingsHome;
    presets_test::TempFolder presetFolderRoot;
    presets_test::ScopedEnvironment appData, noUpdateCheck;
    KorvaloAudioProcessor processor;
};

//==============================================================================
class EditorWindow : public EditorFixture
{
protected:
    void SetUp() override { openEditor(); }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        closeEditor();
        pumpUntil ([] { return openMenuWindows().empty(); }, 5000);
        juce::ModifierKeys::currentModifiers = {};
    }

    void openEditor()
    {
        editorHolder = createEditor();
        ASSERT_NE (editorHolder, nullptr);
        editor = editorHolder.get();
        putOnDesktop (*editor);
        editor->toFront (true);
        pumpUntil ([this] { return editor->getPeer() != nullptr && editor->getPeer()->isFocused(); }, 5000);
        processor.undoManager.clearUndoHistory();
    }

    void closeEditor()
    {
        editorHolder.reset();
        editor = nullptr;
    }

    // Parameters ---------------------------------------------------------------------------------
    /** Every parameter's plain value, in the processor's parameter order. */
    static std::vector<float> allValues (KorvaloAudioProcessor& p)
    {
        std::vector<float> values;

        for (auto* parameter : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                values.push_back (ranged->convertFrom0to1 (ranged->getValue()));

        return values;
    }

    /** An undoable edit of one parameter as a knob makes it: its own transaction, written into the
        parameter tree (which the parameter state otherwise does on its timer). */
    void undoableEdit (const juce::String& id, float value)
    {
        processor.undoManager.beginNewTransaction();
        setPlain (id, value);
        processor.parameters.copyState();
    }

    /** The value a slot tree holds for a parameter. */
    static float slotValue (const juce::ValueTree& slot, const juce::String& id)
    {
        return (float) slot.getChildWithProperty ("id", id).getProperty ("value");
    }

    // Input -----------------------------------------------------------------------------------------
    /** A button press as the button itself delivers it, once the per-frame update has enabled it. The
        press comes as a posted message, whose handling (the button's action among it) is waited for. */
    void click (juce::Button& button)
    {
        pumpUntil ([&button] { return button.isEnabled(); }, 5000);
        ASSERT_TRUE (button.isEnabled()) << button.getButtonText();

        // Told before the button's onClick, within the same message; the click may delete the button.
        struct ClickWatch final : public juce::Button::Listener
        {
            explicit ClickWatch (juce::Button& b) : button (&b) { b.addListener (this); }
            ~ClickWatch() override
            {
                if (button != nullptr)
                    button->removeListener (this);
            }
            void buttonClicked (juce::Button*) override { clicked = true; }
            juce::Component::SafePointer<juce::Button> button;
            bool clicked = false;
        } watch (button);

        const auto text = button.getButtonText();
        button.triggerClick();
        ASSERT_TRUE (pumpUntil ([&watch] { return watch.clicked; }, 5000)) << text << " was not clicked";
        settle();
    }

    bool key (const juce::KeyPress& k)
    {
        juce::ModifierKeys::currentModifiers = k.getModifiers();
        const auto handled = editor->getPeer()->handleKeyPress (k);
        juce::ModifierKeys::currentModifiers = {};
        return handled;
    }

    static juce::KeyPress letter (char c, int modifiers = 0) { return juce::KeyPress (c, juce::ModifierKeys (modifiers), c); }

    /** Opens the "..." menu as its button does and returns its rows. */
    std::vector<MenuRow> openOptionsMenu()
    {
        editor->optionsButton.triggerClick();
        return testsupport::rowsOnceOpen ("options menu");
    }

    static void chooseInMenu (const juce::String& text) { testsupport::chooseInMenu (text); }

    /** Lets the frames run the opening reveal to its end, as a person waits for the window to settle. */
    void waitForReveal()
    {
        pumpUntil ([this] { return editor->entrance.state == EntranceAnimation::idle; }, 10000);
        EXPECT_EQ (editor->entrance.state, EntranceAnimation::idle) << "the reveal did not finish";
    }

    /** Writes a picture of a component (the editor by default) beside the test binary. */
    void snapshot (const juce::String& name, juce::Component* component = nullptr)
    {
        snapshotOf (component != nullptr ? *component : *editor, name);
    }

    /** A left click through the window, where a person would click. */
    void clickAt (juce::Point<float> at)
    {
        auto& peer = *editor->getPeer();
        const auto send = [&peer, at, this] (juce::ModifierKeys mods)
        {
            juce::ModifierKeys::currentModifiers = mods;
            mouseTime += 40;
            peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, mouseTime);
        };
        send ({});
        send (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        send ({});
        mouseTime += 1000;
        pumpFor (30);
    }

    juce::int64 mouseTime = 100000;
    std::unique_ptr<KorvaloAudioProcessorEditor> editorHolder;
    KorvaloAudioProcessorEditor* editor = nullptr;
};

//==============================================================================
class EditorFrameFixture : public EditorFixture
{
protected:
    void SetUp() override
    {
        editorHolder = createEditor();
        ASSERT_NE (editorHolder, nullptr);
        editor = editorHolder.get();
        putOnDesktop (*editor);
        ASSERT_TRUE (pumpUntil ([this] { return editor->isShowing(); }));
        // The window's first exposure would otherwise repaint all of it at some later frame.
        testsupport::deliverWindowSystemEvents (*editor);
        holdClock();
    }

    void TearDown() override
    {
        editorHolder.reset();
        editor = nullptr;
    }

    // The time the editor's check for stalled audio reads, in seconds.
    double audioSeconds = 0.0;

    // The time the fallback frame clock reads, in seconds.
    double watchdogSeconds = 0.0;

    /** Neither the display refresh nor the fallback timer ticks by itself from here on. */
    void holdClock()
    {
        editor->frameWatchdog.stopTimer();
        // On a busy machine the window's set-up outlasts the timer's first interval, and that call
        // armed the watchdog at the real clock's time, far past any time a test hands it: it would
        // never see a stall. It starts again idle, on the test's time.
        editor->frameWatchdog.clock = [this] { return watchdogSeconds; };
        editor->frameWatchdog.armedSince = -1.0;
        editor->frameWatchdog.lastTick = -1.0;
        editor->minFrameInterval = 1.0e12;
        editor->lastFrameTime = 0.0;
        // Frames take no time either: the audio never counts as stalled unless a test moves this.
        editor->audioActivity.clock = [this] { return audioSeconds; };
    }

    void frames (int count, float dtMs = 16.0f)
    {
        for (int i = 0; i < count; ++i)
            editor->onFrame (dtMs);
    }

    /** Frames until the reveal, the colour change and both background cross-fades have ended. */
    void finishAnimations()
    {
        for (int i = 0; i < 100; ++i)
        {
            if (editor->entrance.state == EntranceAnimation::idle && ! editor->accentTransition.isRunning()
                && ! editor->backdrop.isFading() && editor->display.backgroundFade >= 1.0f)
                return;

            editor->onFrame (50.0f);
        }

        FAIL() << "the animations did not end";
    }

    /** Paints whatever the frames asked to repaint. The message loop may run: with the clock held it
        delivers no frame, only the window's paints (which wait for the previous blit to complete). */
    void paintPending()
    {
        pumpFor (40);

        if (auto* peer = editor->getPeer())
            peer->performAnyPendingRepaintsNow();

        pumpFor (20);
    }

    /** Writes a picture of the editor beside the test binary. */
    void snapshot (const juce::String& name) { snapshotOf (*editor, name); }

    std::unique_ptr<KorvaloAudioProcessorEditor> editorHolder;
    KorvaloAudioProcessorEditor* editor = nullptr;
};

} // namespace editortest
