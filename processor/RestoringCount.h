// How many operations are setting many parameters at once, so LINK ALL stays held off until the last ends.
#pragma once

#include "processor/ScopedCount.h"

#include <atomic>

// Host threads (state loads) and the message thread (programs, slots, presets, linked edits) may overlap
// or nest; a single flag would be cleared by whichever finished first.
class RestoringCount
{
public:
    bool load() const noexcept { return count.load() > 0; }
    explicit operator bool() const noexcept { return load(); }

    void begin() noexcept { count.fetch_add (1); }

    void end() noexcept { lowerCountAboveZero (count, std::memory_order_seq_cst); }

    using Scope = ScopedCount<RestoringCount>;

private:
    std::atomic<int> count { 0 };
};
