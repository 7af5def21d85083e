// One host gesture and one undo step for a run of discrete changes, on a real parameter.
#include "KitTestSupport.h"

#include "ui_kit/ui/GestureCoalescer.h"

using atrium5::ui::Feel;
using atrium5::ui::GestureCoalescer;
using atrium5::ui::StepMode;

namespace
{
// Each test gets a fresh processor, a hand-driven clock and a coalescer already pointed at "gain".
// The counter is read for how many gesture begins, value changes and gesture ends each parameter
// saw.
class GestureCoalescerTest : public ::testing::Test
{
protected:
    // Every gesture start opens a new undo transaction, so a whole run of steps lands in one undo
    // step named "Adjust value", which the first test reads back.
    GestureCoalescerTest()
    {
        coalescer->setParameter (&gain);
        coalescer->setClock (clock.function());
        coalescer->setOnGestureStart ([this] { processor.undoManager.beginNewTransaction ("Adjust value"); });
    }

    // flushToTree after each step records the parameter's new value in the processor's state, so
    // that undo() later has the steps to revert.
    void stepAndRecord (int steps, const Feel& feel = {})
    {
        coalescer->stepBy (steps, feel, false);
        processor.flushToTree();
    }

    kittest::TestProcessor processor;
    kittest::GestureCounter counter { processor };
    kittest::ManualClock clock;
    juce::RangedAudioParameter& gain = processor.param ("gain");
    // Declared last, so it is destroyed first: an open gesture is ended while the processor and
    // counter it reports to still exist.
    std::unique_ptr<GestureCoalescer> coalescer = std::make_unique<GestureCoalescer>();
};
}

// Gain starts at -12. Three linear steps of 1.0 reach -9, each 100 ms apart and so inside the 400
// ms idle time, giving one begin and three changes.
TEST_F (GestureCoalescerTest, ARunOfStepsIsOneGestureAndOneUndoStepEndingAfterTheIdleTime)
{
    Feel feel;
    feel.stepMode = StepMode::linear;
    feel.normalStep = 1.0;

    for (int i = 0; i < 3; ++i)
    {
        stepAndRecord (1, feel);
        clock.now += 100;
    }

    EXPECT_FLOAT_EQ (processor.plain ("gain"), -9.0f);
    EXPECT_EQ (counter.beginsOf (gain), 1);
    EXPECT_EQ (counter.changesOf (gain), 3);

    clock.now += 299; // 399 ms after the third step
    coalescer->checkIdle();
    EXPECT_TRUE (coalescer->isGestureOpen());
    EXPECT_EQ (counter.endsOf (gain), 0);

    // Exactly 400 ms after the last step the gesture closes: the idle check fires at the
    // threshold, not only past it.
    clock.now += 1;
    coalescer->checkIdle();
    EXPECT_FALSE (coalescer->isGestureOpen());
    EXPECT_EQ (counter.endsOf (gain), 1);

    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Adjust value");
    // One undo reverts all three steps together, back to -12, and leaves nothing more to undo.
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_FLOAT_EQ (processor.plain ("gain"), -12.0f);
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (GestureCoalescerTest, ItsOwnTimerEndsTheGestureOnceTheClockSaysIdle)
{
    // There is no checkIdle call here. The gesture can only close through the coalescer's own
    // timer while the message loop is pumped.
    stepAndRecord (1);
    clock.now += 400;
    EXPECT_TRUE (kittest::pumpUntil ([this] { return ! coalescer->isGestureOpen(); }));
    EXPECT_EQ (counter.endsOf (gain), 1);
}

TEST_F (GestureCoalescerTest, KeepAlivePostponesAnOpenGestureAndIsIgnoredOtherwise)
{
    // With no gesture open, keepAlive starts nothing and sends no begin.
    coalescer->keepAlive();
    EXPECT_FALSE (coalescer->isGestureOpen());
    EXPECT_EQ (counter.beginsOf (gain), 0);

    stepAndRecord (1);
    clock.now += 300;
    // keepAlive at 300 ms restarts the idle wait. 300 ms later is only 300 ms since it, so the
    // gesture stays open; 100 ms more reaches 400 and closes it.
    coalescer->keepAlive();
    clock.now += 300;
    coalescer->checkIdle();
    EXPECT_TRUE (coalescer->isGestureOpen());

    clock.now += 100;
    coalescer->checkIdle();
    EXPECT_FALSE (coalescer->isGestureOpen());
    EXPECT_EQ (counter.beginsOf (gain), 1);
    EXPECT_EQ (counter.endsOf (gain), 1);
}

TEST_F (GestureCoalescerTest, RetargetingEndsTheGestureButTheSameTargetKeepsIt)
{
    stepAndRecord (1);
    // Setting the same parameter again keeps the open gesture. A different parameter ends it on
    // the old one first.
    coalescer->setParameter (&gain);
    EXPECT_TRUE (coalescer->isGestureOpen());

    auto& mix = processor.param ("mix");
    coalescer->setParameter (&mix);
    EXPECT_FALSE (coalescer->isGestureOpen());
    EXPECT_EQ (counter.endsOf (gain), 1);

    coalescer->stepBy (1, {}, false);
    EXPECT_EQ (counter.beginsOf (mix), 1);
    EXPECT_NEAR (processor.plain ("mix"), 0.35f, 1e-6f);
}

TEST_F (GestureCoalescerTest, AStartCallbackThatEndsTheGestureCancelsTheValue)
{
    // Ending the gesture inside the start callback means no begin is sent and the value is never
    // written.
    coalescer->setOnGestureStart ([this] { coalescer->endGesture(); });
    coalescer->setValue (-20.0f);

    EXPECT_FALSE (coalescer->isGestureOpen());
    EXPECT_EQ (counter.beginsOf (gain), 0);
    EXPECT_FLOAT_EQ (processor.plain ("gain"), -12.0f);
}

TEST_F (GestureCoalescerTest, AnOwnerDeletedFromTheStartCallbackLeavesNothingOpen)
{
    // Resetting the owning pointer destroys the coalescer from inside its own call. The call then
    // leaves the parameter untouched and sends no begin.
    coalescer->setOnGestureStart ([this] { coalescer.reset(); });
    coalescer->setValue (-20.0f);

    EXPECT_EQ (coalescer, nullptr);
    EXPECT_EQ (counter.beginsOf (gain), 0);
    EXPECT_FLOAT_EQ (processor.plain ("gain"), -12.0f);
}

TEST_F (GestureCoalescerTest, AValueSentFromInsideAParameterNotificationIsIgnored)
{
    // A listener that calls setValue again from inside the parameter's change notification. The
    // nested value is dropped, so -20 stays and only one change is counted.
    struct Reentrant final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { coalescer.setValue (-30.0f); }
        void parameterGestureChanged (int, bool) override {}
        GestureCoalescer& coalescer;
        explicit Reentrant (GestureCoalescer& c) : coalescer (c) {}
    } listener { *coalescer };

    gain.addListener (&listener);
    coalescer->setValue (-20.0f);
    gain.removeListener (&listener);

    EXPECT_FLOAT_EQ (processor.plain ("gain"), -20.0f);
    EXPECT_EQ (counter.changesOf (gain), 1);
}

TEST_F (GestureCoalescerTest, NonFiniteValuesAreIgnored)
{
    coalescer->setValue (std::numeric_limits<float>::quiet_NaN());
    coalescer->setValue (std::numeric_limits<float>::infinity());
    EXPECT_EQ (counter.beginsOf (gain), 0);
    EXPECT_FLOAT_EQ (processor.plain ("gain"), -12.0f);
}

TEST_F (GestureCoalescerTest, NormalisedStepsFollowTheParametersOwnSkewedScale)
{
    auto& frequency = processor.param ("freq");
    coalescer->setParameter (&frequency);

    coalescer->stepBy (1, {}, false); // 1000 Hz sits at the centre: proportion 0.5 -> 0.55
    EXPECT_NEAR (frequency.getValue(), 0.55f, 1e-5f);

    // 0.55 - 2 x 0.01 = 0.53. With the default Feel a normal step moves 0.05 of the normalised
    // range (0.5 to 0.55) and a fine step 0.01.
    coalescer->stepBy (-2, {}, true); // two fine steps down -> 0.53
    EXPECT_NEAR (frequency.getValue(), 0.53f, 1e-5f);

    // A hundred steps would pass 1.0. The proportion is clamped there, which is the range's top of
    // 20000 Hz.
    coalescer->stepBy (100, {}, false); // pinned at the top
    EXPECT_FLOAT_EQ (processor.plain ("freq"), 20000.0f);
}

TEST_F (GestureCoalescerTest, ANonPositiveStepWritesTheValueBackAndStillOpensTheGesture)
{
    Feel flat;
    flat.normalStep = 0.0;
    // With a step size of zero, gain is written back at -12, yet a gesture still opens with one
    // begin.
    coalescer->stepBy (1, flat, false);

    EXPECT_TRUE (coalescer->isGestureOpen());
    EXPECT_EQ (counter.beginsOf (gain), 1);
    EXPECT_FLOAT_EQ (processor.plain ("gain"), -12.0f);
}

TEST_F (GestureCoalescerTest, DestroyingTheOwnerEndsAnOpenGestureAtOnce)
{
    stepAndRecord (1);
    // Destroying the coalescer ends the open gesture at once, without waiting for the idle time.
    coalescer.reset();
    EXPECT_EQ (counter.beginsOf (gain), 1);
    EXPECT_EQ (counter.endsOf (gain), 1);
}
