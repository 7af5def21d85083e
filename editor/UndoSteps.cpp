#include "editor/UndoSteps.h"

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
    // The step is closed as well, so that nothing written into the history later (a program the host
    // applies on its own thread, automation) can join it and be undone with it.
    processorRef.setGestureEndHandler ([&p = processorRef]
    {
        flushPendingChanges (p);
        p.undoManager.beginNewTransaction();
    });
}

GestureFlusher::~GestureFlusher()
{
    processorRef.setGestureEndHandler (nullptr);
}
} // namespace undosteps
