// Factory programs: the list the host sees and what applying each one leaves behind.
#include "StateFixtures.h"

#include "processor/FactoryPresets.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace statetest;

TEST (Programs, SixNamedProgramsWithTheirSizes)
{
    KorvaloAudioProcessor processor;
    const std::pair<const char*, size_t> expected[] = {
        { "Default", 0 }, { "Vocal De-Ess", 12 }, { "Bass Tightener", 11 },
        { "Mastering Gentle", 36 }, { "Presence Control", 8 }, { "Pumpy Multi", 9 },
    };

    ASSERT_EQ (processor.getNumPrograms(), 6);
    ASSERT_EQ (getFactoryPresets().size(), 6u);
    EXPECT_EQ (&getFactoryPresets(), &getFactoryPresets()) << "one list for the whole process";

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (processor.getProgramName (i), expected[i].first);
        EXPECT_EQ (juce::String (getFactoryPresets()[(size_t) i].name), expected[i].first);
        EXPECT_EQ (getFactoryPresets()[(size_t) i].values.size(), expected[i].second) << expected[i].first;

        // Every pair names a real parameter with a value inside its range.
        for (const auto& [id, value] : getFactoryPresets()[(size_t) i].values)
        {
            auto* parameter = processor.parameters.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            EXPECT_NEAR (parameter->getNormalisableRange().snapToLegalValue (value), value, 1.0e-4f) << id;
        }
    }

    EXPECT_EQ (processor.getProgramName (6), "");
    EXPECT_EQ (processor.getProgramName (-1), "");

    processor.changeProgramName (1, "Renamed");
    EXPECT_EQ (processor.getProgramName (1), "Vocal De-Ess");
}

TEST (Programs, EachProgramIsItsValuesOverTheDefaults)
{
    // Values that differ from the defaults, per program (the rest of the 92 must be at their defaults).
    const std::map<juce::String, float> expected[] = {
        {},
        { { "band5_thresh", -30 }, { "band5_ratio", 6 }, { "band5_attack", 0.5f }, { "band5_release", 60 },
          { "band5_detHpfHz", 200 }, { "band6_thresh", -28 }, { "band6_ratio", 8 }, { "band6_attack", 0.3f },
          { "band6_release", 50 }, { "band6_detHpfHz", 200 }, { "xover4", 5000 }, { "xover5", 9000 } },
        { { "xover1", 100 }, { "xover2", 300 }, { "band1_thresh", -26 }, { "band1_ratio", 5 }, { "band1_attack", 15 },
          { "band1_release", 180 }, { "band1_makeup", 2 }, { "band1_detHpfHz", 30 }, { "band2_thresh", -22 },
          { "band2_ratio", 3.5f }, { "band2_release", 150 } },
        {}, // every band alike, filled below
        { { "band4_thresh", -26 }, { "band4_ratio", 3 }, { "band4_attack", 5 }, { "band4_release", 120 },
          { "band5_thresh", -24 }, { "band5_ratio", 3 }, { "band5_attack", 5 }, { "band5_release", 120 } },
        { { "band1_thresh", -28 }, { "band1_ratio", 8 }, { "band1_attack", 8 }, { "band1_release", 90 },
          { "band1_makeup", 3 }, { "band2_thresh", -24 }, { "band2_ratio", 6 }, { "band2_release", 110 },
          { "harmOut", 0.25f } },
    };

    auto mastering = expected[3];
    for (int band = 0; band < numBands; ++band)
        for (const auto& [suffix, value] : { std::pair<const char*, float> { "thresh", -22 }, { "ratio", 2 }, { "knee", 8 },
                                             { "attack", 30 }, { "release", 250 }, { "detector", 0 } })
            mastering[bandParamId (band, suffix)] = value;

    for (int index = 0; index < 6; ++index)
    {
        SCOPED_TRACE (getFactoryPresets()[(size_t) index].name);
        const auto& values = index == 3 ? mastering : expected[index];

        KorvaloAudioProcessor processor;
        juce::Random random (index);
        scramble (processor, random);
        processor.engine.resetRequested = false;

        processor.setCurrentProgram (index);

        EXPECT_EQ (processor.getCurrentProgram(), index);
        EXPECT_TRUE (processor.engine.resetRequested.load());
        EXPECT_FALSE (processor.restoringState.load());
        EXPECT_EQ (lastThresholds (processor), thresholds (processor));

        for (auto* parameter : processor.getParameters())
        {
            const auto& id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).paramID;
            const auto found = values.find (id);
            const auto want = found != values.end() ? found->second : defaultPlain (processor, id);
            EXPECT_NEAR (plain (processor, id), want, 1.0e-4f) << id;
        }
    }
}

TEST (Programs, LeaveSlotsFlagsAndUndoHistoryAlone)
{
    KorvaloAudioProcessor processor;
    processor.setActiveSlot (true);
    processor.setLinkAll (true);
    processor.dspVersion = 1;
    processor.undoManager.beginNewTransaction();
    processor.setParameterPlainValue ("mix", 0.5f);
    processor.parameters.copyState();
    const auto before = takeSnapshot (processor);

    // Starting from the defaults with LINK ALL on: only bands 4 and 5 change, nothing is copied.
    processor.setParameterPlainValue ("mix", 1.0f);
    processor.setCurrentProgram (4);

    EXPECT_EQ (thresholds (processor), (std::vector<float> { -18, -18, -18, -26, -24, -18 }));
    EXPECT_EQ (lastThresholds (processor), (std::vector<float> { -18, -18, -18, -26, -24, -18 }));
    EXPECT_EQ (plain (processor, "band1_ratio"), 4.0f);
    EXPECT_TRUE (processor.undoManager.canUndo()) << "a program is not a state load";
    EXPECT_EQ (processor.slotA.toXmlString(), before.slotA);
    EXPECT_EQ (processor.slotB.toXmlString(), before.slotB);
    EXPECT_TRUE (processor.usingB.load());
    EXPECT_TRUE (processor.linkAll.load());
    EXPECT_EQ (processor.dspVersion.load(), 1);
}

TEST (Programs, IndexOutsideTheListChangesNothing)
{
    for (const int index : { -1, 6, 1000 })
    {
        KorvaloAudioProcessor processor;
        processor.setCurrentProgram (2);
        processor.setParameterPlainValue ("band3_thresh", -41.0f);
        processor.engine.resetRequested = false;
        const auto before = allPlainValues (processor);

        processor.setCurrentProgram (index);

        EXPECT_EQ (processor.getCurrentProgram(), 2);
        EXPECT_EQ (allPlainValues (processor), before);
        EXPECT_FALSE (processor.engine.resetRequested.load());
    }
}

// A host may choose a program on a thread of its own. The undo history belongs to the message thread:
// the program is recorded there as a step of its own, and only there.
TEST (Programs, AProgramFromAHostThreadIsAStepOfItsOwnRecordedOnTheMessageThread)
{
    KorvaloAudioProcessor processor;
    auto& history = processor.undoManager;
    const auto pump = [] (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); };
    const auto fromHost = [&processor] (int index) { std::thread ([&processor, index] { processor.setCurrentProgram (index); }).join(); };

    // A user's edit as the editor makes it: its own transaction, written into the history and
    // closed when its gesture ends.
    const auto edit = [&] (const juce::String& id, float plain)
    {
        history.beginNewTransaction ("Edit");
        processor.setParameterPlainValue (id, plain);
        processor.recordPendingChanges();
        history.beginNewTransaction();
    };

    struct Case
    {
        const char* what;
        int waitMs; // before UNDO: the message loop may record the step first, or UNDO has to
    };

    for (const auto& c : { Case { "UNDO at once", 0 }, Case { "UNDO once the message loop ran", 600 } })
    {
        SCOPED_TRACE (c.what);
        processor.setCurrentProgram (0);
        history.clearUndoHistory();
        const auto started = allPlainValues (processor);
        const auto startedFrom = processor.getLoadedFrom();

        edit ("band1_thresh", -30.0f);
        edit ("band2_ratio", 7.0f);

        // The host's thread leaves the history alone: the step UNDO just took back is still there to redo.
        ASSERT_TRUE (history.undo());
        const auto undone = allPlainValues (processor);
        const auto namesShown = processor.slotPresetChanges.load();
        fromHost (5);
        EXPECT_TRUE (history.canRedo());
        EXPECT_EQ (processor.getCurrentProgram(), 5) << "the host sees its program at once";
        const auto loaded = allPlainValues (processor);

        if (c.waitMs > 0)
        {
            pump (c.waitMs);
            EXPECT_NE (processor.slotPresetChanges.load(), namesShown) << "the message loop names the program";
            EXPECT_EQ (processor.getActiveSlotPreset().program, 5);
        }

        processor.recordPendingChanges(); // as UNDO does first
        ASSERT_TRUE (history.undo());
        EXPECT_EQ (allPlainValues (processor), undone) << "one UNDO takes back the program alone";
        EXPECT_EQ (processor.getLoadedFrom(), startedFrom);
        ASSERT_TRUE (history.undo());
        EXPECT_EQ (allPlainValues (processor), started);
        EXPECT_FALSE (history.canUndo());

        ASSERT_TRUE (history.redo());
        ASSERT_TRUE (history.redo());
        EXPECT_EQ (allPlainValues (processor), loaded);
        EXPECT_EQ (processor.getCurrentProgram(), 5);
        EXPECT_EQ (processor.getActiveSlotPreset().program, 5);
    }

    // A slot switch clears the history: a host program still waiting to be recorded adds nothing.
    edit ("mix", 1.5f);
    fromHost (2);
    processor.setActiveSlot (true);
    pump (100);
    processor.recordPendingChanges();
    EXPECT_FALSE (history.canUndo());

    // So does a state load on a host thread.
    const auto saved = saveState (processor);
    fromHost (4);
    std::thread ([&] { loadState (processor, saved); }).join();
    pump (100);
    processor.recordPendingChanges();
    EXPECT_FALSE (history.canUndo());
}

// Programs the host picks one after another before the message thread records them make one step:
// UNDO gives back the values, the program and the slot's preset name from before the first, and
// REDO the last program with its name.
TEST (Programs, HostProgramsInARowAreOneStepThatUndoesToBeforeTheFirst)
{
    KorvaloAudioProcessor processor;
    processor.setCurrentProgram (2);
    processor.setParameterPlainValue ("mix", 0.5f);
    processor.recordPendingChanges();
    processor.undoManager.beginNewTransaction();
    const auto before = allPlainValues (processor);
    const auto beforeFrom = processor.getLoadedFrom();
    ASSERT_EQ (beforeFrom.slotPreset.program, 2);

    std::thread ([&processor]
    {
        processor.setCurrentProgram (4);
        processor.setCurrentProgram (0);
    }).join();

    const auto loaded = allPlainValues (processor);
    processor.recordPendingChanges(); // as UNDO does first
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (processor.getLoadedFrom(), beforeFrom);
    EXPECT_EQ (allPlainValues (processor), before);

    ASSERT_TRUE (processor.undoManager.redo());
    EXPECT_EQ (processor.getLoadedFrom(), (KorvaloAudioProcessor::LoadedFrom { { 0, {} }, 0 }));
    EXPECT_EQ (allPlainValues (processor), loaded);
}

// UNDO or REDO that changes the current program tells the host, as picking a program does, so that
// its program selector names the program now current; a step that leaves the program tells it nothing.
TEST (Programs, UndoAndRedoOfAProgramTellTheHostTheProgramChanged)
{
    struct ProgramWatch final : juce::AudioProcessorListener
    {
        explicit ProgramWatch (KorvaloAudioProcessor& p) : processor (p) {}

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.programChanged)
                programs.push_back (processor.getCurrentProgram());
        }

        KorvaloAudioProcessor& processor;
        std::vector<int> programs;
    };

    KorvaloAudioProcessor processor;
    ProgramWatch watch (processor);
    processor.addListener (&watch);

    processor.setCurrentProgram (3);
    processor.undoManager.beginNewTransaction ("Edit");
    processor.setParameterPlainValue ("mix", 0.5f);
    processor.recordPendingChanges();
    processor.undoManager.beginNewTransaction();
    watch.programs.clear();

    ASSERT_TRUE (processor.undoManager.undo()); // the edit
    EXPECT_TRUE (watch.programs.empty());
    ASSERT_TRUE (processor.undoManager.undo()); // the program
    EXPECT_EQ (watch.programs, (std::vector<int> { 0 }));
    ASSERT_TRUE (processor.undoManager.redo());
    EXPECT_EQ (watch.programs, (std::vector<int> { 0, 3 }));

    processor.removeListener (&watch);
}
