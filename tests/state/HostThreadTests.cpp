// State and program calls on a host thread while the user works on the message thread and the audio
// thread plays automation: the parameter tree and the undo history stay the message thread's, and a
// save is never older than the values it was taken after.
#include "StateFixtures.h"

#include "processor/MessageThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

using namespace statetest;

namespace
{
// Counts the changes of the live parameter tree made off the message thread. JUCE's replaceState
// redirects the tree, and clears the undo history with it, so that counts as a change as well. It
// listens to the processor's own member, which keeps its listeners when it is replaced.
class TreeThreadWatch final : private juce::ValueTree::Listener
{
public:
    explicit TreeThreadWatch (juce::ValueTree& tree) : watched (tree) { watched.addListener (this); }
    ~TreeThreadWatch() override { watched.removeListener (this); }

    int offMessageThread() const { return count.load(); }

private:
    void note()
    {
        if (! isMessageThread())
            ++count;
    }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { note(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { note(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { note(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { note(); }
    void valueTreeRedirected (juce::ValueTree&) override { note(); }

    juce::ValueTree& watched;
    std::atomic<int> count { 0 };
};

// Every plain value one parameter takes, on any thread, in order. It is told before the parameter
// state's raw value changes, so a value a save can read is already here.
class ValueLog final : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ValueLog (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ValueLog() override { parameter.removeListener (this); }

    size_t size() const
    {
        const std::scoped_lock lock (mutex);
        return values.size();
    }

    // Whether the parameter held this value at some point from entry `from` on, up to entry `to`.
    bool held (float value, size_t from, size_t to) const
    {
        const std::scoped_lock lock (mutex);

        for (auto i = from; i < juce::jmin (to, values.size()); ++i)
            if (values[i] == value)
                return true;

        return false;
    }

private:
    void parameterValueChanged (int, float) override
    {
        const auto value = parameter.convertFrom0to1 (parameter.getValue());
        const std::scoped_lock lock (mutex);
        values.push_back (value);
    }

    void parameterGestureChanged (int, bool) override {}

    juce::RangedAudioParameter& parameter;
    mutable std::mutex mutex;
    std::vector<float> values;
};

float savedValue (const juce::MemoryBlock& blob, const juce::String& id)
{
    const auto root = juce::ValueTree::fromXml (xmlTextOf (blob));
    return (float) root.getChildWithName ("PARAMETERS").getChildWithProperty ("id", id)["value"];
}

// A save the host took right after setting a parameter, and where the value log stood then.
struct HostSave
{
    juce::MemoryBlock blob;
    float set = 0.0f;
    size_t logBefore = 0, logAfter = 0;
};
} // namespace

// The host thread saves, loads and picks programs every few milliseconds; the message thread does
// what a user does; the audio thread automates eight parameters per block. The host sets one
// parameter that nothing else edits (programs and UNDO still may) just before each save.
TEST (HostThreads, StateCallsOnAHostThreadLeaveTheTreeToTheMessageThreadAndSaveCurrentValues)
{
    KorvaloAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    const juce::String hostId = "outputTrim";
    auto& hostParameter = *processor.parameters.getParameter (hostId);
    TreeThreadWatch treeWatch (processor.parameters.state);
    ValueLog hostLog (hostParameter);

    const auto runFor = std::chrono::milliseconds (2500);
    const auto end = std::chrono::steady_clock::now() + runFor;
    const auto running = [end] { return std::chrono::steady_clock::now() < end; };

    std::vector<HostSave> saves;
    std::atomic<int> hostLoads { 0 }, hostPrograms { 0 }, audioBlocks { 0 };

    std::thread host ([&]
    {
        juce::MemoryBlock earlier;

        for (int i = 0; running(); ++i)
        {
            HostSave save;
            save.set = hostParameter.convertFrom0to1 (hostParameter.convertTo0to1 (-20.0f + 0.1f * (float) (i % 400)));
            save.logBefore = hostLog.size();
            hostParameter.setValueNotifyingHost (hostParameter.convertTo0to1 (save.set));
            processor.getStateInformation (save.blob);
            save.logAfter = hostLog.size();

            if (i % 4 == 1)
            {
                loadState (processor, earlier.isEmpty() ? save.blob : earlier);
                ++hostLoads;
            }

            if (i % 4 == 3)
            {
                processor.setCurrentProgram (i % processor.getNumPrograms());
                ++hostPrograms;
            }

            if (i % 16 == 0)
                earlier = save.blob;

            saves.push_back (std::move (save));
            std::this_thread::sleep_for (std::chrono::milliseconds (1 + i % 3));
        }
    });

    std::thread audio ([&]
    {
        static const char* const automated[] = { "band1_thresh", "band2_ratio", "band3_attack", "band4_makeup",
                                                 "band5_knee", "band6_release", "mix", "harmOut" };
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        for (int block = 0; running(); ++block)
        {
            for (int p = 0; p < 8; ++p)
            {
                auto* parameter = processor.parameters.getParameter (automated[p]);
                parameter->setValueNotifyingHost ((float) ((block * 7 + p * 13) % 100) / 100.0f);
            }

            buffer.clear();
            processor.processBlock (buffer, midi);
            ++audioBlocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // The message thread as a user: gesture edits, UNDO, REDO, programs, A/B, COPY, LINK ALL, and
    // the editor's look at the history every frame.
    auto& history = processor.undoManager;
    int userActions = 0;

    for (int i = 0; running(); ++i)
    {
        switch (i % 9)
        {
            case 0:
            case 1:
            {
                auto* parameter = processor.parameters.getParameter (bandParamId (i % numBands, "thresh"));
                history.beginNewTransaction ("Edit");
                parameter->beginChangeGesture();
                processor.setParameterPlainValue (parameter->paramID, -10.0f - (float) (i % 40));
                parameter->endChangeGesture();
                processor.recordPendingChanges();
                history.beginNewTransaction();
                break;
            }
            case 2:
            case 3:
                processor.recordPendingChanges();
                history.undo();
                break;
            case 4:
                processor.recordPendingChanges();
                history.redo();
                break;
            case 5:
                processor.setCurrentProgram ((i / 9) % processor.getNumPrograms());
                break;
            case 6:
                processor.setActiveSlot (! processor.usingB.load());
                break;
            case 7:
                processor.copyStateToOtherSlot();
                break;
            case 8:
                processor.setLinkAll (! processor.linkAll.load());
                break;
            default:
                break;
        }

        ++userActions;
        juce::ignoreUnused (history.canUndo(), history.canRedo());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    host.join();
    audio.join();

    // All three did their part many times over, or the test proves nothing.
    EXPECT_GT (saves.size(), 100u);
    EXPECT_GT (hostLoads.load(), 20);
    EXPECT_GT (hostPrograms.load(), 20);
    EXPECT_GT (audioBlocks.load(), 100);
    EXPECT_GT (userActions, 100);

    EXPECT_EQ (treeWatch.offMessageThread(), 0) << "the parameter tree and the undo history were changed off the message thread";

    int stale = 0;

    for (const auto& save : saves)
    {
        const auto value = savedValue (save.blob, hostId);

        if (! hostLog.held (value, save.logBefore, save.logAfter))
        {
            if (stale++ == 0)
                ADD_FAILURE() << "a save holds " << value << " dB, set to " << save.set << " dB just before";
        }
    }

    EXPECT_EQ (stale, 0) << "of " << saves.size() << " saves";

    for (auto value : allPlainValues (processor))
        EXPECT_TRUE (std::isfinite (value));

    EXPECT_FALSE (processor.restoringState.load());
}
