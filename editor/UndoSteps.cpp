#include "editor/UndoSteps.h"

#include "processor/MessageThread.h"
#include "processor/PluginProcessor.h"

namespace undosteps
{
void flushPendingChanges (KorvaloAudioProcessor& processor)
{
    processor.recordPendingChanges();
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
    processorRef.addListener (&listener);
}

GestureFlusher::~GestureFlusher()
{
    processorRef.removeListener (&listener);
}

void GestureFlusher::Listener::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int)
{
    // Host-driven gestures may end on other threads, the audio thread among them (so the check takes
    // no lock); the history belongs to the message thread.
    if (! isMessageThread())
        return;

    // The step is closed as well, so that nothing written into the history later (a program the host
    // applies on its own thread, automation) can join it and be undone with it.
    flushPendingChanges (processorRef);
    processorRef.undoManager.beginNewTransaction();
}
} // namespace undosteps
