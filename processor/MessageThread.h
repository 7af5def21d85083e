// Whether the calling thread is the message thread, asked without a lock.
#pragma once

#include <juce_events/juce_events.h>

// Asked for every change that automation delivers on the audio thread, so it compares thread ids
// without the mutex that MessageManager::existsAndIsCurrentThread() takes. The message thread is
// read from the manager each time because a plug-in's message thread can move to the host's.
inline bool isMessageThread() noexcept
{
    const auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
}

// Whether the calling thread may do what belongs to the message thread: it is that thread, or it holds
// the message manager's lock, which keeps that thread waiting (a plug-in wrapper builds the editor
// so from the host's thread). Asks without a lock as well.
inline bool mayActAsMessageThread() noexcept
{
    return juce::MessageManager::existsAndIsLockedByCurrentThread();
}
