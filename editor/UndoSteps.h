// One user action, one undo step. JUCE's parameter state copies changed parameter values into its
// tree, and so into the undo history, on a timer of up to half a second; without a flush, two
// clicks 50 ms apart land in one transaction and one UNDO takes back both.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KorvaloAudioProcessor;

namespace undosteps
{
/** Writes every parameter change not yet in the history into the transaction that is open now
    (after a program the host applied meanwhile has become a step of its own). */
void flushPendingChanges (KorvaloAudioProcessor& processor);

/** Flushes, then opens a new transaction, so that earlier changes cannot fall into it. */
void beginStep (KorvaloAudioProcessor& processor, const juce::String& name = {});

/** Undo and redo of whole steps: what is still pending belongs to the step before. */
bool undo (KorvaloAudioProcessor& processor);
bool redo (KorvaloAudioProcessor& processor);

/** Flushes and closes the step at the end of every change gesture on the message thread, so that
    JUCE's own parameter attachments (buttons, sliders), which open their transaction before the
    gesture, start clean, and nothing written later joins the step. Made and deleted on the message
    thread, with the editor. It registers no listener of its own: the audio thread calls the
    processor's listeners outside JUCE's lock, so one that came and went with the editor could be
    called while it was being built or after it was gone. */
class GestureFlusher
{
public:
    explicit GestureFlusher (KorvaloAudioProcessor& processor);
    ~GestureFlusher();

private:
    KorvaloAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE (GestureFlusher)
};
} // namespace undosteps
