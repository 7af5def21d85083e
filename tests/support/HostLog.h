// What a host sees of a processor: gesture begins and ends and value changes, per parameter index.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <utility>

namespace testsupport
{

struct HostLog final : public juce::AudioProcessorListener
{
    // Adds itself as a listener here and removes itself in the destructor, so the processor must
    // outlive this log.
    explicit HostLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }

    // Counts each notification per parameter index and ignores the new value.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    // std::map::operator[] inserts a zero entry for an index never seen, so these return 0 for an
    // untouched parameter and cannot be const.
    int beginsOf (const juce::RangedAudioParameter& p) { return begins[p.getParameterIndex()]; }
    int endsOf (const juce::RangedAudioParameter& p) { return ends[p.getParameterIndex()]; }
    int changesOf (const juce::RangedAudioParameter& p) { return changes[p.getParameterIndex()]; }

    // Adds up the counts of every index, e.g. begins {2: 1, 5: 2} gives 3.
    int totalBegins() const { return sum (begins); }
    int totalEnds() const { return sum (ends); }

    static int sum (const std::map<int, int>& m)
    {
        int total = 0;

        for (const auto& [index, count] : m)
            total += count;

        return total;
    }

    juce::AudioProcessor& processor;
    // Keyed by parameter index; a missing key means no such event yet.
    std::map<int, int> begins, ends, changes;
};

// As some hosts do: something (the window, say) is closed the moment a change gesture begins, or
// ends. Set onGesture before the action; it runs once.
struct HostClosingOnGesture final : public juce::AudioProcessorListener
{
    enum class When { begin, end };

    // A null close does nothing until onGesture is set, which must happen before the gesture.
    HostClosingOnGesture (juce::AudioProcessor& p, When w, std::function<void()> close = nullptr)
        : processor (p), when (w), onGesture (std::move (close))
    {
        processor.addListener (this);
    }

    ~HostClosingOnGesture() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { closeOn (When::begin); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { closeOn (When::end); }

    // std::exchange empties onGesture before the call, so it runs at most once, even if closing
    // starts another gesture inside the call. Later events of the chosen kind find it null and do
    // nothing.
    void closeOn (When event)
    {
        if (event == when)
            if (auto close = std::exchange (onGesture, nullptr))
                close();
    }

    juce::AudioProcessor& processor;
    const When when;
    std::function<void()> onGesture;
};

} // namespace testsupport
