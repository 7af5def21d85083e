// The feel every kit control shares: step arithmetic, drag snapping, wheel accumulation and the
// host-dependent modifier keys.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <optional>

namespace atrium5::ui
{

enum class StepMode : std::int32_t
{
    normalised = 0, // a fraction of the control's 0..1 proportion
    linear = 1,     // an amount in the value's own units, on a grid through stepOrigin
    ratio = 2       // a factor above 1, on a geometric grid through stepOrigin
};

struct Feel
{
    StepMode stepMode = StepMode::normalised;
    double normalStep = 0.05;
    double fineStep = 0.01;
    double stepOrigin = 0.0;
    double fineDragScale = 0.1;
    double snapInterval = 0.0;
    double snapTolerance = 0.15;
    double detentValue = 0.0;
    double detentTolerance = 0.0;
    bool resetEnabled = true;
    double resetValue = 0.0;
};

/** The next point of the integer grid from a position, upwards for a positive direction. */
double nextGridStep (double position, int direction);

/** The value moved by one step of the feel, clamped to the range between a and b (either order). */
double stepValue (double value, int direction, const Feel& feel, bool fine, double rangeA, double rangeB);

/** What a drag shows for a raw dragged value: the detent, then the snap grid. */
double applySnap (double value, const Feel& feel);

/** Turns wheel travel into whole steps, carrying what is left of a smooth scroll between events. */
struct WheelAccumulator
{
    /** Deltas beyond this size (or not finite) are treated as garbage from the platform, not as travel. */
    static constexpr float maxUsableDelta = 100.0f;

    int consume (const juce::MouseWheelDetails& wheel, std::int64_t eventTimeMs);

    float residue = 0.0f;
    std::int64_t lastEventMs = 0;
};

struct HostModifierKeys
{
    juce::ModifierKeys fine;
    juce::ModifierKeys reset;
};

/** The fine and reset keys of the host this process runs in (Pro Tools swaps them). */
HostModifierKeys hostModifierKeys();

/** The fine and reset keys for a host that is or is not Pro Tools. */
HostModifierKeys modifierKeysForHost (bool isProTools);

/** True when a press's keyboard modifiers, mouse buttons aside, are exactly the host's reset keys. */
bool hasResetModifiers (const juce::MouseEvent& e);

/** The step an arrow key asks of a control: -1 for Left or Down, +1 for Up or Right, 0 for any other
    key or when a modifier other than Shift (the fine step) is held. */
int arrowKeyStep (const juce::KeyPress& key);

namespace detail
{
    /** Whether the process runs inside Pro Tools, asked of JUCE once and then remembered. */
    bool isProToolsHost();

    /** Replaces the remembered host answer (nullopt puts JUCE's answer back); for tests of the Pro Tools keys. */
    void overrideProToolsHost (std::optional<bool> isProTools);
}

} // namespace atrium5::ui
