// Step, snap, wheel and modifier rules shared by the kit's controls and the spectrum display.
#include "ui_kit/ui/Feel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

namespace atrium5::ui
{

// A position within 0.001 of an integer counts as lying on it, so the step moves a whole unit; an
// off-grid position goes to its neighbour on that side. For example, 2.0005 up gives 3, 2.4 up
// gives 3, and 2.4 down gives 2.
double nextGridStep (double position, int direction)
{
    const auto nearest = std::round (position); // halves away from zero

    if (std::abs (position - nearest) < 0.001)
        return nearest + direction;

    return direction > 0 ? std::ceil (position) : std::floor (position);
}

double stepValue (double value, int direction, const Feel& feel, bool fine, double rangeA, double rangeB)
{
    const auto lo = juce::jmin (rangeA, rangeB);
    const auto hi = juce::jmax (rangeA, rangeB);
    const auto step = fine ? feel.fineStep : feel.normalStep;

    switch (feel.stepMode)
    {
        case StepMode::normalised:
            if (step > 0.0 && lo < hi)
            {
                // For example, with range 0..10, value 2.3 and step 0.05, the grid position is
                // 4.6; going up gives 5, which is 0.25 of the range, so the value becomes 2.5.
                const auto p = nextGridStep ((value - lo) / (hi - lo) / step, direction) * step;
                value = lo + (hi - lo) * juce::jlimit (0.0, 1.0, p);
            }
            break;

        case StepMode::linear:
            if (step > 0.0)
                value = nextGridStep ((value - feel.stepOrigin) / step, direction) * step + feel.stepOrigin;
            break;

        case StepMode::ratio:
        {
            // An origin of zero or less is replaced by 1, so that the ratio and the logarithm stay
            // defined.
            const auto origin = feel.stepOrigin > 0.0 ? feel.stepOrigin : 1.0;

            if (step > 1.0)
            {
                // k counts steps in powers of step from the origin; the value is floored at 1e-6
                // so the logarithm is finite. For example, with step 2, origin 1 and value 3, k is
                // about 1.585; going up gives 2, so the value becomes 4.
                const auto k = std::log (juce::jmax (1.0e-6, value) / origin) / std::log (step);
                value = std::pow (step, nextGridStep (k, direction)) * origin;
            }
            break;
        }

        default:
            break;
    }

    // Every mode ends clamped to the range. An unknown mode or a step that does not apply returns
    // the clamped input.
    return juce::jlimit (lo, hi, value);
}

double applySnap (double value, const Feel& feel)
{
    if (feel.snapInterval <= 0.0)
        return value;

    // The detent is checked before the grid, so it wins even where a grid point is nearer.
    if (feel.detentTolerance > 0.0 && std::abs (value - feel.detentValue) <= feel.detentTolerance)
        return feel.detentValue;

    const auto gridPoint = std::round (value / feel.snapInterval) * feel.snapInterval;

    // For example, with interval 1 and tolerance 0.15, 2.1 snaps to 2 while 2.3 is left as it is.
    if (std::abs (value - gridPoint) <= feel.snapTolerance)
        return gridPoint;

    return value;
}

int WheelAccumulator::consume (const juce::MouseWheelDetails& wheel, std::int64_t eventTimeMs)
{
    // The dominant axis is used; horizontal travel is negated, so moving left counts like
    // scrolling up.
    auto d = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;

    if (wheel.isReversed)
        d = -d;

    // A NaN, infinite or absurd delta is noise from the platform: it must neither step nor spoil
    // the travel gathered so far, so it is handled like an event without travel.
    if (d == 0.0f || ! std::isfinite (d) || std::abs (d) > maxUsableDelta)
        return 0;

    // A pause of more than 500 ms discards the travel carried from before.
    if (eventTimeMs - lastEventMs > 500)
        residue = 0.0f;

    lastEventMs = eventTimeMs;

    if (! wheel.isSmooth)
    {
        residue = 0.0f;
        // Each stepped wheel event gives at least one notch; for example, a delta of 0.84 gives 2.
        const auto notches = juce::jmax (1, (int) std::round (std::abs (d) / 0.42f));
        return d < 0.0f ? -notches : notches;
    }

    constexpr float travelPerStep = 0.06f;
    auto r = residue;

    // A change of direction drops the carried travel, so the reversal is not delayed by it.
    if (r != 0.0f && ((r < 0.0f) != (d < 0.0f)))
        r = 0.0f;

    const auto total = d + r;
    // Truncation toward zero keeps the remainder's sign. For example, a delta of 0.15 with nothing
    // carried gives 2 steps and leaves 0.03 for the next event.
    const auto steps = (int) (total / travelPerStep);
    residue = total - (float) steps * travelPerStep;
    return steps;
}

namespace detail
{
    namespace
    {
        constexpr int noOverride = -1;
        std::atomic<int> proToolsOverride { noOverride };
    }

    bool isProToolsHost()
    {
        if (const auto forced = proToolsOverride.load(); forced != noOverride)
            return forced != 0;

        // JUCE is asked once and the answer is kept for the process; an override set later still
        // takes precedence.
        static const bool isProTools = juce::PluginHostType().isProTools();
        return isProTools;
    }

    void overrideProToolsHost (std::optional<bool> isProTools)
    {
        proToolsOverride = isProTools.has_value() ? (*isProTools ? 1 : 0) : noOverride;
    }
}

// Host-specific fine and reset keys: with isProTools the fine key is Command and reset is Alt;
// otherwise fine is Shift and reset is Command.
HostModifierKeys modifierKeysForHost (bool isProTools)
{
    if (isProTools)
        return { juce::ModifierKeys (juce::ModifierKeys::commandModifier), juce::ModifierKeys (juce::ModifierKeys::altModifier) };

    return { juce::ModifierKeys (juce::ModifierKeys::shiftModifier), juce::ModifierKeys (juce::ModifierKeys::commandModifier) };
}

HostModifierKeys hostModifierKeys()
{
    return modifierKeysForHost (detail::isProToolsHost());
}

bool hasResetModifiers (const juce::MouseEvent& e)
{
    // An exact match, so holding one more key alongside the reset keys is not a reset.
    return e.mods.withoutMouseButtons() == hostModifierKeys().reset;
}

int arrowKeyStep (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers().withoutMouseButtons();

    if (mods != juce::ModifierKeys() && mods != juce::ModifierKeys (juce::ModifierKeys::shiftModifier))
        return 0;

    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::downKey)
        return -1;

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return 1;

    return 0;
}

} // namespace atrium5::ui
