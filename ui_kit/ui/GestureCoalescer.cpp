// One host gesture and one undo transaction for a run of wheel or arrow-key steps.
#include "ui_kit/ui/GestureCoalescer.h"

#include <cmath>
#include <cstdlib>

namespace atrium5::ui
{

// Lives behind a shared pointer so that a timer callback or an operation in progress keeps it
// alive when the owning control is deleted from inside a callback that the operation runs.
struct GestureCoalescer::State final : public juce::Timer,
                                       public std::enable_shared_from_this<State>
{
    // Stops the timer before the State goes away, so no idle check can run on a State being
    // destroyed.
    ~State() override { stopTimer(); }

    // The parameter that the next values and steps are aimed at; setParameter changes it.
    juce::RangedAudioParameter* target = nullptr;
    // The parameter whose change gesture is open, held apart from target so that a retarget still
    // ends the gesture on the parameter that began it.
    juce::RangedAudioParameter* openParameter = nullptr;
    std::function<void()> onGestureStart;
    int idleMs = 400;
    // Counts calls into callback or host code now in progress; endGesture inside one only sets
    // endPending, and runDeferredEnd finishes the end once depth is back to 0.
    int depth = 0;
    bool enabled = true;
    bool open = false;
    bool endPending = false;
    // Bumped by each endGesture, so setValue can tell whether onGestureStart ended the run while
    // it ran.
    juce::uint64 generation = 0;
    juce::uint32 lastActivityMs = 0;
    MillisecondClock clock { systemMilliseconds };

    static constexpr int timerPeriodMs = 60;

    void timerCallback() override
    {
        // Holds this State for the call, since ending the gesture can run listeners that delete
        // the owning coalescer.
        const auto self = shared_from_this();
        checkIdle();
    }

    void checkIdle()
    {
        // The unsigned difference survives the millisecond counter wrapping: activity at
        // 4294967000 and a clock of 104 give 400, which ends a 400 ms run.
        if (open && (juce::uint32) (clock() - lastActivityMs) >= (juce::uint32) idleMs)
            endGesture();
    }

    void endSteps()
    {
        // Closed and cleared before the host is told, so a setValue reentered from
        // endChangeGesture finds no open gesture, and depth 1 turns any end asked for meanwhile
        // into endPending, which is then dropped.
        open = false;
        auto* parameter = std::exchange (openParameter, nullptr);
        depth = 1;

        if (parameter != nullptr)
            parameter->endChangeGesture();

        depth = 0;
        endPending = false;
    }

    void runDeferredEnd()
    {
        if (endPending && depth == 0)
        {
            endPending = false;

            if (open)
                endSteps();
        }
    }

    void endGesture()
    {
        stopTimer();
        ++generation;
        endPending = true;

        if (depth > 0)
            return;

        endPending = false;

        if (open)
            endSteps();
    }

    void touch()
    {
        lastActivityMs = clock();

        if (! isTimerRunning())
            startTimer (timerPeriodMs);
    }

    // Turns a plain value into a legal normalised one; it opens the run (start callback, then
    // beginChangeGesture) when none is open, restarts the idle time and sends the value.
    void setValue (float plainValue)
    {
        if (target == nullptr || ! std::isfinite (plainValue))
            return;

        // Kept so the checks after each callback can see whether the target was changed under it.
        auto* parameter = target;
        const auto& range = parameter->getNormalisableRange();
        const auto normalised = range.convertTo0to1 (range.snapToLegalValue (plainValue));

        // Refused while disabled, while another call is in progress, or while an end is waiting to
        // run.
        if (! enabled || parameter != target || depth != 0 || endPending)
            return;

        if (! open)
        {
            if (onGestureStart != nullptr)
            {
                const auto generationBefore = generation;
                auto callback = onGestureStart;
                ++depth;
                callback();
                --depth;
                runDeferredEnd();

                // The start callback may have disabled, retargeted or ended the run; then nothing
                // is begun.
                if (! enabled || target != parameter || endPending || generation != generationBefore)
                    return;
            }

            openParameter = parameter;
            open = true;
            ++depth;
            parameter->beginChangeGesture();
            --depth;
            runDeferredEnd();

            // The host's gesture listeners may have done the same.
            if (! enabled || ! open || openParameter != parameter || target != parameter)
                return;
        }

        if (enabled && open && ! endPending)
            touch();

        // Sends only into the gesture opened on this very parameter.
        if (openParameter == parameter)
        {
            ++depth;
            parameter->setValueNotifyingHost (normalised);
            --depth;
            runDeferredEnd();
        }
    }

    // Walks the requested steps one at a time from the parameter's current value, then sends the
    // result once, so a run of notches is a single setValue.
    void stepBy (int steps, const Feel& feel, bool fine)
    {
        if (target == nullptr || steps == 0 || ! enabled || depth > 0)
            return;

        const auto& range = target->getNormalisableRange();
        const auto direction = steps > 0 ? 1 : -1;
        const auto toPlain = [&range] (double proportion)
        {
            return (double) range.snapToLegalValue (range.convertFrom0to1 ((float) proportion));
        };

        auto value = toPlain (juce::jlimit (0.0f, 1.0f, target->getValue()));

        // Taken as long long so the magnitude of the lowest int does not overflow.
        for (auto remaining = std::abs ((long long) steps); remaining > 0; --remaining)
        {
            const auto before = value;

            if (feel.stepMode == StepMode::normalised)
            {
                // A step size of zero or less would never move the value, so the walk stops.
                const auto size = fine ? feel.fineStep : feel.normalStep;

                if (size <= 0.0)
                    break;

                // The value in grid units: 0.33 with a step of 0.1 is 3.3; the grid index
                // nextGridStep returns is scaled back by the step size and clamped to 0..1.
                const auto q = (double) range.convertTo0to1 (range.snapToLegalValue ((float) value));
                value = toPlain (juce::jlimit (0.0, 1.0, nextGridStep (q / size, direction) * size));
            }
            else
            {
                value = stepValue (value, direction, feel, fine, range.start, range.end);
            }

            if (value == before) // pinned at an end: more steps change nothing
                break;
        }

        setValue ((float) value);
    }

    // Only lengthens an open run; it never opens one.
    void keepAlive()
    {
        if (open && ! endPending)
            touch();
    }
};

GestureCoalescer::GestureCoalescer() : state (std::make_shared<State>()) {}

GestureCoalescer::~GestureCoalescer()
{
    const auto keep = state;
    // Disabled first, so a setValue reentered while the gesture ends is refused.
    keep->enabled = false;
    keep->endGesture();
}

void GestureCoalescer::setParameter (juce::RangedAudioParameter* parameter)
{
    // A copy of the shared pointer keeps the State alive even if a callback deletes this
    // coalescer; each method below does the same.
    const auto keep = state;

    // Setting the same parameter again leaves the open run alone; a new one ends it.
    if (parameter != keep->target)
    {
        keep->target = parameter;
        keep->endGesture();
    }
}

void GestureCoalescer::setOnGestureStart (std::function<void()> callback)
{
    state->onGestureStart = std::move (callback);
}

void GestureCoalescer::setValue (float plainValue)
{
    const auto keep = state;
    keep->setValue (plainValue);
}

void GestureCoalescer::stepBy (int steps, const Feel& feel, bool fine)
{
    const auto keep = state;
    keep->stepBy (steps, feel, fine);
}

void GestureCoalescer::keepAlive()
{
    const auto keep = state;
    keep->keepAlive();
}

void GestureCoalescer::endGesture()
{
    const auto keep = state;
    keep->endGesture();
}

bool GestureCoalescer::isGestureOpen() const
{
    return state->open;
}

void GestureCoalescer::setClock (MillisecondClock clock)
{
    // A null clock falls back to the system clock.
    state->clock = clock != nullptr ? std::move (clock) : MillisecondClock (systemMilliseconds);
}

void GestureCoalescer::checkIdle()
{
    const auto keep = state;
    keep->checkIdle();
}

} // namespace atrium5::ui
