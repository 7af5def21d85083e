// The real editor from createEditor() on the shared display, with its settings and preset folders in
// temporary places and no update request, and its frame clock held: the tests hand it every frame.
#pragma once

#include "editor/PluginEditor.h"
#include "presets/PresetTestSupport.h"
#include "processor/PluginProcessor.h"
#include "settings/TempSettingsHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace frametest
{

template <typename Condition>
bool pumpUntil (Condition condition, int limitMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    while (! condition() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return condition();
}

inline void pumpFor (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** Counts how often it is painted: a repaint of the area it sits in paints it too. */
struct PaintProbe final : public juce::Component
{
    PaintProbe() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override { ++paints; }
    int paints = 0;
};

class EditorFrameFixture : public ::testing::Test
{
protected:
    EditorFrameFixture()
        : appData ("APPDATA", presetFolderRoot.path.string()),
          noUpdateCheck ("MORLEN_NO_UPDATE_CHECK", std::string ("1"))
    {
    }

    void SetUp() override
    {
        editorHolder.reset (dynamic_cast<KorvaloAudioProcessorEditor*> (processor.createEditor()));
        ASSERT_NE (editorHolder, nullptr);
        editor = editorHolder.get();
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (pumpUntil ([this] { return editor->isShowing(); }));
        holdClock();
    }

    void TearDown() override
    {
        editorHolder.reset();
        editor = nullptr;
    }

    /** Neither the display refresh nor the fallback timer ticks by itself from here on. */
    void holdClock()
    {
        editor->frameWatchdog.stopTimer();
        editor->minFrameInterval = 1.0e12;
        editor->lastFrameTime = 0.0;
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

public:
    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.parameters.getParameter (id); }
    float plain (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }
    void setPlain (const juce::String& id, float value) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (value)); }

protected:
    /** Writes a picture of the editor beside the test binary. */
    void snapshot (const juce::String& name)
    {
        auto folder = juce::File (KORVALO_EDITOR_SNAPSHOT_DIR);
        folder.createDirectory();
        auto file = folder.getChildFile (name + ".png");
        file.deleteFile();

        if (auto stream = file.createOutputStream())
            juce::PNGImageFormat().writeImageToStream (editor->createComponentSnapshot (editor->getLocalBounds()), *stream);
    }

    korvalo::test::TempSettingsHome settingsHome;
    presets_test::TempFolder presetFolderRoot;
    presets_test::ScopedEnvironment appData, noUpdateCheck;
    KorvaloAudioProcessor processor;
    std::unique_ptr<KorvaloAudioProcessorEditor> editorHolder;
    KorvaloAudioProcessorEditor* editor = nullptr;
};

} // namespace frametest
