// The plug-in processor that both wrappers create: parameters, undo history, engine, A/B slots, LINK ALL.
#pragma once

#include "presets/PresetManagerConfig.h"
#include "processor/DspEngine.h"
#include "processor/LoadCount.h"
#include "processor/ParameterIds.h"
#include "processor/RestoringCount.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

// The latency reaches the host without an AsyncUpdater: the audio thread only marks a change in the
// engine, and the processor's own timer on the message thread reports it (reportLatency).
class KorvaloAudioProcessor : public juce::AudioProcessor,
                              public juce::AudioProcessorValueTreeState::Listener
{
public:
    KorvaloAudioProcessor();
    ~KorvaloAudioProcessor() override;

    // juce::AudioProcessor (double precision is not supported: the wrappers call the float callbacks)
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // juce::AudioProcessorValueTreeState::Listener
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Tells the host the engine's latency if it differs from the reported one (setLatencySamples, which
    // calls updateHostDisplay). The processor's own watch calls it on the message thread.
    void reportLatency();

    // A/B slots and saved state
    void loadStateFromSlot (juce::ValueTree state);
    void copyStateToOtherSlot();
    void setActiveSlot (bool useSlotB);
    static void migrateLegacyParamIds (juce::ValueTree tree);
    static juce::ValueTree convertLegacyParamsTree (juce::ValueTree legacy, const juce::Identifier& parameterTreeType);

    // The live parameter tree as a save writes it, from any thread: the parameters' current values in
    // the order of the tree last loaded, with the entries of that tree that name no parameter of this
    // build. Reads no tree the message thread may be changing, and writes nothing into the history.
    juce::ValueTree getParameterTreeForSave() const;

    // What each slot was last loaded from, so that the preset box names what the active slot holds:
    // a factory program, a user preset by name, or nothing known (program -1, no name). Kept only
    // while the processor lives; a loaded state names nothing.
    struct SlotPreset
    {
        int program = -1;
        juce::String userPreset;

        bool operator== (const SlotPreset& other) const { return program == other.program && userPreset == other.userPreset; }
        bool operator!= (const SlotPreset& other) const { return ! operator== (other); }
    };

    SlotPreset getActiveSlotPreset() const;
    // The editor's preset actions: a user preset now held by the active slot, or none (empty name).
    void setActiveSlotUserPreset (const juce::String& name);
    void setActiveSlotPreset (SlotPreset preset);
    void forgetSlotPresets();

    // A factory program or a user preset is one undo step of its own: UNDO gives back the values from
    // before it, and what the active slot was loaded from and the current program with them, so the
    // preset box names what it named before. Steps are recorded on the message thread only.
    struct LoadedFrom
    {
        SlotPreset slotPreset;
        int program = 0;

        bool operator== (const LoadedFrom& other) const { return slotPreset == other.slotPreset && program == other.program; }
        bool operator!= (const LoadedFrom& other) const { return ! operator== (other); }
    };

    LoadedFrom getLoadedFrom() const;
    void restoreLoadedFrom (const LoadedFrom& loadedFrom);
    // Message thread: writes every parameter change not yet in the undo history into the transaction
    // open now, after what a host thread left to this thread (a load, a program) has been done.
    void recordPendingChanges();

    // LINK ALL and parameter edits by plain value
    void setLinkAll (bool shouldLink);
    void snapshotBandThresholds();
    void setParameterPlainValue (const juce::String& parameterId, float plainValue);

    // Message thread: what to do whenever a change gesture ends on that thread (the editor closes its
    // undo step there); nothing when empty.
    void setGestureEndHandler (std::function<void()> handler);

    morlen::presets::PresetManagerConfig buildPresetManagerConfig();
    void requestEngineReset();

    // The per-block parameter snapshot, read from the cached raw values.
    EngineSettings makeEngineSettings() const;

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;
    DspEngine engine;

    std::atomic<float>* bandParamValues[numBands][numBandParams] {};
    std::atomic<float>* harmInValue = nullptr;
    std::atomic<float>* harmInModeValue = nullptr;
    std::atomic<float>* harmOsValue = nullptr;
    std::atomic<float>* harmCompValue = nullptr;
    std::atomic<float>* lowLatencyValue = nullptr;
    std::atomic<float>* harmOutValue = nullptr;
    std::atomic<float>* mixValue = nullptr;
    std::atomic<float>* outputTrimValue = nullptr;
    std::atomic<float>* lookaheadMsValue = nullptr;
    std::atomic<float>* xoverValues[numCrossovers] {};

    juce::ValueTree slotA;
    juce::ValueTree slotB;

    // Guards the slots and keeps each state or slot operation whole against the others; taken by host
    // threads and the message thread, never by the audio thread.
    juce::CriticalSection slotLock;

    // Host threads (state calls) and the message thread (A/B, COPY) both touch these, so they are atomic.
    std::atomic<bool> usingB { false };
    // Guarded by slotLock, indexed by usingB, changed on the message thread only. Every change also
    // counts up slotPresetChanges, which the editor polls without the lock.
    SlotPreset slotPresets[2];
    std::atomic<int> slotPresetChanges { 0 };
    std::atomic<bool> linkAll { false };
    std::atomic<int> dspVersion { 2 };
    // Raised by every load, program and linked edit: while it is, nothing is linked.
    RestoringCount restoringState;
    // Raised by every program, slot, state and user-preset load from before its first value to after its
    // engine reset request: while it is, the audio plays the settings it had before (blockSettings).
    LoadCount loadsInProgress;

    // Written by state loads and programs on host threads as well as by LINK ALL on the message thread.
    std::atomic<float> lastBandThresholds[numBands] {};
    std::atomic<int> currentProgram { 0 };

private:
    // One entry of the live parameter tree as the last load left it. A save writes the parameter's
    // current value, or, for an id that no parameter of this build has, what the entry held.
    struct TreeEntry
    {
        juce::String id;
        const std::atomic<float>* value = nullptr; // null for an id no parameter of this build has
        juce::var foreignValue;
    };

    // Guarded by slotLock; set by every load on whichever thread it runs.
    std::vector<TreeEntry> liveTreeEntries;

    // Audio thread only: the settings of the last block that began with no load in progress.
    EngineSettings blockSettings;

    // Audio thread: refreshes blockSettings unless a load is in progress.
    void takeBlockSettings() noexcept;

    void rememberLiveTree (const juce::ValueTree& tree);
    void loadParameterTree (const juce::ValueTree& state, bool forgetsSlotPresets);
    // A host thread's load: the audio gets the values at once, the message thread the rest.
    void applyValuesOf (const juce::ValueTree& tree);

    // Looks on the message thread for a latency change that the audio thread has marked in the engine.
    // The audio thread only sets that mark: posting a message from there would allocate and write to
    // the message queue's socket, and could wait on its lock.
    struct LatencyWatch final : private juce::Timer
    {
        explicit LatencyWatch (KorvaloAudioProcessor& p) : processor (p) {}
        ~LatencyWatch() override { stopTimer(); }

        void start() { startTimer (periodMs); }
        void stop() { stopTimer(); }

    private:
        void timerCallback() override;

        // Well under what a host would notice, and a poll costs one atomic exchange.
        static constexpr int periodMs = 40;
        KorvaloAudioProcessor& processor;
    };

    LatencyWatch latencyWatch { *this };

    // Hands gesture ends on the message thread to the handler. The audio thread walks the processor's
    // listeners with host automation and calls each one outside JUCE's lock, so this one lives as long
    // as the processor: added once it is whole, removed before anything of the processor is destroyed.
    class GestureEnds final : public juce::AudioProcessorListener
    {
    public:
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override;

        // Message thread only, so the audio thread, which only asks which thread it is on, never reads it.
        std::function<void()> handler;
    };

    GestureEnds gestureEnds;

    // Message thread: closes the step before (with what is still pending in it) and opens the load's.
    LoadedFrom beginLoadStep (const juce::String& name);
    // Message thread: records the load's values and what it was loaded from, and closes its step so
    // that no later change joins it.
    void endLoadStep (const LoadedFrom& before, const LoadedFrom& after, const juce::String& name);

    // The user preset being loaded through the preset manager's hooks (message thread).
    std::optional<LoadedFrom> userPresetLoadBefore;
    juce::String userPresetLoadName;

    // The undo history, the parameter tree and the slots' preset names belong to the message thread. A
    // load or a program on a host thread leaves its part there to be done as soon as that thread gets
    // to it, or earlier, when the user's next step begins or UNDO is pressed (takeHostChanges).
    struct HostProgramStep
    {
        int programBefore = 0, program = 0;
        juce::String name;
    };

    struct HostChanges
    {
        bool loaded = false, forgetsSlotPresets = false;
        // Programs applied one after another make one step, which UNDO takes back to before the first.
        std::optional<HostProgramStep> program;
    };

    // Guarded by slotLock.
    HostChanges pendingHostChanges;

    // Message thread; takes slotLock, so that no host thread adds to what it is doing.
    void takeHostChanges();

    class HostChangesUpdate final : private juce::AsyncUpdater
    {
    public:
        explicit HostChangesUpdate (KorvaloAudioProcessor& owner) : processor (owner) {}
        // Nothing left for a deleted processor is delivered.
        ~HostChangesUpdate() override { cancelPendingUpdate(); }

        using juce::AsyncUpdater::cancelPendingUpdate;
        using juce::AsyncUpdater::triggerAsyncUpdate;

    private:
        void handleAsyncUpdate() override { processor.takeHostChanges(); }

        KorvaloAudioProcessor& processor;
    };

    // Last, so that it is cancelled before anything it reaches is destroyed.
    HostChangesUpdate hostChangesUpdate { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaloAudioProcessor)
};
