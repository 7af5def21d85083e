// How many operations are setting many parameters at once, so LINK ALL stays held off until the last ends.
#pragma once

#include <atomic>

// Host threads (state loads) and the message thread (programs, slots, presets, linked edits) may overlap
// or nest; a single flag would be cleared by whichever finished first.
class RestoringCount
{
public:
    bool load() const noexcept { return count.load() > 0; }
    explicit operator bool() const noexcept { return load(); }

    void begin() noexcept { count.fetch_add (1); }

    // An end without its begin must not hide the next load.
    void end() noexcept
    {
        auto current = count.load();

        while (current > 0 && ! count.compare_exchange_weak (current, current - 1))
        {
        }
    }

    // Counts one operation for its lifetime.
    class Scope
    {
    public:
        explicit Scope (RestoringCount& c) noexcept : counter (c) { counter.begin(); }
        ~Scope() { counter.end(); }

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        RestoringCount& counter;
    };

private:
    std::atomic<int> count { 0 };
};
