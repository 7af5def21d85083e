// The A/B compare slots: switching, COPY, refusing foreign slot content, and state calls from another thread.
#include "StateFixtures.h"

#include <gtest/gtest.h>

#include <thread>

using namespace statetest;

namespace
{
// Leaves exactly one undoable step (an output trim move in its own transaction), so a test can
// tell whether a later call kept the history or cleared it.
void addUndoStep (KorvaloAudioProcessor& processor)
{
    processor.undoManager.beginNewTransaction();
    processor.setParameterPlainValue ("outputTrim", 3.0f);
    processor.parameters.copyState();
}
} // namespace

// Each slot is tried as the active one, because switching to the slot already active must leave
// the values, the undo history and the engine's reset flag untouched.
TEST (Slots, SwitchingToTheActiveSlotDoesNothing)
{
    for (const bool slotB : { false, true })
    {
        KorvaloAudioProcessor processor;
        processor.setActiveSlot (slotB);
        processor.setParameterPlainValue ("band2_knee", 5.0f);
        addUndoStep (processor);
        // Cleared by hand so that the check after the switch sees only what the switch itself set.
        processor.engine.resetRequested = false;
        // The snapshot is taken after the undo step, so the equality check also covers the state
        // that the step left behind.
        const auto before = takeSnapshot (processor);

        processor.setActiveSlot (slotB);

        EXPECT_TRUE (takeSnapshot (processor) == before);
        EXPECT_FALSE (processor.engine.resetRequested.load());
        EXPECT_TRUE (processor.undoManager.canUndo());
    }
}

// Edits in A and B must survive a round trip A, B, A, B, while each real switch requests an engine
// reset and drops the undo history.
TEST (Slots, SwitchingBackAndForthKeepsTheEditsOfEachSlot)
{
    KorvaloAudioProcessor processor;
    processor.setParameterPlainValue ("band1_thresh", -30.0f);
    processor.setParameterPlainValue ("mix", 0.7f);
    // Captured before the first switch to B, so a later return to A must reproduce these exact
    // plain values.
    const auto editsInA = allPlainValues (processor);

    processor.setActiveSlot (true);
    EXPECT_TRUE (processor.usingB.load());
    EXPECT_EQ (plain (processor, "band1_thresh"), -18.0f) << "slot B still holds the defaults";
    EXPECT_EQ (plain (processor, "mix"), 1.0f);

    processor.setParameterPlainValue ("xover5", 12000.0f);
    addUndoStep (processor);
    const auto editsInB = allPlainValues (processor);
    // Reset here so the expectation after switching to A proves that this switch raised the flag,
    // not an earlier edit.
    processor.engine.resetRequested = false;

    processor.setActiveSlot (false);
    EXPECT_FALSE (processor.usingB.load());
    EXPECT_EQ (allPlainValues (processor), editsInA);
    EXPECT_TRUE (processor.engine.resetRequested.load());
    EXPECT_FALSE (processor.undoManager.canUndo()) << "a slot switch replaces the state and clears the history";

    processor.setActiveSlot (true);
    EXPECT_EQ (allPlainValues (processor), editsInB);
    // Whatever lastThresholds keeps is expected to follow the values switched in, matching the
    // live thresholds without a further edit.
    EXPECT_EQ (lastThresholds (processor), thresholds (processor));
}

// COPY must write the live state into the inactive slot only, so nothing that is heard changes, no
// reset is requested and the history stays.
TEST (Slots, CopyFillsTheInactiveSlotAndChangesNothingAudible)
{
    for (const bool slotB : { false, true })
    {
        SCOPED_TRACE (slotB ? "B active" : "A active");
        KorvaloAudioProcessor processor;
        processor.setActiveSlot (slotB);
        processor.setParameterPlainValue ("band6_release", 900.0f);
        addUndoStep (processor);
        processor.engine.resetRequested = false;

        // The active slot's XML is kept so the test can show COPY wrote nothing into it.
        const auto activeBefore = (slotB ? processor.slotB : processor.slotA).toXmlString();
        const auto valuesBefore = allPlainValues (processor);

        processor.copyStateToOtherSlot();

        const auto& inactive = slotB ? processor.slotA : processor.slotB;
        // The copy matches the live tree in content, while the next check (which compares
        // ValueTree identity) shows it is a separate object.
        EXPECT_TRUE (inactive.isEquivalentTo (processor.parameters.copyState()));
        EXPECT_NE (inactive, processor.parameters.state) << "a slot never shares the live tree";
        EXPECT_EQ ((slotB ? processor.slotB : processor.slotA).toXmlString(), activeBefore);
        EXPECT_EQ (allPlainValues (processor), valuesBefore);
        EXPECT_EQ (processor.usingB.load(), slotB);
        EXPECT_FALSE (processor.engine.resetRequested.load());
        EXPECT_TRUE (processor.undoManager.canUndo());

        // Switching into the slot just filled must give back the same plain values as the slot
        // that was copied.
        processor.setActiveSlot (! slotB);
        EXPECT_EQ (allPlainValues (processor), valuesBefore) << "the other slot now holds the same state";
    }
}

// What each slot was loaded from, which the preset box names for the active slot.
TEST (Slots, CopyHandsTheActiveSlotsPresetToTheOtherSlotAndKeepsItsOwn)
{
    using SlotPreset = KorvaloAudioProcessor::SlotPreset;

    for (const bool slotB : { false, true })
    {
        SCOPED_TRACE (slotB ? "B active" : "A active");
        KorvaloAudioProcessor processor;
        // The slot that will end up inactive is loaded from program 2 first, so it holds a preset
        // name that COPY has to replace.
        processor.setActiveSlot (! slotB);
        processor.setCurrentProgram (2);
        processor.setActiveSlot (slotB);
        // The active slot is given a user preset with no program number, which later reads back as
        // SlotPreset { -1, "Mine" }.
        processor.setActiveSlotUserPreset ("Mine");

        processor.copyStateToOtherSlot();

        EXPECT_TRUE (processor.getActiveSlotPreset() == (SlotPreset { -1, "Mine" })) << "the active slot keeps its own";
        processor.setActiveSlot (! slotB);
        EXPECT_TRUE (processor.getActiveSlotPreset() == (SlotPreset { -1, "Mine" })) << "the other slot names it now, not program 2";
        EXPECT_EQ (processor.getActiveSlotPreset().program, -1);
    }
}

// Every accepted host blob clears the preset names of both slots, whether it is the current
// format, a bare parameter tree or an older root, while a refused blob leaves both names as they
// were.
TEST (Slots, AStateFromTheHostNamesNoPresetInEitherSlotWhateverItsFormat)
{
    using SlotPreset = KorvaloAudioProcessor::SlotPreset;

    KorvaloAudioProcessor source;
    source.setParameterPlainValue ("band2_ratio", 6.0f);
    // An older root, in which the parameter tree sits under "currentState" with the older name
    // "PARAMS" and an older parameter id.
    juce::ValueTree older ("ATRIUM5_PLUGIN_STATE");
    juce::ValueTree olderCurrent ("currentState");
    olderCurrent.appendChild (paramTree ({ { "ratioB2", 6.0f } }, "PARAMS"), nullptr);
    older.appendChild (olderCurrent, nullptr);

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        bool forgets;
    };

    // The refused case is built from the text "<PARAMETERS>" with 0 passed to blobFromText, and
    // `forgets` is false only for that entry.
    const Case cases[] = {
        { "current format", saveState (source), true },
        { "bare parameter tree", blobFromTree (paramTree ({ { "band2_ratio", 6.0f } })), true },
        { "older plug-in state", blobFromTree (older), true },
        { "refused blob", blobFromText ("<PARAMETERS>", 0), false },
    };

    for (const auto& c : cases)
    {
        for (const bool slotB : { false, true })
        {
            SCOPED_TRACE (juce::String (c.what) + (slotB ? ", B active" : ", A active"));
            KorvaloAudioProcessor processor;
            // Set while A is still active, so A names program 3 and B (set up next) names the user
            // preset "Mine".
            processor.setCurrentProgram (3);
            processor.setActiveSlot (true);
            processor.setActiveSlotUserPreset ("Mine");
            processor.setActiveSlot (slotB);
            // The change counter is read before the load, so any increase can only have come from
            // the load.
            const auto changes = processor.slotPresetChanges.load();

            // The load runs on a separate thread and is joined at once, as a host would call it
            // from outside the message thread.
            std::thread host ([&] { loadState (processor, c.blob); });
            host.join();

            // The names belong to the message thread: the load leaves them to it.
            if (c.forgets)
            {
                EXPECT_TRUE (waitForSlotPresetChange (processor, changes)) << "the editor is told";
            }
            else
            {
                // A refused load leaves nothing pending, and this call lets the test check the
                // names at once instead of waiting.
                processor.recordPendingChanges(); // does at once whatever a host thread left to do
            }

            EXPECT_EQ (processor.slotPresetChanges.load() != changes, c.forgets) << "the editor is told";
            // Expected names: default SlotPreset in both slots once a load is accepted, and for
            // the refused blob A keeps { 3, {} } and B keeps { -1, "Mine" }.
            const SlotPreset inA = c.forgets ? SlotPreset {} : SlotPreset { 3, {} };
            const SlotPreset inB = c.forgets ? SlotPreset {} : SlotPreset { -1, "Mine" };
            const auto active = processor.usingB.load();
            EXPECT_TRUE (processor.getActiveSlotPreset() == (active ? inB : inA));
            // The other slot is switched in so its name can be checked, since getActiveSlotPreset
            // only reports the active slot.
            processor.setActiveSlot (! active);
            EXPECT_TRUE (processor.getActiveSlotPreset() == (active ? inA : inB));
        }
    }
}

// The root of a real save is kept, but SLOT_A gets a child with a foreign type and SLOT_B gets an
// older "PARAMS" tree, so the slots are tested apart from the live parameters.
TEST (Slots, SlotContentThatIsNoParameterTreeIsRefused)
{
    KorvaloAudioProcessor source;
    source.setParameterPlainValue ("band1_thresh", -25.0f);
    auto root = juce::ValueTree::fromXml (xmlTextOf (saveState (source)));
    ASSERT_TRUE (root.isValid());

    // The -50 threshold would be visible if the foreign tree were ever loaded, and the -25 from
    // the source must win in the live state.
    auto foreign = paramTree ({ { "band1_thresh", -50.0f } }, "FOREIGN");
    // "threshB2" is the older id, which is expected to come out as band2_thresh with value -12.
    auto older = paramTree ({ { "threshB2", -12.0f } }, "PARAMS");
    root.getChildWithName ("SLOT_A").removeAllChildren (nullptr);
    root.getChildWithName ("SLOT_A").appendChild (foreign, nullptr);
    root.getChildWithName ("SLOT_B").removeAllChildren (nullptr);
    root.getChildWithName ("SLOT_B").appendChild (older, nullptr);

    KorvaloAudioProcessor processor;
    processor.setParameterPlainValue ("band3_thresh", -44.0f);
    processor.setActiveSlot (true);
    processor.setActiveSlot (false); // slot B now holds the defaults, slot A the -44 edit
    const auto slotABefore = processor.slotA.toXmlString();

    loadState (processor, blobFromTree (root));

    EXPECT_EQ (plain (processor, "band1_thresh"), -25.0f);
    EXPECT_EQ (processor.slotA.toXmlString(), slotABefore) << "a foreign slot child leaves the slot as it was";
    // Only the older name is converted, and the foreign child is dropped rather than renamed.
    EXPECT_EQ (processor.slotB.getType().toString(), "PARAMETERS") << "the older tree name is converted";
    EXPECT_EQ ((float) processor.slotB.getChildWithProperty ("id", "band2_thresh")["value"], -12.0f);

    // Whatever the slots hold, switching keeps the live state saveable and readable.
    for (const bool slotB : { true, false, true })
    {
        processor.setActiveSlot (slotB);
        EXPECT_EQ (processor.parameters.state.getType().toString(), "PARAMETERS");

        // This reloaded processor starts from a changed harmOut, so an equal result shows the save
        // carried every value.
        KorvaloAudioProcessor reloaded;
        reloaded.setParameterPlainValue ("harmOut", 0.5f);
        loadState (reloaded, saveState (processor));
        EXPECT_EQ (allPlainValues (reloaded), allPlainValues (processor));
    }

    EXPECT_EQ (plain (processor, "band2_thresh"), -12.0f);

    // The same holds for a slot handed over directly.
    const auto before = takeSnapshot (processor);
    // Neither a foreign tree nor an invalid empty ValueTree may change anything when passed
    // straight to loadStateFromSlot.
    processor.loadStateFromSlot (foreign);
    processor.loadStateFromSlot ({});
    EXPECT_TRUE (takeSnapshot (processor) == before);
}

TEST (Slots, StateCallsOnAHostThreadWhileTheUserSwitchesSlots)
{
    KorvaloAudioProcessor processor;
    // A fixed seed makes the scrambled starting values the same on every run.
    juce::Random random (17);
    scramble (processor, random);
    // Fills the other slot as well, so the first switches swap between two full states.
    processor.copyStateToOtherSlot();

    std::atomic<bool> hostDone { false };
    std::vector<juce::MemoryBlock> saved;

    std::thread host ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            saved.push_back (saveState (processor));

            // Every eighth save reloads an earlier blob: at i = 7 it is saved[3] and at i = 295 it
            // is saved[147], and the index i / 2 is always below the i + 1 blobs already stored.
            if (i % 8 == 7)
                loadState (processor, saved[(size_t) i / 2]);
        }

        hostDone = true;
    });

    // The message side toggles slots as fast as it can until the host is done, choosing B on even
    // passes and copying on every fifth one.
    for (int i = 0; ! hostDone; ++i)
    {
        processor.setActiveSlot (i % 2 == 0);

        if (i % 5 == 0)
            processor.copyStateToOtherSlot();
    }

    host.join();

    ASSERT_FALSE (saved.empty());

    // Every save made during the switching must still have the full layout: the root type, a live
    // PARAMETERS child and a PARAMETERS tree in each slot.
    for (const auto& blob : saved)
    {
        const auto root = juce::ValueTree::fromXml (xmlTextOf (blob));
        ASSERT_EQ (root.getType().toString(), "ATRIUM5_KVO_STATE");
        ASSERT_TRUE (root.getChildWithName ("PARAMETERS").isValid());
        ASSERT_EQ (root.getChildWithName ("SLOT_A").getChild (0).getType().toString(), "PARAMETERS");
        ASSERT_EQ (root.getChildWithName ("SLOT_B").getChild (0).getType().toString(), "PARAMETERS");
    }

    // No load may leave the restoring flag set once the threads have finished.
    EXPECT_FALSE (processor.restoringState.load());
}

// Linked band edits on the message thread race host loads and saves, and no value may become
// non-finite or leave the threshold range.
TEST (Slots, StateCallsOnAHostThreadWhileTheUserEditsWithLinkAll)
{
    KorvaloAudioProcessor processor;
    processor.setLinkAll (true);
    // Saved with linkAll on, so each host load restores the link and the final check finds it
    // still on.
    const auto saved = saveState (processor);

    std::atomic<bool> hostDone { false };

    std::thread host ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            if (i % 3 == 0)
                loadState (processor, saved);
            else
                saveState (processor);
        }

        hostDone = true;
    });

    for (int i = 0; ! hostDone; ++i)
    {
        // The thresholds stay between -10 and -49 and the ratios between 2 and 8, inside what the
        // final range check allows.
        processor.setParameterPlainValue (bandParamId (i % numBands, "thresh"), -10.0f - (float) (i % 40));
        processor.setParameterPlainValue (bandParamId ((i + 2) % numBands, "ratio"), 2.0f + (float) (i % 7));
    }

    host.join();

    for (auto value : allPlainValues (processor))
        EXPECT_TRUE (std::isfinite (value));

    for (auto threshold : thresholds (processor))
        EXPECT_TRUE (threshold >= -60.0f && threshold <= 0.0f) << threshold;

    EXPECT_FALSE (processor.restoringState.load());
    EXPECT_TRUE (processor.linkAll.load());

    // Once the host is quiet, a linked move behaves as usual again.
    processor.setLinkAll (true);
    processor.setParameterPlainValue ("band1_thresh", -30.0f);
    const auto after = thresholds (processor);
    EXPECT_EQ (lastThresholds (processor), after);
}

// A load on a host thread gives the audio its values at once and leaves the undo history to the
// message thread, which clears it before anything there can reach it: no UNDO goes back past the
// load, whenever it comes, and no edit made after the load is lost when the message thread catches up.
TEST (Slots, AHostLoadClearsTheHistoryBeforeAnyUndoAndKeepsLaterEdits)
{
    KorvaloAudioProcessor source;
    source.setParameterPlainValue ("band1_thresh", -33.0f);
    source.setParameterPlainValue ("mix", 0.25f);
    const auto blob = saveState (source);

    // Wraps one edit in its own transaction and first writes any pending changes, as a user step
    // in the editor would.
    const auto userEdit = [] (KorvaloAudioProcessor& processor, const juce::String& id, float plainValue)
    {
        processor.recordPendingChanges();
        processor.undoManager.beginNewTransaction ("Edit");
        processor.setParameterPlainValue (id, plainValue);
        processor.recordPendingChanges();
        processor.undoManager.beginNewTransaction();
    };

    // The undo is tried both before and after the message loop catches up with the load, and it
    // must find no step in either case.
    for (const bool loopRunsFirst : { false, true })
    {
        SCOPED_TRACE (loopRunsFirst ? "the message loop ran before UNDO" : "UNDO at once");
        KorvaloAudioProcessor processor;
        userEdit (processor, "band1_thresh", -5.0f);
        userEdit (processor, "band2_ratio", 8.0f);
        ASSERT_TRUE (processor.undoManager.canUndo());

        // The load below raises this counter once the message thread has handled it, which
        // waitForSlotPresetChange waits for.
        const auto names = processor.slotPresetChanges.load();
        std::thread ([&] { loadState (processor, blob); }).join();
        EXPECT_EQ (plain (processor, "band1_thresh"), -33.0f) << "the audio has the loaded values at once";
        EXPECT_EQ (plain (processor, "band2_ratio"), defaultPlain (processor, "band2_ratio"));

        if (loopRunsFirst)
        {
            ASSERT_TRUE (waitForSlotPresetChange (processor, names));
        }

        // The editor's UNDO writes pending changes first, as a user step does.
        processor.recordPendingChanges();
        // Both edits made before the load are gone from the history, so undo returns false instead
        // of bringing back their values.
        EXPECT_FALSE (processor.undoManager.undo());
        EXPECT_EQ (allPlainValues (processor), allPlainValues (source));
    }

    // An edit made before the message thread got to the load stays, in the values, the history and a save.
    KorvaloAudioProcessor processor;
    std::thread ([&] { loadState (processor, blob); }).join();
    processor.setParameterPlainValue ("mix", 1.5f);
    processor.setParameterPlainValue ("band4_knee", 9.0f);
    userEdit (processor, "band5_ratio", 3.0f);

    EXPECT_EQ (plain (processor, "mix"), 1.5f);
    EXPECT_EQ (plain (processor, "band4_knee"), 9.0f);
    EXPECT_EQ (plain (processor, "band1_thresh"), -33.0f);
    KorvaloAudioProcessor reloaded;
    loadState (reloaded, saveState (processor));
    EXPECT_EQ (allPlainValues (reloaded), allPlainValues (processor));
    // The userEdit step is the only undoable one: after it is undone, band5_ratio is back at its
    // default and a second undo fails.
    ASSERT_TRUE (processor.undoManager.undo()) << "the edit after the load is a step";
    EXPECT_EQ (plain (processor, "band5_ratio"), defaultPlain (processor, "band5_ratio"));
    EXPECT_FALSE (processor.undoManager.undo());

    // A processor deleted before the message thread got to a load is left alone afterwards.
    {
        auto doomed = std::make_unique<KorvaloAudioProcessor>();
        std::thread ([&] { loadState (*doomed, blob); doomed->setCurrentProgram (2); }).join();
        doomed.reset();
    }

    // Running the message loop for 50 ms lets that waiting work run after the processor is gone,
    // and it must not touch the deleted object.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
