// LINK ALL: which edits spread to the other bands, how thresholds move, and when nothing spreads.
#include "StateFixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

using namespace statetest;

namespace
{
using Values = std::vector<float>;

// Values go through the parameters' step snapping, which is exact only to a float's last digits.
auto near (const Values& expected)
{
    // Each of the two lists must have the same length, and each pair must agree to within 1e-4.
    return testing::Pointwise (testing::FloatNear (1.0e-4f), expected);
}

// Reads one control from every band in band order, as plain (not normalised) values, so whole rows
// can be compared at once.
Values bandValues (KorvaloAudioProcessor& processor, const char* suffix)
{
    Values values;

    for (int band = 0; band < numBands; ++band)
        values.push_back (plain (processor, bandParamId (band, suffix)));

    return values;
}

// The list needs at least numBands entries, as each band reads its own index unchecked. Every test
// here calls it with LINK ALL off, so each band takes exactly the value given.
void setThresholds (KorvaloAudioProcessor& processor, const Values& values)
{
    for (int band = 0; band < numBands; ++band)
        processor.setParameterPlainValue (bandParamId (band, "thresh"), values[(size_t) band]);
}
} // namespace

// From the default -18, band3 moving to -24 is an offset of -6. Every band ends at -24, and the
// recorded thresholds follow.
TEST (LinkAll, ThresholdMovesEveryBandByTheSameAmount)
{
    KorvaloAudioProcessor processor;
    processor.setLinkAll (true);

    processor.setParameterPlainValue ("band3_thresh", -24.0f);

    EXPECT_THAT (thresholds (processor), near (Values (6, -24.0f)));
    EXPECT_THAT (lastThresholds (processor), near (Values (6, -24.0f)));
    EXPECT_FALSE (processor.restoringState.load());
}

// Moving band1 from -50 to -60 is an offset of -10: -55 would become -65 but stops at -60, and the
// -18s become -28. Moving back by +10 gives -50 for both of the first two bands, so band2's
// earlier 5 dB below band1 is gone.
TEST (LinkAll, ThresholdsAreClampedAndTheClampedOffsetIsLost)
{
    KorvaloAudioProcessor processor;
    setThresholds (processor, { -50, -55, -18, -18, -18, -18 });
    processor.setLinkAll (true);

    processor.setParameterPlainValue ("band1_thresh", -60.0f);
    EXPECT_THAT (thresholds (processor), near ((Values { -60, -60, -28, -28, -28, -28 })));

    processor.setParameterPlainValue ("band1_thresh", -50.0f);
    EXPECT_THAT (thresholds (processor), near ((Values { -50, -50, -18, -18, -18, -18 })));

    // And at the top end.
    processor.setParameterPlainValue ("band4_thresh", -2.0f);
    // From -2, band4 moving to 0 is +2 (others -32, 0); then -10 is -10 (others -42, -10).
    EXPECT_THAT (thresholds (processor), near ((Values { -34, -34, -2, -2, -2, -2 })));
    processor.setParameterPlainValue ("band4_thresh", 0.0f);
    processor.setParameterPlainValue ("band4_thresh", -10.0f);
    EXPECT_THAT (thresholds (processor), near ((Values { -42, -42, -10, -10, -10, -10 })));
}

// Each case starts from a fresh processor with LINK ALL on and edits band index 1. Thresholds
// staying at -18 show that a copied control never moves a threshold.
TEST (LinkAll, OtherBandControlsAreCopiedButSwitchesStayPerBand)
{
    struct Case
    {
        const char* suffix;
        float value;
        bool linked;
    };

    const Case cases[] = {
        { "ratio", 6.0f, true }, { "knee", 4.5f, true }, { "attack", 55.0f, true }, { "release", 700.0f, true },
        { "makeup", -3.5f, true }, { "range", 24.0f, true }, { "mode", 1.0f, true }, { "detector", 0.0f, true },
        { "detHpfHz", 150.0f, true }, { "on", 0.0f, false }, { "solo", 1.0f, false }, { "mute", 1.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.suffix);
        KorvaloAudioProcessor processor;
        processor.setLinkAll (true);
        const auto before = bandValues (processor, c.suffix);

        processor.setParameterPlainValue (bandParamId (1, c.suffix), c.value);

        // A linked control is expected in every band; an unlinked switch changes only the edited
        // band, and the others keep their values from before.
        auto expected = c.linked ? Values (6, c.value) : before;
        expected[1] = c.value;
        EXPECT_THAT (bandValues (processor, c.suffix), near (expected));
        EXPECT_THAT (thresholds (processor), near (Values (6, -18.0f)));
    }
}

// With LINK ALL off, the thresholds are still recorded after each move, so a later linked move has
// a correct starting point.
TEST (LinkAll, OffMovesEachThresholdAloneAndRecordsIt)
{
    KorvaloAudioProcessor processor;
    processor.setParameterPlainValue ("band2_thresh", -30.0f);
    processor.setParameterPlainValue ("band5_ratio", 9.0f);

    EXPECT_THAT (thresholds (processor), near ((Values { -18, -30, -18, -18, -18, -18 })));
    EXPECT_EQ (lastThresholds (processor), thresholds (processor));
    EXPECT_THAT (bandValues (processor, "ratio"), near ((Values { 4, 4, 4, 4, 9, 4 })));
}

// A change made on a plain std::thread counts as off the message thread: it is neither spread nor
// recorded.
TEST (LinkAll, ChangesOffTheMessageThreadAreNeitherLinkedNorRecorded)
{
    KorvaloAudioProcessor processor;
    processor.setLinkAll (true);

    // Host automation: applied on the audio thread.
    std::thread audio ([&]
    {
        processor.setParameterPlainValue ("band1_thresh", -30.0f);
        processor.setParameterPlainValue ("band1_ratio", 10.0f);
    });
    audio.join();

    EXPECT_THAT (thresholds (processor), near ((Values { -30, -18, -18, -18, -18, -18 })));
    EXPECT_THAT (bandValues (processor, "ratio"), near ((Values { 10, 4, 4, 4, 4, 4 })));
    EXPECT_THAT (lastThresholds (processor), near (Values (6, -18.0f)));

    // The next linked move of band 1 is measured from the last recorded -18, not from -30.
    processor.setParameterPlainValue ("band1_thresh", -20.0f);
    // Band1 moving from the recorded -18 to -20 is an offset of -2, so every band gets -18 - 2 =
    // -20.
    EXPECT_THAT (thresholds (processor), near ((Values { -20, -20, -20, -20, -20, -20 })));
}

// While restoringState is held, edits apply only to their own band, but thresholds are still
// recorded.
TEST (LinkAll, NothingSpreadsWhileRestoring)
{
    KorvaloAudioProcessor processor;
    processor.setLinkAll (true);
    processor.restoringState.begin();

    processor.setParameterPlainValue ("band2_thresh", -33.0f);
    processor.setParameterPlainValue ("band2_ratio", 7.0f);

    EXPECT_THAT (thresholds (processor), near ((Values { -18, -33, -18, -18, -18, -18 })));
    EXPECT_EQ (lastThresholds (processor), thresholds (processor)) << "thresholds are still recorded";
    EXPECT_THAT (bandValues (processor, "ratio"), near ((Values { 4, 7, 4, 4, 4, 4 })));
    processor.restoringState.end();
}

// restoringState works as a count: each load that begins holds it, and linking comes back only
// when the count returns to zero.
TEST (LinkAll, OverlappingAndNestedLoadsLinkNothingUntilTheLastEnds)
{
    KorvaloAudioProcessor processor;
    processor.setLinkAll (true);
    const auto saved = saveState (processor);
    auto config = processor.buildPresetManagerConfig();

    // A host loads a state on its own thread while a user preset is loading on the message thread.
    config.beforeLoad();
    // The host's load begins and ends its own restore on another thread. The preset's beforeLoad
    // is still open, so restoringState stays set.
    std::thread host ([&] { loadState (processor, saved); });
    host.join();
    EXPECT_TRUE (processor.restoringState.load()) << "the preset is still loading";
    processor.setParameterPlainValue ("band2_ratio", 9.0f);
    EXPECT_THAT (bandValues (processor, "ratio"), near ((Values { 4, 9, 4, 4, 4, 4 })));

    // A program applied from inside the load (nested) ends before the preset does.
    processor.setCurrentProgram (0);
    EXPECT_TRUE (processor.restoringState.load());
    processor.setParameterPlainValue ("band3_knee", 6.0f);
    EXPECT_THAT (bandValues (processor, "knee"), near ((Values { 0, 0, 6, 0, 0, 0 })));

    config.afterLoad();
    EXPECT_FALSE (processor.restoringState.load());

    // An end without its beginning cannot leave the count below zero and hide the next load.
    config.afterLoad();
    config.beforeLoad();
    EXPECT_TRUE (processor.restoringState.load());
    config.afterLoad();

    // Once every load has ended, edits are linked again.
    processor.setParameterPlainValue ("band4_ratio", 2.0f);
    EXPECT_THAT (bandValues (processor, "ratio"), near (Values (6, 2.0f)));
}

// Undo and redo must bring back both the thresholds and the recorded thresholds, so that the next
// linked move starts from what is shown.
TEST (LinkAll, UndoAndRedoGiveBackWhatTheUserSaw)
{
    KorvaloAudioProcessor processor;
    auto& undo = processor.undoManager;

    // Each step is one transaction, flushed into the parameter tree as the editor's timer would.
    const auto step = [&] (auto&& edit)
    {
        // Each edit is its own transaction. Without copyState the edits would not reach the tree,
        // and undo would have nothing to give back.
        undo.beginNewTransaction();
        edit();
        processor.parameters.copyState();
    };

    step ([&] { setThresholds (processor, { -50, -55, -18, -18, -18, -18 }); });
    processor.setLinkAll (true);

    step ([&] { processor.setParameterPlainValue ("band1_thresh", -60.0f); });
    const Values moved { -60, -60, -28, -28, -28, -28 };
    ASSERT_THAT (thresholds (processor), near (moved));

    step ([&] { processor.setParameterPlainValue ("band2_ratio", 8.0f); });
    ASSERT_THAT (bandValues (processor, "ratio"), near (Values (6, 8.0f)));

    // The first undo takes back only the linked ratio edit; the threshold move stays.
    ASSERT_TRUE (undo.undo());
    EXPECT_THAT (bandValues (processor, "ratio"), near (Values (6, 4.0f)));
    EXPECT_THAT (thresholds (processor), near (moved));

    ASSERT_TRUE (undo.undo());
    EXPECT_THAT (thresholds (processor), near ((Values { -50, -55, -18, -18, -18, -18 })));
    EXPECT_EQ (lastThresholds (processor), thresholds (processor));

    ASSERT_TRUE (undo.redo());
    EXPECT_THAT (thresholds (processor), near (moved));
    EXPECT_EQ (lastThresholds (processor), thresholds (processor));

    ASSERT_TRUE (undo.undo());

    // The next linked move starts from the thresholds the undo gave back.
    processor.setParameterPlainValue ("band1_thresh", -40.0f);
    // Band1 moving from -50 to -40 is an offset of +10: -55 becomes -45 and -18 becomes -8.
    EXPECT_THAT (thresholds (processor), near ((Values { -40, -45, -8, -8, -8, -8 })));
}

// Only setLinkAll (true) copies the current thresholds into lastBandThresholds. A change made off
// the message thread is picked up there, but only at that point.
TEST (LinkAll, SwitchingOnSnapshotsSwitchingOffDoesNot)
{
    KorvaloAudioProcessor processor;
    processor.setLinkAll (true);

    // This change is made off the message thread, so it is neither spread nor recorded.
    std::thread audio ([&] { processor.setParameterPlainValue ("band4_thresh", -40.0f); });
    audio.join();
    EXPECT_EQ (processor.lastBandThresholds[3].load(), -18.0f);

    processor.setLinkAll (false);
    EXPECT_EQ (processor.lastBandThresholds[3].load(), -18.0f);

    processor.setLinkAll (true);
    processor.setLinkAll (true);
    EXPECT_FLOAT_EQ (processor.lastBandThresholds[3].load(), -40.0f) << "switching on refreshes, even when already on";

    // Band4 moving from the refreshed -40 to -30 is an offset of +10, so every other band goes
    // from -18 to -8.
    processor.setParameterPlainValue ("band4_thresh", -30.0f);
    EXPECT_THAT (thresholds (processor), near ((Values { -8, -8, -8, -30, -8, -8 })));
}

// The config must point at this processor and carry its code and name, and it must exclude no
// parameters. Between beforeLoad and afterLoad nothing is spread and no engine reset is requested.
// afterLoad ends the restore, requests a reset and records the thresholds the load left.
TEST (LinkAll, PresetLoadHooksBracketALoad)
{
    KorvaloAudioProcessor processor;
    processor.setLinkAll (true);
    processor.undoManager.beginNewTransaction();
    processor.setParameterPlainValue ("mix", 0.5f);
    processor.parameters.copyState();
    processor.engine.resetRequested = false;

    auto config = processor.buildPresetManagerConfig();
    EXPECT_EQ (config.processor, &processor);
    EXPECT_EQ (config.pluginCode, "Kvo1");
    EXPECT_EQ (config.productName, "Korvalo");
    EXPECT_TRUE (config.excludedParameterIds.empty());

    config.beforeLoad();
    EXPECT_TRUE (processor.restoringState.load());
    processor.setParameterPlainValue ("band1_thresh", -40.0f);
    processor.setParameterPlainValue ("band6_attack", 80.0f);
    EXPECT_FALSE (processor.engine.resetRequested.load());
    config.afterLoad();

    EXPECT_FALSE (processor.restoringState.load());
    EXPECT_TRUE (processor.engine.resetRequested.load());
    EXPECT_THAT (thresholds (processor), near ((Values { -40, -18, -18, -18, -18, -18 })));
    EXPECT_EQ (lastThresholds (processor), thresholds (processor));
    EXPECT_THAT (bandValues (processor, "attack"), near ((Values { 10, 10, 10, 10, 10, 80 })));
    // canUndo comes from the mix edit made earlier in its own transaction, before the load.
    EXPECT_TRUE (processor.undoManager.canUndo());
}

// The values in slot B are set while LINK ALL is off. Switching to B with LINK ALL on must show
// them unchanged, with none of them spread to the other bands, and must record B's thresholds.
TEST (LinkAll, SlotSwitchCopiesNothingBetweenBands)
{
    KorvaloAudioProcessor processor;
    processor.setActiveSlot (true);
    processor.setParameterPlainValue ("band5_thresh", -45.0f);
    processor.setParameterPlainValue ("band5_knee", 9.0f);
    processor.setActiveSlot (false);
    processor.setLinkAll (true);

    processor.setActiveSlot (true);

    EXPECT_THAT (thresholds (processor), near ((Values { -18, -18, -18, -18, -45, -18 })));
    EXPECT_THAT (bandValues (processor, "knee"), near ((Values { 0, 0, 0, 0, 9, 0 })));
    EXPECT_EQ (lastThresholds (processor), thresholds (processor));
}
