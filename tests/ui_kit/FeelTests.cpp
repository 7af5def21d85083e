// Step arithmetic, drag snapping, wheel accumulation and host modifier keys.
#include "ui_kit/ui/Feel.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace atrium5::ui;

TEST (GridStep, MovesToTheNeighbouringGridPointOnTheGivenSide)
{
    struct Case { double position; int direction; double expected; };

    // Off the grid a position goes to its ceiling when stepping up and its floor when stepping
    // down, so 2.3 gives 3 or 2 and -0.5 gives 0 or -1; a whole position such as 0.0 or -3.0 moves
    // a full unit instead, to 1 or -1 and to -2.
    for (const auto& c : std::vector<Case> { { 2.0004, 1, 3.0 }, { 2.0004, -1, 1.0 }, // on the grid within 0.001
                                             { 2.3, 1, 3.0 }, { 2.3, -1, 2.0 },
                                             { -0.5, -1, -1.0 }, { -0.5, 1, 0.0 },      // off grid: floor / ceiling
                                             { 2.5, 1, 3.0 }, { 2.5, -1, 2.0 },
                                             { 0.0, 1, 1.0 }, { 0.0, -1, -1.0 }, { -3.0, 1, -2.0 } })
        EXPECT_DOUBLE_EQ (nextGridStep (c.position, c.direction), c.expected) << c.position << " dir " << c.direction;
}

TEST (StepValue, EachModeStepsOnItsGridAndClampsToTheRange)
{
    // Linear grid points sit at 0.25 plus multiples of 0.5, so 1.0 goes up to 1.25 and 1.25 goes
    // on to 1.75; the fine grid is 0.25 plus multiples of 0.1, so a fine step from 1.25 lands on
    // 1.35.
    Feel linear;
    linear.stepMode = StepMode::linear;
    linear.stepOrigin = 0.25;
    linear.normalStep = 0.5;
    linear.fineStep = 0.1;

    // Ratio grid points are the origin times powers of 2 (1, 2, 4, 8 and so on), so 3 goes up to 4
    // or down to 2, and 4, already on the grid, goes up to 8.
    Feel ratio;
    ratio.stepMode = StepMode::ratio;
    ratio.stepOrigin = 1.0;
    ratio.normalStep = 2.0;

    Feel ratioNoOrigin = ratio;
    ratioNoOrigin.stepOrigin = 0.0; // counts as 1

    // A ratio of 1 gives no neighbouring grid point, and the value is expected back unchanged.
    Feel ratioFlat = ratio;
    ratioFlat.normalStep = 1.0;

    // Normalised steps are fractions of the range: on 0..100 the normal step is 5 units and the
    // fine step 1, so 32 goes up to 35, down to 30, or up to 33 when fine.
    const Feel normalised; // 0.05 / 0.01

    // As with a ratio of 1, a zero step leaves the value where it is instead of moving it.
    Feel zeroStep = linear;
    zeroStep.normalStep = 0.0;

    // The range ends a and b may come in either order; with 10 and -10 a step down from -9.9 still
    // clamps to -10.
    struct Case { const char* what; Feel feel; double value; int direction; bool fine; double a, b, expected; };

    // A value already outside the range comes back to the nearer end: 150 stepped down gives 100,
    // not 150 minus a step.
    const std::vector<Case> cases {
        { "linear off grid up", linear, 1.0, 1, false, -10, 10, 1.25 },
        { "linear on grid up", linear, 1.25, 1, false, -10, 10, 1.75 },
        { "linear on grid down", linear, 1.25, -1, false, -10, 10, 0.75 },
        { "linear fine", linear, 1.25, 1, true, -10, 10, 1.35 },
        { "linear clamps", linear, 9.9, 1, false, -10, 10, 10.0 },
        { "linear reversed ends", linear, -9.9, -1, false, 10, -10, -10.0 },
        { "linear zero step stays", zeroStep, 1.3, 1, false, -10, 10, 1.3 },
        { "ratio up", ratio, 3.0, 1, false, 0, 100, 4.0 },
        { "ratio on grid up", ratio, 4.0, 1, false, 0, 100, 8.0 },
        { "ratio down", ratio, 3.0, -1, false, 0, 100, 2.0 },
        { "ratio origin 0 counts as 1", ratioNoOrigin, 3.0, 1, false, 0, 100, 4.0 },
        { "ratio from zero", ratio, 0.0, 1, false, 0, 100, std::pow (2.0, -19.0) },
        { "ratio step of 1 stays", ratioFlat, 3.0, 1, false, 0, 100, 3.0 },
        { "ratio clamps", ratio, 80.0, 1, false, 0, 100, 100.0 },
        { "normalised up", normalised, 32.0, 1, false, 0, 100, 35.0 },
        { "normalised down", normalised, 32.0, -1, false, 0, 100, 30.0 },
        { "normalised fine", normalised, 32.0, 1, true, 0, 100, 33.0 },
        { "normalised top", normalised, 100.0, 1, false, 0, 100, 100.0 },
        { "normalised equal ends", normalised, 5.0, 1, false, 5, 5, 5.0 },
        { "normalised outside clamps", normalised, 150.0, -1, false, 0, 100, 100.0 },
    };

    // The tolerance absorbs rounding in sums such as 1.25 + 0.1, which have no exact binary form.
    for (const auto& c : cases)
        EXPECT_NEAR (stepValue (c.value, c.direction, c.feel, c.fine, c.a, c.b), c.expected, 1e-9) << c.what;
}

TEST (ApplySnap, DetentFirstThenTheGridWithinTolerance)
{
    Feel grid;
    // With the default tolerance 2.1 snaps to 2 but 2.2 does not, so that tolerance lies between
    // 0.1 and 0.2 of a unit.
    grid.snapInterval = 1.0;

    Feel wide = grid;
    // A tolerance of half the interval reaches every value, and ties at 2.5 or -2.5 round away
    // from zero.
    wide.snapTolerance = 0.5;

    Feel detent = grid;
    // The detent is checked first and pulls 0.3 to 0; 0.9 lies outside it and falls to the grid
    // point 1.
    detent.detentTolerance = 0.5;

    Feel detentWithoutGrid = detent;
    // With no grid interval the detent does nothing either: 0.3 stays 0.3 although the detent
    // tolerance is 0.5.
    detentWithoutGrid.snapInterval = 0.0;

    struct Case { const char* what; Feel feel; double value, expected; };

    for (const auto& c : std::vector<Case> { { "near a point", grid, 2.1, 2.0 },
                                             { "too far", grid, 2.2, 2.2 },
                                             { "negative", grid, -2.1, -2.0 },
                                             { "half-way goes away from zero", wide, 2.5, 3.0 },
                                             { "negative half-way", wide, -2.5, -3.0 },
                                             { "detent", detent, 0.3, 0.0 },
                                             { "outside the detent falls to the grid", detent, 0.9, 1.0 },
                                             { "no grid, no detent", detentWithoutGrid, 0.3, 0.3 } })
        EXPECT_DOUBLE_EQ (applySnap (c.value, c.feel), c.expected) << c.what;
}

namespace
{
    // The details are value-initialised, so every field this helper does not set starts at zero or
    // false.
    juce::MouseWheelDetails wheelOf (float deltaX, float deltaY, bool smooth, bool reversed = false)
    {
        juce::MouseWheelDetails w {};
        w.deltaX = deltaX;
        w.deltaY = deltaY;
        w.isSmooth = smooth;
        w.isReversed = reversed;
        return w;
    }

    // Each event carries the steps consume must return and the residue it must leave afterwards.
    struct WheelEvent { float deltaX, deltaY; bool smooth; std::int64_t timeMs; int expectedSteps; float expectedResidue; };
}

TEST (WheelAccumulator, TurnsRunsOfEventsIntoWholeSteps)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    struct Run { const char* what; std::vector<WheelEvent> events; };

    // Smooth travel of 0.1 gives one step and leaves 0.04, and 0.2 gives three and leaves 0.02, so
    // each step uses 0.06; notches (not smooth) return whole steps and clear the residue; more
    // than 500 ms of idle time or a change of sign drops the residue; with a rightward delta of
    // 0.3 and an upward 0.1 the horizontal delta decides, downwards.
    const std::vector<Run> runs {
        { "smooth travel adds up", { { 0, 0.05f, true, 1000, 0, 0.05f }, { 0, 0.05f, true, 1010, 1, 0.04f } } },
        { "several steps at once", { { 0, 0.2f, true, 1000, 3, 0.02f } } },
        { "idle time clears the residue", { { 0, 0.05f, true, 1000, 0, 0.05f }, { 0, 0.03f, true, 1501, 0, 0.03f } } },
        { "500 ms exactly keeps it", { { 0, 0.05f, true, 1000, 0, 0.05f }, { 0, 0.03f, true, 1500, 1, 0.02f } } },
        { "direction change starts over",
          { { 0, 0.05f, true, 1000, 0, 0.05f }, { 0, 0.05f, true, 1010, 1, 0.04f }, { 0, -0.05f, true, 1020, 0, -0.05f } } },
        { "notches", { { 0, 0.1f, false, 1000, 1, 0 }, { 0, 0.84f, false, 1010, 2, 0 }, { 0, -0.2f, false, 1020, -1, 0 } } },
        { "a notch clears smooth travel", { { 0, 0.05f, true, 1000, 0, 0.05f }, { 0, 0.42f, false, 1010, 1, 0 } } },
        { "horizontal rightwards is down", { { 0.3f, 0.1f, false, 1000, -1, 0 } } },
        { "zero delta", { { 0, 0.05f, true, 1000, 0, 0.05f }, { 0, 0, true, 1400, 0, 0.05f }, { 0, 0.05f, true, 1600, 0, 0.05f } } },
        // Garbage from the platform neither steps nor spoils the travel gathered so far.
        { "NaN", { { 0, 0.05f, true, 1000, 0, 0.05f }, { 0, nan, true, 1005, 0, 0.05f }, { 0, 0.05f, true, 1010, 1, 0.04f } } },
        { "infinities", { { 0, 0.05f, true, 1000, 0, 0.05f }, { 0, inf, false, 1005, 0, 0.05f },
                          { -inf, 0, true, 1006, 0, 0.05f }, { 0, 0.05f, true, 1010, 1, 0.04f } } },
        { "enormous", { { 0, 0.05f, true, 1000, 0, 0.05f }, { 0, 1.0e30f, true, 1005, 0, 0.05f },
                        { 0, -5.0e9f, false, 1006, 0, 0.05f }, { 0, 0.05f, true, 1010, 1, 0.04f } } },
    };

    // Each run starts with a new accumulator so no residue or event time carries over from the run
    // before.
    for (const auto& run : runs)
    {
        WheelAccumulator accumulator;
        int index = 0;

        for (const auto& e : run.events)
        {
            EXPECT_EQ (accumulator.consume (wheelOf (e.deltaX, e.deltaY, e.smooth), e.timeMs), e.expectedSteps)
                << run.what << " event " << index;
            EXPECT_NEAR (accumulator.residue, e.expectedResidue, 1e-6f) << run.what << " event " << index;
            ++index;
        }
    }
}

TEST (WheelAccumulator, ZeroAndGarbageDeltasLeaveTheEventTimeAlone)
{
    WheelAccumulator accumulator;
    // The zero and NaN events do not count as activity, so the next real event is measured from
    // 1000; this is why the event at 1600 in the "zero delta" run finds its residue expired.
    accumulator.consume (wheelOf (0, 0.05f, true), 1000);
    accumulator.consume (wheelOf (0, 0, true), 1400);
    accumulator.consume (wheelOf (0, std::numeric_limits<float>::quiet_NaN(), true), 1450);
    EXPECT_EQ (accumulator.lastEventMs, 1000);
}

TEST (WheelAccumulator, ReversedWheelsCountTheOtherWay)
{
    WheelAccumulator accumulator;
    // A reversed wheel flips the sign: an upward notch counts -1, and a rightward notch, normally
    // downward, counts +1.
    EXPECT_EQ (accumulator.consume (wheelOf (0, 0.42f, false, true), 1000), -1);
    EXPECT_EQ (accumulator.consume (wheelOf (0.42f, 0, false, true), 1010), 1);
}

TEST (HostModifierKeys, ProToolsSwapsFineAndResetKeys)
{
    // Outside Pro Tools fine adjustment uses shift and reset uses command; in Pro Tools fine moves
    // to command and reset to alt.
    const auto elsewhere = modifierKeysForHost (false);
    EXPECT_EQ (elsewhere.fine, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (elsewhere.reset, juce::ModifierKeys (juce::ModifierKeys::commandModifier));

    const auto proTools = modifierKeysForHost (true);
    EXPECT_EQ (proTools.fine, juce::ModifierKeys (juce::ModifierKeys::commandModifier));
    EXPECT_EQ (proTools.reset, juce::ModifierKeys (juce::ModifierKeys::altModifier));

    // The test runner is no Pro Tools; the injected answer takes over until it is withdrawn.
    EXPECT_FALSE (detail::isProToolsHost());
    detail::overrideProToolsHost (true);
    EXPECT_EQ (hostModifierKeys().reset, proTools.reset);
    // The override is global state, so it is withdrawn here to hand later tests the detected host
    // again.
    detail::overrideProToolsHost (std::nullopt);
    EXPECT_EQ (hostModifierKeys().reset, elsewhere.reset);
}
