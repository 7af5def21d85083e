// One action, one undo step, at a hand's pace: two actions 50 ms apart with the message loop running
// (so the parameter state's own timer decides when values reach the history) are two steps, and one
// UNDO takes back only the second.
#include "editor/EditorTestSupport.h"

#include "support/HostLog.h"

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
        ASSERT_EQ (value ("solo"), 1.0f);
        ASSERT_EQ (value ("mute"), 1.0f);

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
