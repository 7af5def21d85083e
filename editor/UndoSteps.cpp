#include "editor/UndoSteps.h"

#include "processor/PluginProcessor.h"

namespace undosteps
{
void flushPendingChanges (KorvaloAudioProcessor& processor)
{
    // The state's only public flush; the copy it returns is small and this runs once per action.
    juce::ignoreUnused (processor.parameters.copyState());
}

void beginStep (KorvaloAudioProcessor& processor, const juce::String& name)
{
    flushPendingChanges (processor);
    processor.undoManager.beginNewTransaction (name);
}

bool undo (KorvaloAudioProcessor& processor)
{
    flushPendingChanges (processor);
    return processor.undoManager.undo();
}

bool redo (KorvaloAudioProcessor& processor)
{
    flushPendingChanges (processor);
    return processor.undoManager.redo();
}

GestureFlusher::GestureFlusher (KorvaloAudioProcessor& processor) : processorRef (processor)
{
    processorRef.addListener (this);
}

GestureFlusher::~GestureFlusher()
{
    processorRef.removeListener (this);
}

void GestureFlusher::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int)
{
    // Host-driven gestures may end on other threads; the history belongs to the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        flushPendingChanges (processorRef);
}
} // namespace undosteps
