// The plug-in processor that both wrappers create: parameters, undo history, engine, A/B slots, LINK ALL.
#pragma once

#include "presets/PresetManagerConfig.h"
#include "processor/DspEngine.h"
#include "processor/ParameterIds.h"
#include "processor/RestoringCount.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>

class KorvaloAudioProcessor : public juce::AudioProcessor,
                              public juce::AudioProcessorValueTreeState::Listener,
                              public juce::AsyncUpdater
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

    // juce::AsyncUpdater. Tells the host the engine's latency if it differs from the reported one; the
    // processor's own watch calls it on the message thread (the audio thread never posts it).
    void handleAsyncUpdate() override;

    // A/B slots and saved state
    void loadStateFromSlot (juce::ValueTree state);
    void copyStateToOtherSlot();
    void setActiveSlot (bool useSlotB);
    static void migrateLegacyParamIds (juce::ValueTree tree);
    static juce::ValueTree convertLegacyParamsTree (juce::ValueTree legacy, const juce::Identifier& parameterTreeType);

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
    // open now, after a program that the host applied meanwhile has become a step of its own.
    void recordPendingChanges();

    // LINK ALL and parameter edits by plain value
    void setLinkAll (bool shouldLink);
    void snapshotBandThresholds();
    void setParameterPlainValue (const juce::String& parameterId, float plainValue);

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
    // Guarded by slotLock, indexed by usingB. Every change also counts up slotPresetChanges, which
    // the editor polls without the lock.
    SlotPreset slotPresets[2];
    std::atomic<int> slotPresetChanges { 0 };
    std::atomic<bool> linkAll { false };
    std::atomic<int> dspVersion { 2 };
    // Raised by every load, program and linked edit: while it is, nothing is linked.
    RestoringCount restoringState;

    // Written by state loads and programs on host threads as well as by LINK ALL on the message thread.
    std::atomic<float> lastBandThresholds[numBands] {};
    std::atomic<int> currentProgram { 0 };

private:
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

    // Message thread: closes the step before (with what is still pending in it) and opens the load's.
    LoadedFrom beginLoadStep (const juce::String& name);
    // Message thread: records the load's values and what it was loaded from, and closes its step so
    // that no later change joins it.
    void endLoadStep (const LoadedFrom& before, const LoadedFrom& after, const juce::String& name);

    // The undo history belongs to the message thread, so a program that the host applies on another
    // thread leaves its step to be recorded there, as soon as that thread gets to it (or earlier, when
    // the next step begins or UNDO is pressed). Programs applied before that make one step together.
    class HostLoadSteps final : private juce::AsyncUpdater
    {
    public:
        explicit HostLoadSteps (KorvaloAudioProcessor& owner) : processor (owner) {}
        ~HostLoadSteps() override { cancelPendingUpdate(); }

        void add (const LoadedFrom& before, const LoadedFrom& after, const juce::String& name);
        void recordNow() { handleUpdateNowIfNeeded(); }
        // A load that clears the history leaves nothing to record.
        void forget();

    private:
        void handleAsyncUpdate() override;

        struct Pending
        {
            LoadedFrom before, after;
            juce::String name;
        };

        KorvaloAudioProcessor& processor;
        juce::CriticalSection lock;
        std::optional<Pending> pending;
    };

    HostLoadSteps hostLoadSteps { *this };

    // The user preset being loaded through the preset manager's hooks (message thread).
    std::optional<LoadedFrom> userPresetLoadBefore;
    juce::String userPresetLoadName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaloAudioProcessor)
};
