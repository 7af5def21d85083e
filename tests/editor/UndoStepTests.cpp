// One action, one undo step, at a hand's pace: two actions 50 ms apart with the message loop running
// (so the parameter state's own timer decides when values reach the history) are two steps, and one
// UNDO takes back only the second.
#include "editor/EditorTestSupport.h"
#include "editor/UndoSteps.h"

#include "support/HostLog.h"
#include "ui_kit/ui/ParameterValueEntry.h"

#include <thread>

using namespace editortest;

namespace
{
constexpr int handPauseMs = 50;

struct Action
{
    const char* name;
    std::function<void (KorvaloAudioProcessorEditor&)> perform;
};
} // namespace

class UndoStepTest : public EditorWindow
{
protected:
    void SetUp() override
    {
        EditorWindow::SetUp();
        waitForReveal();
        editor->selectBand (band);
        pumpFor (handPauseMs);
        processor.undoManager.clearUndoHistory();
        // Quiet long enough that the parameter state's timer has slowed to its idle pace.
        pumpFor (600);
    }

    juce::Point<float> chipOnScreen (bool isMute)
    {
        return editor->display.chipBounds (band, isMute).getCentre() + editor->display.getPosition().toFloat();
    }

    float value (const char* name) { return plain (bandParamId (band, name)); }

    static constexpr int band = 2;
};

TEST_F (UndoStepTest, SoloThenMuteFiftyMillisecondsApartAreTwoStepsWhicheverWayTheyAreMade)
{
    auto& strip = editor->bandStrips[band];
    const std::vector<std::pair<Action, Action>> cases {
        { { "S chip", [this] (auto&) { clickAt (chipOnScreen (false)); } },
          { "M chip", [this] (auto&) { clickAt (chipOnScreen (true)); } } },
        { { "S key", [this] (auto&) { key (letter ('s')); } }, { "M key", [this] (auto&) { key (letter ('m')); } } },
        { { "SOLO button", [&strip] (auto&) { strip.soloButton->triggerClick(); } },
          { "MUTE button", [&strip] (auto&) { strip.muteButton->triggerClick(); } } },
        { { "S chip", [this] (auto&) { clickAt (chipOnScreen (false)); } },
          { "MUTE button", [&strip] (auto&) { strip.muteButton->triggerClick(); } } },
    };

    for (const auto& [first, second] : cases)
    {
        SCOPED_TRACE (juce::String (first.name) + " then " + second.name);
        setPlain (bandParamId (band, "solo"), 0.0f);
        setPlain (bandParamId (band, "mute"), 0.0f);
        pumpFor (600);
        processor.undoManager.clearUndoHistory();
        pumpFor (600);

        first.perform (*editor);
        pumpFor (handPauseMs);
        second.perform (*editor);
        pumpFor (handPauseMs);
        // A button's press arrives as a posted message: waited for.
        ASSERT_TRUE (pumpUntil ([&] { return value ("solo") == 1.0f && value ("mute") == 1.0f; }, 5000))
            << value ("solo") << " " << value ("mute");

        // The UNDO button, right away: it takes back the mute and leaves the solo.
        click (editor->undoButton);
        EXPECT_EQ (value ("mute"), 0.0f);
        EXPECT_EQ (value ("solo"), 1.0f);

        click (editor->undoButton);
        EXPECT_EQ (value ("solo"), 0.0f);

        click (editor->redoButton);
        EXPECT_EQ (value ("solo"), 1.0f);
        EXPECT_EQ (value ("mute"), 0.0f);
    }
}

TEST_F (UndoStepTest, TwoSoloClicksAreTwoNamedStepsAndAKnobDragIsItsOwnStep)
{
    clickAt (chipOnScreen (false));
    pumpFor (handPauseMs);
    clickAt (chipOnScreen (false));
    pumpFor (handPauseMs);

    // What the history holds once the parameter state's timer has caught up.
    pumpFor (600);
    EXPECT_EQ (processor.undoManager.getUndoDescriptions(), juce::StringArray ({ "Solo", "Solo" }));

    // A ratio drag on the shown strip, then at once a mute: UNDO takes back only the mute.
    auto* knob = editor->bandStrips[band].ratioKnob.get();
    ASSERT_NE (knob, nullptr);
    const auto ratioBefore = value ("ratio");
    const auto centre = knob->slider.getScreenBounds().getCentre().toFloat() - editor->getScreenPosition().toFloat();
    auto& peer = *editor->getPeer();
    auto send = [&peer, this] (juce::Point<float> at, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        mouseTime += 16;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, mouseTime);
    };
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    send (centre, {});
    send (centre, left);

    for (int i = 1; i <= 6; ++i)
        send (centre.translated (0.0f, -6.0f * (float) i), left);

    send (centre.translated (0.0f, -36.0f), {});
    mouseTime += 1000;
    ASSERT_NE (value ("ratio"), ratioBefore);
    const auto ratioAfter = value ("ratio");

    pumpFor (handPauseMs);
    clickAt (chipOnScreen (true));
    pumpFor (handPauseMs);

    click (editor->undoButton);
    EXPECT_EQ (value ("mute"), 0.0f);
    EXPECT_EQ (value ("ratio"), ratioAfter);

    click (editor->undoButton);
    EXPECT_EQ (value ("ratio"), ratioBefore);
}

// A program or a user preset, picked in the box or chosen by the host on a thread of its own, is one
// step of its own between the user's edits: one UNDO gives back exactly the values from before it and
// the box names what it named before (never the undone one); the next UNDO takes back the edit before
// it; REDO reapplies both exactly and names the load again.
TEST_F (UndoStepTest, AProgramOrAUserPresetIsOneStepAndUndoNamesWhatTheBoxNamedBefore)
{
    auto& box = editor->presetBox;

    // A user preset far from every program.
    setPlain ("mix", 0.4f);
    setPlain ("harmOs", 2.0f);
    setPlain ("band4_ratio", 12.0f);
    ASSERT_TRUE (editor->presetManager.savePreset ("Warm Bus", false).wasOk());

    const auto pick = [this] (const juce::String& name)
    {
        return [this, name]
        {
            editor->presetBox.showPopup();
            ASSERT_TRUE (pumpUntil ([] { return ! openMenuWindows().empty(); })) << name;
            chooseInMenu (name);
        };
    };
    const auto fromHost = [this] (int index)
    {
        return [this, index] { std::thread ([this, index] { processor.setCurrentProgram (index); }).join(); };
    };
    const auto boxShows = [&box] (const juce::String& name) { return pumpUntil ([&] { return box.getText() == name; }, 10000); };

    // As a person sees it once saved. Picked before a frame has shown it, the program that the box
    // still shows would be no change to the box, and the frame would then name the preset after all.
    ASSERT_TRUE (boxShows ("Warm Bus")) << box.getText();

    struct Case
    {
        const char* what;
        std::function<void()> start, load;
        juce::String startName, loadName;
    };

    const Case cases[] = {
        { "Pumpy Multi from the box, after Default", pick ("Default"), pick ("Pumpy Multi"), "Default", "Pumpy Multi" },
        { "a user preset from the box, after Pumpy Multi", pick ("Pumpy Multi"), pick ("Warm Bus"), "Pumpy Multi", "Warm Bus" },
        { "Default from the box, after a user preset", pick ("Warm Bus"), pick ("Default"), "Warm Bus", "Default" },
        { "Vocal De-Ess from a host thread, after a user preset", pick ("Warm Bus"), fromHost (1), "Warm Bus", "Vocal De-Ess" },
        { "Pumpy Multi from a host thread, after Default", pick ("Default"), fromHost (5), "Default", "Pumpy Multi" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.start();
        ASSERT_TRUE (boxShows (c.startName)) << box.getText();
        pumpFor (handPauseMs);
        processor.undoManager.clearUndoHistory();
        const auto started = allValues (processor);

        // -30 typed into band 1's threshold box.
        atrium5::ui::setValueAsOneGesture (param ("band1_thresh"), &processor.undoManager, -30.0f);
        pumpFor (handPauseMs);
        const auto edited = allValues (processor);

        c.load();
        ASSERT_TRUE (boxShows (c.loadName)) << box.getText();
        pumpFor (handPauseMs);
        const auto loaded = allValues (processor);
        ASSERT_NE (loaded, edited);

        click (editor->undoButton);
        EXPECT_EQ (allValues (processor), edited) << "the load alone is undone";
        EXPECT_TRUE (boxShows (c.startName)) << box.getText();

        click (editor->undoButton);
        EXPECT_EQ (allValues (processor), started) << "then the edit before it";
        EXPECT_FALSE (processor.undoManager.canUndo());
        pumpFor (handPauseMs);
        EXPECT_EQ (box.getText(), c.startName);

        click (editor->redoButton);
        EXPECT_EQ (allValues (processor), edited);
        click (editor->redoButton);
        EXPECT_EQ (allValues (processor), loaded) << "REDO reapplies the load exactly";
        EXPECT_TRUE (boxShows (c.loadName)) << box.getText();
        EXPECT_FALSE (processor.undoManager.canRedo());
    }
}

// The editor's flusher comes and goes with the editor while the audio thread sends host automation
// through the processor's listeners, which JUCE calls outside its lock: ThreadSanitizer reported the
// flusher's constructor against such a call to the flusher before it at the same address. While it
// lives, a gesture ended on the message thread closes the step with the values in it.
TEST (GestureFlusher, ComesAndGoesWhileAutomationPlaysAndClosesEachStepWhileItLives)
{
    KorvaloAudioProcessor processor;
    std::atomic<bool> playing { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        for (int block = 0; playing.load(); ++block)
        {
            for (auto* parameter : processor.getParameters())
            {
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost ((float) ((block + parameter->getParameterIndex()) % 10) / 10.0f);
                parameter->endChangeGesture();
            }

            ++blocks;
        }
    });

    for (int i = 0; i < 300 || blocks.load() < 10; ++i)
        undosteps::GestureFlusher flusher (processor);

    playing = false;
    audio.join();

    auto& history = processor.undoManager;
    auto* mix = processor.parameters.getParameter ("mix");
    history.clearUndoHistory();

    {
        undosteps::GestureFlusher flusher (processor);
        history.beginNewTransaction ("Edit");
        mix->beginChangeGesture();
        mix->setValueNotifyingHost (0.9f);
        mix->endChangeGesture();
        EXPECT_TRUE (history.canUndo()) << "the value is in the step";
        EXPECT_EQ (history.getNumActionsInCurrentTransaction(), 0) << "and the step is closed";
    }

    history.clearUndoHistory();
    history.beginNewTransaction ("Edit");
    mix->beginChangeGesture();
    mix->setValueNotifyingHost (0.2f);
    mix->endChangeGesture();
    EXPECT_FALSE (history.canUndo()) << "a flusher gone listens no more";
}
