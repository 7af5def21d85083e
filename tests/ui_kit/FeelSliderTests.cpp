// The kit's slider on a real parameter attachment: reset click, fine drag, snapping, wheel and
// arrow-key runs as one gesture, and what it draws.
#include "KitTestSupport.h"

#include "ui_kit/glass/GlassLookAndFeel.h"
#include "ui_kit/ui/FeelSlider.h"

#include <cstring>

using atrium5::ui::FeelSlider;
using kittest::leftButton;
using kittest::mouseEvent;
using kittest::notch;

namespace
{
class FeelSliderTest : public ::testing::Test
{
protected:
    FeelSliderTest()
    {
        // A horizontal slider 240 px wide with no text box, so the whole width is the slider,
        // which the pixel arithmetic in the snapshot test relies on.
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setBounds (0, 0, 240, 40);
        // The slider reads time from the test's manual clock, so an idle timeout can only pass
        // when a test moves clock.now.
        slider.setClock (clock.function());
        // The reset-click and double-click tests both expect this 0.5.
        slider.setDoubleClickReturnValue (true, 0.5);
        // Counts starts as the slider itself reports them, apart from the begins the parameter's
        // counter sees.
        slider.onGestureStart = [this] { ++gestureStarts; };
    }

    // The reset-click test sets this override; clearing it after each test keeps it from reaching
    // later tests.
    ~FeelSliderTest() override { atrium5::ui::detail::overrideProToolsHost (std::nullopt); }

    // One notch at the slider's middle, stamped with timeMs; two calls with the same time move the
    // value once, as a test below expects.
    void wheelAt (juce::int64 timeMs, float delta = 0.42f)
    {
        slider.mouseWheelMove (mouseEvent (slider, { 100, 20 }, {}, timeMs), notch (delta));
        processor.flushToTree();
    }

    void idleFor (juce::uint32 ms)
    {
        clock.now += ms;
        // Runs the slider's timer callback at once instead of waiting for a message loop, so the
        // idle check sees exactly the time the test advanced.
        static_cast<juce::Timer&> (slider).timerCallback();
    }

    kittest::TestProcessor processor;
    kittest::GestureCounter counter { processor };
    kittest::ManualClock clock;
    juce::RangedAudioParameter& mix = processor.param ("mix");
    FeelSlider slider;
    // Built after both the parameter and the slider, and destroyed before them; with the undo
    // manager, each gesture becomes one undoable step.
    juce::SliderParameterAttachment attachment { mix, slider, &processor.undoManager };
    int gestureStarts = 0;
};
}

// Starting from 0.3, each notch adds 0.05: five give 0.55, in one begin and five changes, and the
// end comes only after 400 ms with no notch.
TEST_F (FeelSliderTest, FiveNotchesAreOneDragNotificationEndingWhenIdle)
{
    for (int i = 0; i < 5; ++i)
    {
        wheelAt (1000 + 200 * i);
        // Each notch comes 200 ms after the last, well inside the idle time, so the run stays
        // open.
        clock.now += 200;
    }

    EXPECT_NEAR (processor.plain ("mix"), 0.55f, 1e-5f);
    EXPECT_EQ (counter.beginsOf (mix), 1);
    EXPECT_EQ (counter.changesOf (mix), 5);
    EXPECT_EQ (gestureStarts, 1);

    idleFor (199); // 399 ms after the fifth notch
    EXPECT_TRUE (slider.isStepRunOpen());
    EXPECT_EQ (counter.endsOf (mix), 0);

    // The 400th idle millisecond closes the run and sends its single end.
    idleFor (1);
    EXPECT_FALSE (slider.isStepRunOpen());
    EXPECT_EQ (counter.endsOf (mix), 1);

    // One undo restores 0.3 and leaves nothing more, so the five notches were one step.
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_NEAR (processor.plain ("mix"), 0.3f, 1e-5f);
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (FeelSliderTest, APressEndsAHeldRunAtOnce)
{
    wheelAt (1000);
    wheelAt (1100);
    EXPECT_TRUE (slider.isStepRunOpen());

    // The left press ends the held run first and then opens a drag of its own.
    slider.mouseDown (mouseEvent (slider, { 120, 20 }, leftButton));
    EXPECT_FALSE (slider.isStepRunOpen());
    EXPECT_EQ (counter.endsOf (mix), 1);
    EXPECT_EQ (counter.beginsOf (mix), 2); // the press is a drag of its own

    slider.mouseUp (mouseEvent (slider, { 120, 20 }, {}));
    EXPECT_EQ (counter.endsOf (mix), 2);
}

TEST_F (FeelSliderTest, ARightPressEndsTheRunAndBehavesAsJuceDoes)
{
    // With the popup menu off, the right press goes on to JUCE's own slider handling; the run must
    // still close first.
    slider.setPopupMenuEnabled (false);
    wheelAt (1000);
    slider.mouseDown (mouseEvent (slider, { 120, 20 }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (slider.isStepRunOpen());
    EXPECT_EQ (counter.endsOf (mix), 1);
    slider.mouseUp (mouseEvent (slider, { 120, 20 }, {}));
}

TEST_F (FeelSliderTest, AWheelEventDeliveredTwiceMovesTheValueOnce)
{
    wheelAt (1000);
    // The same time as the previous call: the repeat is dropped, leaving 0.35 rather than 0.40.
    wheelAt (1000);
    EXPECT_NEAR (processor.plain ("mix"), 0.35f, 1e-5f);
    // Closes the run so that the test does not end with a gesture open.
    slider.endStepGesture();
}

TEST_F (FeelSliderTest, GarbageWheelDeltasDoNothing)
{
    // Neither a NaN delta nor a huge one may move the value from 0.3 or open a run.
    wheelAt (1000, std::numeric_limits<float>::quiet_NaN());
    wheelAt (1010, 1.0e30f);
    EXPECT_FALSE (slider.isStepRunOpen());
    EXPECT_EQ (counter.beginsOf (mix), 0);
    EXPECT_NEAR (processor.plain ("mix"), 0.3f, 1e-6f);
}

TEST_F (FeelSliderTest, ResetClickUsesTheHostsResetKeysExactly)
{
    struct Case { bool proTools; int mods; bool resets; };
    const auto ctrl = juce::ModifierKeys::commandModifier;
    const auto alt = juce::ModifierKeys::altModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    // Outside Pro Tools command alone resets and command with shift does not; under Pro Tools alt
    // resets and command does not.
    for (const auto& c : { Case { false, ctrl, true }, Case { false, ctrl | shift, false },
                           Case { true, alt, true }, Case { true, ctrl, false } })
    {
        atrium5::ui::detail::overrideProToolsHost (c.proTools);
        // Each case starts at 0.9, away from 0.5, with fresh counters, so a reset shows as a jump
        // to 0.5 and each case counts only its own begin and end.
        mix.setValueNotifyingHost (0.9f);
        counter.begins.clear();
        counter.ends.clear();

        slider.mouseDown (mouseEvent (slider, { 40, 20 }, juce::ModifierKeys (c.mods | leftButton)));
        // Read before mouseUp: a thumb being dragged means the press was taken as a drag, not a
        // reset.
        const auto dragging = slider.getThumbBeingDragged() >= 0;
        slider.mouseUp (mouseEvent (slider, { 40, 20 }, juce::ModifierKeys (c.mods)));

        const auto label = juce::String (c.proTools ? "Pro Tools " : "") + juce::String (c.mods);
        // A reset and a drag are each exactly one gesture.
        EXPECT_EQ (counter.beginsOf (mix), 1) << label;
        EXPECT_EQ (counter.endsOf (mix), 1) << label;

        if (c.resets)
        {
            EXPECT_FALSE (dragging) << label;
            EXPECT_NEAR (processor.plain ("mix"), 0.5f, 1e-6f) << label;
        }
        else
        {
            EXPECT_TRUE (dragging) << label;
            EXPECT_GT (std::abs (processor.plain ("mix") - 0.5f), 0.05f) << label; // moved by the press instead
        }
    }
}

TEST_F (FeelSliderTest, ADragIsOneGestureAndOneUndoStep)
{
    slider.mouseDown (mouseEvent (slider, { 60, 20 }, leftButton));

    for (const auto x : { 90.0f, 130.0f, 170.0f })
    {
        slider.mouseDrag (mouseEvent (slider, { x, 20 }, leftButton, 1000, true));
        processor.flushToTree();
    }

    slider.mouseUp (mouseEvent (slider, { 170, 20 }, {}, 1000, true));
    processor.flushToTree();

    EXPECT_EQ (gestureStarts, 1);
    EXPECT_EQ (counter.beginsOf (mix), 1);
    EXPECT_EQ (counter.endsOf (mix), 1);
    EXPECT_GT (processor.plain ("mix"), 0.6f);

    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_NEAR (processor.plain ("mix"), 0.3f, 1e-6f);
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (FeelSliderTest, DoubleClickReturnsToTheValueAsOneGesture)
{
    // A double-click at x = 200 sets 0.5 as one begin and end pair, not as a move towards x.
    slider.mouseDoubleClick (mouseEvent (slider, { 200, 20 }, leftButton));
    EXPECT_NEAR (processor.plain ("mix"), 0.5f, 1e-6f);
    EXPECT_EQ (counter.beginsOf (mix), 1);
    EXPECT_EQ (counter.endsOf (mix), 1);
    EXPECT_EQ (gestureStarts, 1);
}

TEST_F (FeelSliderTest, ADragNotificationFromElsewhereEndsAHeldRun)
{
    wheelAt (1000);
    ASSERT_TRUE (slider.isStepRunOpen());

    {
        // Opening another drag notice ends the held run first; leaving the scope then ends the
        // outside gesture too, making two begins and two ends.
        juce::Slider::ScopedDragNotification outside (slider);
        EXPECT_FALSE (slider.isStepRunOpen());
        EXPECT_EQ (counter.endsOf (mix), 1);
        EXPECT_EQ (gestureStarts, 2); // the run, then the outside interaction
    }

    EXPECT_EQ (counter.beginsOf (mix), 2);
    EXPECT_EQ (counter.endsOf (mix), 2);
}

TEST_F (FeelSliderTest, AFineDragMovesATenthAsFarAndIsNotSnapped)
{
    // Presses at x = 60, drags once to toX and releases; the value is read during the drag, before
    // mouseUp.
    const auto dragValue = [this] (float toX, int mods)
    {
        slider.mouseDown (mouseEvent (slider, { 60, 20 }, leftButton));
        slider.mouseDrag (mouseEvent (slider, { toX, 20 }, juce::ModifierKeys (mods | leftButton), 1000, true));
        const auto value = slider.getValue();
        slider.mouseUp (mouseEvent (slider, { toX, 20 }, juce::ModifierKeys (mods), 1000, true));
        return value;
    };

    const auto shift = juce::ModifierKeys::shiftModifier;
    // A shift drag of 100 px (60 to 160) must land where a plain drag of 10 px (60 to 70) does,
    // and not where a plain drag of 100 px does.
    EXPECT_NEAR (dragValue (160, shift), dragValue (70, 0), 1e-6);
    EXPECT_NE (dragValue (160, shift), dragValue (160, 0));

    // A grid with a tolerance wide enough to catch every value: ordinary drags land on it, fine ones need not.
    slider.feel.snapInterval = 0.25;
    // On a 0.25 grid no value is more than 0.125 from a grid value, so a tolerance of 0.2 snaps
    // every ordinary drag.
    slider.feel.snapTolerance = 0.2;
    const auto ordinary = dragValue (97, 0);
    EXPECT_NEAR (std::fmod (ordinary, 0.25), 0.0, 1e-6);
    const auto fine = dragValue (167, shift);
    // More than 0.001 from its nearest grid value, so the fine drag was not snapped.
    EXPECT_GT (std::abs (fine - std::round (fine / 0.25) * 0.25), 1e-3);
}

TEST_F (FeelSliderTest, ArrowKeysStepWithShiftFineAndIgnoreOtherModifiers)
{
    // Up steps 0.3 to 0.35; shift with left steps down by 0.01, to 0.34.
    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR (slider.getValue(), 0.35, 1e-6);
    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NEAR (slider.getValue(), 0.34, 1e-6);

    // Keys with command or alt return false, so they pass on, and leave the value as it was.
    EXPECT_FALSE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE (slider.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::altModifier, 0)));
    EXPECT_NEAR (slider.getValue(), 0.34, 1e-6);

    EXPECT_EQ (counter.beginsOf (mix), 1); // both presses in one run
    slider.endStepGesture();
    EXPECT_EQ (counter.endsOf (mix), 1);
}

TEST_F (FeelSliderTest, NormalisedStepsLandOnTheProportionGrid)
{
    struct Case { double from; int steps; double expected; };

    // Steps land on a 0.05 grid: from 0.32 one step up gives 0.35, not 0.37, and one down gives
    // 0.30; steps past either end stop at 1.0 or 0.0.
    for (const auto& c : { Case { 0.30, 1, 0.35 }, Case { 0.32, 1, 0.35 }, Case { 0.32, -1, 0.30 },
                           Case { 0.98, 1, 1.0 }, Case { 0.02, -3, 0.0 } })
    {
        slider.setValue (c.from, juce::sendNotificationSync);
        slider.stepBy (c.steps, false);
        EXPECT_NEAR (slider.getValue(), c.expected, 1e-6) << c.from << " by " << c.steps;
        // Each case closes its run so that the next one starts clean.
        slider.endStepGesture();
    }
}

TEST_F (FeelSliderTest, DeletingTheSliderClosesAnOpenRun)
{
    // Declared before the slider, so it outlives it and can still take the drag end sent from the
    // slider's destructor.
    struct DragCounter final : juce::Slider::Listener
    {
        void sliderValueChanged (juce::Slider*) override {}
        void sliderDragStarted (juce::Slider*) override { ++started; }
        void sliderDragEnded (juce::Slider*) override { ++ended; }
        int started = 0, ended = 0;
    } drags;

    // A bare slider with no attachment, so only its own drag notices are counted.
    auto own = std::make_unique<FeelSlider>();
    own->setRange (0.0, 1.0);
    own->addListener (&drags);
    own->stepBy (1, false);
    EXPECT_EQ (drags.started, 1);
    EXPECT_EQ (drags.ended, 0);

    // Destroying the slider while its run is open must send the missing end.
    own.reset();
    EXPECT_EQ (drags.ended, 1);
}

TEST_F (FeelSliderTest, TheWheelDoesNothingWhileAMouseButtonIsHeldAndStepsFineWithShift)
{
    for (const int button : { (int) leftButton, (int) juce::ModifierKeys::rightButtonModifier })
        slider.mouseWheelMove (mouseEvent (slider, { 100, 20 }, juce::ModifierKeys (button), 1000 + button), notch (0.42f));

    EXPECT_NEAR (processor.plain ("mix"), 0.3f, 1e-6f);
    EXPECT_EQ (counter.beginsOf (mix), 0);

    slider.mouseWheelMove (mouseEvent (slider, { 100, 20 }, juce::ModifierKeys (juce::ModifierKeys::shiftModifier), 5000),
                           notch (0.42f));
    // With shift the notch steps by 0.01, from 0.3 to 0.31.
    EXPECT_NEAR (processor.plain ("mix"), 0.31f, 1e-5f);
    slider.endStepGesture();
}

TEST_F (FeelSliderTest, AResetClickWhoseDragStartDeletesTheSliderTouchesItNoMore)
{
    // The slider lives in storage the test owns, so that what a use after deletion would read is
    // known garbage: ending the drag notice through the dead slider then crashes at once.
    alignas (FeelSlider) unsigned char storage[sizeof (FeelSlider)];
    // Placement new: the listener runs the destructor, so nothing else does.
    auto* doomed = new (storage) FeelSlider();
    doomed->setRange (0.0, 1.0);
    doomed->setBounds (0, 0, 240, 40);
    // Starting at 0.9, away from the 0.5 that the command click below resets to.
    doomed->setValue (0.9, juce::dontSendNotification);
    doomed->setDoubleClickReturnValue (true, 0.5);

    struct Deleter final : juce::Slider::Listener
    {
        unsigned char* storage = nullptr;
        bool noticeOpenWhenDeleted = false;
        int starts = 0;

        void sliderValueChanged (juce::Slider*) override {}
        void sliderDragStarted (juce::Slider* s) override
        {
            ++starts;
            auto* slider = static_cast<FeelSlider*> (s);
            // Read before the destructor runs.
            noticeOpenWhenDeleted = slider->isDragNoticeOpen();
            slider->~FeelSlider();
            std::memset (storage, 0xa5, sizeof (FeelSlider));
        }
    } deleter;

    deleter.storage = storage;
    doomed->addListener (&deleter);
    // Command with the left button is the reset click outside Pro Tools; the drag start it sends
    // deletes the slider inside this call.
    doomed->mouseDown (mouseEvent (*doomed, { 40, 20 }, juce::ModifierKeys (juce::ModifierKeys::commandModifier | leftButton)));

    EXPECT_EQ (deleter.starts, 1);
    EXPECT_TRUE (deleter.noticeOpenWhenDeleted) << "an owner deleted from the notice must be able to tell";
}

TEST_F (FeelSliderTest, SnapshotShowsTheTrackFilledToTheValue)
{
    // The kit's own look, with a red accent so that the filled part stands out from the grey track.
    atrium5::glass::GlassLookAndFeel look;
    // Both accents the same pure red, so that the fill is easy to pick out in the pixel scan.
    look.setAccentColours (0xffff2020, 0xffff2020);
    slider.setLookAndFeel (&look);
    // JUCE keeps the thumb's radius (12 px) clear at each end; the value maps onto what is left, and
    // the track starts 4 px further in, its accent glow 2 px before that.
    const auto travelStart = 12;
    const auto travel = 240 - 2 * travelStart;
    // 12 + 4 − 2 = 14 px.
    const auto fillStart = travelStart + 4 - 2;

    // Sets the value without notifying, renders a snapshot and scans the middle row for red
    // pixels; returns the last one, where the thumb starts to hide the fill.
    const auto filledUpTo = [&] (double value, const char* file)
    {
        slider.setValue (value, juce::dontSendNotification);
        const auto image = kittest::snapshot (slider, file);
        EXPECT_EQ (image.getWidth(), 240);
        EXPECT_EQ (image.getHeight(), 40);

        int firstFilled = -1, lastFilled = -1;

        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, 20);

            // Red above 200 with green and blue below 90: a grey pixel has all three alike, so it
            // cannot pass.
            if (p.getRed() > 200 && p.getGreen() < 90 && p.getBlue() < 90)
            {
                if (firstFilled < 0)
                    firstFilled = x;

                lastFilled = x;
            }
        }

        // The fill starts where the track starts; the thumb, centred on the value, hides its end.
        EXPECT_LE (std::abs (firstFilled - fillStart), 1) << file;
        return lastFilled;
    };

    const auto low = filledUpTo (0.3, "feel_slider_30.png");
    const auto high = filledUpTo (0.8, "feel_slider_80.png");
    // Detached before the local look goes out of scope, since the fixture destroys the slider only
    // later.
    slider.setLookAndFeel (nullptr);
    ASSERT_GT (low, fillStart);
    // At 0.3 the thumb is centred at 12 + 0.3 × 216 = 76.8 px, so the visible fill ends before
    // that.
    EXPECT_LT (low, travelStart + 0.3 * travel);
    // Half the travel apart: the same thumb hides the same length of fill at both values.
    EXPECT_NEAR (high - low, 0.5 * travel, 2);
}
