// Factory programs and user presets as undo steps of their own, and what a host thread's load or
// program leaves to the message thread.
//
// The parameter state writes changed values into its tree, and so into the undo history, whenever it
// flushes: on its timer, or when a copy of the state is taken. Without steps of their own, a load's
// values landed in whatever transaction the user had last opened, and one UNDO took back the load
// together with the edit before it.
#include "processor/PluginProcessor.h"

#include "processor/MessageThread.h"

namespace
{
// What the active slot was loaded from and the current program, before and after one load. The
// parameter values of the load are the other actions of the same transaction.
class LoadedFromAction final : public juce::UndoableAction
{
public:
    LoadedFromAction (KorvaloAudioProcessor& p, const KorvaloAudioProcessor::LoadedFrom& beforeLoad,
                      const KorvaloAudioProcessor::LoadedFrom& afterLoad)
        : processor (p), before (beforeLoad), after (afterLoad)
    {
    }

    bool perform() override
    {
        processor.restoreLoadedFrom (after);
        return true;
    }

    bool undo() override
    {
        processor.restoreLoadedFrom (before);
        return true;
    }

    int getSizeInUnits() override { return (int) sizeof (*this); }

private:
    KorvaloAudioProcessor& processor;
    const KorvaloAudioProcessor::LoadedFrom before, after;
};

// The state's only public flush; the copy it returns is small and this runs once per step.
void flushParameterValues (juce::AudioProcessorValueTreeState& parameters)
{
    juce::ignoreUnused (parameters.copyState());
}
} // namespace

KorvaloAudioProcessor::LoadedFrom KorvaloAudioProcessor::getLoadedFrom() const
{
    return { getActiveSlotPreset(), currentProgram.load() };
}

void KorvaloAudioProcessor::restoreLoadedFrom (const LoadedFrom& loadedFrom)
{
    const auto programChanged = currentProgram.exchange (loadedFrom.program) != loadedFrom.program;
    setActiveSlotPreset (loadedFrom.slotPreset);

    // UNDO or REDO of a program: the host's program selector names the program now current.
    if (programChanged)
        updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

KorvaloAudioProcessor::LoadedFrom KorvaloAudioProcessor::beginLoadStep (const juce::String& name)
{
    jassert (mayActAsMessageThread());
    recordPendingChanges();
    undoManager.beginNewTransaction (name);
    return getLoadedFrom();
}

void KorvaloAudioProcessor::endLoadStep (const LoadedFrom& before, const LoadedFrom& after, const juce::String& name)
{
    jassert (mayActAsMessageThread());
    flushParameterValues (parameters);

    if (after != before)
        undoManager.perform (new LoadedFromAction (*this, before, after));

    // Names the load's transaction when it holds anything; otherwise only the name of one not yet begun.
    undoManager.setCurrentTransactionName (name);
    undoManager.beginNewTransaction();
}

void KorvaloAudioProcessor::recordPendingChanges()
{
    takeHostChanges();
    flushParameterValues (parameters);
}

void KorvaloAudioProcessor::takeHostChanges()
{
    if (! mayActAsMessageThread())
    {
        jassertfalse;
        return;
    }

    const juce::ScopedLock lock (slotLock);
    hostChangesUpdate.cancelPendingUpdate();
    const auto changes = std::exchange (pendingHostChanges, {});

    if (changes.loaded)
    {
        // The load's values join the tree, and then leave the history with everything before them.
        // The tree is refreshed rather than replaced: a replacement would apply its values to the
        // parameters again and could put back an older one over a value set meanwhile on another
        // thread, while the flush leaves the parameters alone. Its entries for ids no parameter has
        // stay behind; a save writes those of the load (liveTreeEntries).
        flushParameterValues (parameters);
        undoManager.clearUndoHistory();

        if (changes.forgetsSlotPresets)
            forgetSlotPresets();
    }

    if (const auto& step = changes.program)
    {
        // The program's values may have been written into the history already, by the parameter
        // state's timer: into a transaction of their own, because every user step is closed once its
        // gesture ends (a program arriving in the middle of a drag joins the drag's step). What is
        // still pending joins them here.
        const LoadedFrom before { getActiveSlotPreset(), step->programBefore };
        setActiveSlotPreset ({ step->program, {} });
        endLoadStep (before, getLoadedFrom(), step->name);
    }
}
