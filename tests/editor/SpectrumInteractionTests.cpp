// The spectrum display under a person's mouse and keys, in a real window: crossover and threshold
// drags, wheel and arrow steps, chips and bands, double-clicks, the exact-frequency box, what each
// edit looks like to the host and to the undo history, tooltips, accessibility and lifetime.
#include "DisplayTestSupport.h"

#include "ui_kit/ui/Feel.h"

#include <functional>
#include <utility>

using displaytest::DisplayWindow;
using displaytest::HostLog;
using testsupport::pumpUntil;
using testsupport::settle;

namespace
{
using Kind = DisplayTarget;

double nextSemitoneAbove (double hz, int divisions)
{
    const auto k = std::floor (divisions * std::log2 (hz / 440.0)) + 1.0;
    return 440.0 * std::pow (2.0, k / divisions);
}

struct WheelCatcher : juce::Component
{
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    int wheels = 0;
};
} // namespace

class SpectrumInteraction : public DisplayWindow
{
};

TEST_F (SpectrumInteraction, CrossoverLimitsKeepFivePercentFromEachNeighbour)
{
    const std::pair<float, float> expected[] = { { 20, 332 }, { 126, 950 }, { 368, 3325 }, { 1050, 9500 }, { 3675, 20000 } };

    for (int k = 0; k < 5; ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_EQ (display->crossoverLimits (k), expected[k]);
    }

    // Neighbours closer than 10 % leave no room at all: nothing moves crossover 3.
    setPlain (xoverParamId (1), 950.0f);
    setPlain (xoverParamId (3), 1050.0f);
    const auto [lo, hi] = display->crossoverLimits (2);
    EXPECT_GT (lo, hi);

    HostLog host (processor);
    const auto handle = crossoverPoint (2);
    press (handle);
    dragTo (handle + juce::Point<float> (30.0f, 0.0f));
    release (handle + juce::Point<float> (30.0f, 0.0f));
    wheel (crossoverPoint (2), 1.0f);
    key (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (xover (2), 1000.0f);
    EXPECT_EQ (host.changes[param (xoverParamId (2)).getParameterIndex()], 0);

    display->openEntry (2);
    auto& entry = *display->entries[2];
    entry.getEditor().setText ("1000.5", false);
    EXPECT_FALSE (entry.commitEditing());
    EXPECT_EQ (xover (2), 1000.0f);
}

TEST_F (SpectrumInteraction, CrossoverDragMapsMouseTravelToLogFrequencyAsOneNamedEdit)
{
    struct Case
    {
        float pressOffset, travel;
        juce::ModifierKeys keys;
        double expectedHz;
    };

    const auto start = xOfHz (1000.0);
    const Case cases[] {
        { 0.0f, 40.0f, {}, std::round (hzOfX (start + 40.0)) },
        // Grabbing the line 5 px off its centre does not make the handle jump to the mouse.
        { 5.0f, -60.0f, {}, std::round (hzOfX (start - 60.0)) },
        // Shift: a quarter of the mouse speed.
        { -4.0f, 80.0f, juce::ModifierKeys (juce::ModifierKeys::shiftModifier), std::round (hzOfX (start + 20.0)) },
        // Far beyond the neighbours: pinned 5 % inside them.
        { 0.0f, 600.0f, {}, 3325.0 },
        { 0.0f, -600.0f, {}, 368.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "travel " << c.travel);
        setPlain (xoverParamId (2), 1000.0f);
        processor.parameters.copyState();
        processor.undoManager.clearUndoHistory();
        HostLog host (processor);
        const auto index = param (xoverParamId (2)).getParameterIndex();

        const auto at = juce::Point<float> ((float) start + c.pressOffset, 250.0f);
        press (at, c.keys);
        EXPECT_EQ (display->dragKind, Kind::crossover);

        // In several steps, as a hand moves.
        for (int i = 1; i <= 4; ++i)
            dragTo (at + juce::Point<float> (c.travel * (float) i / 4.0f, 3.0f * (float) i), c.keys);

        release (at + juce::Point<float> (c.travel, 12.0f), c.keys);

        EXPECT_NEAR (xover (2), c.expectedHz, 0.5);
        EXPECT_EQ (host.begins[index], 1);
        EXPECT_EQ (host.ends[index], 1);
        EXPECT_EQ (host.totalBegins(), 1);
        EXPECT_EQ (display->dragKind, Kind::none);
        EXPECT_EQ (undoSteps(), juce::StringArray ("Crossover"));

        processor.undoManager.undo();
        EXPECT_EQ (xover (2), 1000.0f);
    }
}

TEST_F (SpectrumInteraction, ThresholdDragMapsHeightToDecibelsAndSnapsToWholeDb)
{
    struct Case
    {
        double targetDb;
        bool shift;
        float expected;
    };

    const Case cases[] {
        { -12.1, false, -12.0f },  // within 0.15 dB of a whole dB
        { -11.7, false, -11.7f },  // too far from either neighbour to snap
        { -12.1, true, -12.1f },   // Shift: no snapping
        { -0.3, false, 0.0f },     // the 0 dB detent is wider
        { -0.3, true, -0.3f },
        { 4.0, false, 0.0f },      // above 0 dB the handle stops at 0
        { -75.0, false, -60.0f },  // below the plot it stops at the bottom
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.targetDb << (c.shift ? " with Shift" : ""));
        setPlain (bandParamId (3, "thresh"), -18.0f);
        processor.parameters.copyState();
        processor.undoManager.clearUndoHistory();
        HostLog host (processor);
        const auto keys = c.shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();

        // Shift drags move at a quarter of the mouse speed, so the mouse travels four times as far.
        const auto speed = c.shift ? 0.25 : 1.0;
        const auto at = thresholdPoint (3, 3.0f); // 3 px off the line still grabs it, without a jump
        const auto travel = (float) ((yOfDb (c.targetDb) - yOfDb (-18.0)) / speed);
        press (at, keys);
        ASSERT_EQ (display->dragKind, Kind::threshold);
        dragTo (at + juce::Point<float> (0.0f, travel * 0.5f), keys);
        dragTo (at + juce::Point<float> (0.0f, travel), keys);
        release (at + juce::Point<float> (0.0f, travel), keys);

        EXPECT_NEAR (thresh (3), c.expected, 1.0e-4);
        EXPECT_EQ (host.totalBegins(), 1);
        EXPECT_EQ (host.totalEnds(), 1);
        EXPECT_EQ (undoSteps(), juce::StringArray ("Threshold"));
        EXPECT_EQ (display->selectedBand, 3);
    }
}

TEST_F (SpectrumInteraction, ThresholdPressSelectsTheBandAndClosesItsKnobEntryFirst)
{
    std::vector<std::string> calls;
    display->onBandSelected = [&] (int band) { calls.push_back ("select " + std::to_string (band)); };
    display->onThresholdDragStart = [&] (int band) { calls.push_back ("close knob entry " + std::to_string (band)); };

    press (thresholdPoint (4));
    release (thresholdPoint (4));
    EXPECT_EQ (calls, (std::vector<std::string> { "select 4", "close knob entry 4" }));

    // A band that is off: its threshold line takes no press at all, its column below still selects.
    calls.clear();
    setPlain (bandParamId (1, "on"), 0.0f);
    processor.undoManager.clearUndoHistory();
    click (thresholdPoint (1));
    EXPECT_TRUE (calls.empty());
    EXPECT_EQ (display->selectedBand, 4);
    EXPECT_EQ (thresh (1), -18.0f);

    click (thresholdPoint (1, 60.0f));
    EXPECT_EQ (display->selectedBand, 1);
    EXPECT_EQ (calls, (std::vector<std::string> { "select 1" }));
}

TEST_F (SpectrumInteraction, LinkAllMovesEveryThresholdByTheDraggedDifference)
{
    const float before[6] = { -18.0f, -24.0f, -10.0f, -3.0f, -50.0f, -18.0f };

    for (int band = 0; band < 6; ++band)
        setPlain (bandParamId (band, "thresh"), before[band]);

    processor.setLinkAll (true);
    processor.parameters.copyState();
    processor.undoManager.clearUndoHistory();

    // Band 1 from -18 up to -12: everything rises by 6 dB, clamped at 0.
    const auto at = thresholdPoint (0);
    const auto travel = (float) (yOfDb (-12.0) - yOfDb (-18.0));
    press (at);
    dragTo (at + juce::Point<float> (0.0f, travel));
    release (at + juce::Point<float> (0.0f, travel));

    const float after[6] = { -12.0f, -18.0f, -4.0f, 0.0f, -44.0f, -12.0f };

    for (int band = 0; band < 6; ++band)
    {
        SCOPED_TRACE (band);
        EXPECT_NEAR (thresh (band), after[band], 1.0e-4);
    }

    EXPECT_EQ (undoSteps(), juce::StringArray ("Threshold"));
}

TEST_F (SpectrumInteraction, WheelStepsSemitonesAndDecibelsAsOneWheelEdit)
{
    HostLog host (processor);
    juce::uint32 now = 500000;
    display->coalescer.setClock ([&now] { return now; });

    // A notch up from 1000 Hz reaches the next semitone through 440 Hz: 1046.5 Hz, stored as 1047.
    wheel (crossoverPoint (2), 0.5f);
    EXPECT_EQ (xover (2), 1047.0f);
    EXPECT_EQ (std::round (nextSemitoneAbove (1000.0, 12)), 1047.0);
    EXPECT_EQ (display->hoverKind, Kind::crossover);
    EXPECT_TRUE (display->wheelGestureActive);
    EXPECT_TRUE (display->backgroundRebuildPending);

    // The same event delivered twice steps once.
    repeatWheel (crossoverPoint (2), 0.5f);
    EXPECT_EQ (xover (2), 1047.0f);

    // The next notch continues the run: one host gesture, one undo step.
    now += 200;
    wheel (crossoverPoint (2), 0.5f);
    EXPECT_EQ (xover (2), std::round (nextSemitoneAbove (1047.0, 12)));
    EXPECT_EQ (host.totalBegins(), 1);
    EXPECT_EQ (host.totalEnds(), 0);

    now += 400;
    display->coalescer.checkIdle();
    EXPECT_EQ (host.totalEnds(), 1);
    EXPECT_EQ (undoSteps(), juce::StringArray ("Wheel edit"));

    // Shift: tenths of a semitone. 1000 Hz goes to 440 x 2^(143/120) = 1005.03 Hz.
    setPlain (xoverParamId (2), 1000.0f);
    wheel (crossoverPoint (2), 0.5f, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (xover (2), 1005.0f);

    // Down at the lower limit stays there.
    setPlain (xoverParamId (2), 369.0f);
    wheel (crossoverPoint (2), -0.5f);
    EXPECT_EQ (xover (2), 368.0f);
    wheel (crossoverPoint (2), -0.5f);
    EXPECT_EQ (xover (2), 368.0f);

    // Thresholds: the next whole dB, not a whole dB further.
    setPlain (xoverParamId (2), 1000.0f);
    setPlain (bandParamId (2, "thresh"), -18.4f);
    wheel (thresholdPoint (2), 0.5f);
    EXPECT_NEAR (thresh (2), -18.0f, 1.0e-4);
    EXPECT_EQ (display->hoverKind, Kind::threshold);
    wheel (thresholdPoint (2), -0.5f, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR (thresh (2), -18.1f, 1.0e-4);

    // A band that is off takes no wheel steps.
    setPlain (bandParamId (2, "on"), 0.0f);
    wheel (thresholdPoint (2), 0.5f);
    EXPECT_NEAR (thresh (2), -18.1f, 1.0e-4);

    display->coalescer.endGesture();
    EXPECT_EQ (host.totalBegins(), host.totalEnds());
}

TEST_F (SpectrumInteraction, WheelAwayFromHandlesGoesToTheParent)
{
    WheelCatcher parent;
    window.removeChildComponent (display.get());
    window.addAndMakeVisible (parent);
    parent.setBounds (window.getLocalBounds());
    parent.addAndMakeVisible (*display);

    const auto before = processor.parameters.copyState().toXmlString();
    wheel ({ (float) bandCentreX (1), 330.0f }, 0.5f); // a band's column, far from its threshold
    wheel ({ 20.0f, 200.0f }, 0.5f);                   // the margin outside the plot
    EXPECT_EQ (parent.wheels, 2);

    wheel (crossoverPoint (1), 0.5f);
    EXPECT_EQ (parent.wheels, 2);
    EXPECT_NE (xover (1), 350.0f);
    display->coalescer.endGesture();
    window.removeChildComponent (&parent);
    window.addAndMakeVisible (*display);
}

TEST_F (SpectrumInteraction, ArrowKeysStepTheLastCrossoverAndReturnOpensItsEntry)
{
    // With no crossover touched yet, the keys act on crossover 1.
    display->grabKeyboardFocus();
    ASSERT_TRUE (key (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (display->openEntryIndex, 0);
    EXPECT_TRUE (display->entries[0]->isEditing());
    display->closeEntry();
    EXPECT_FALSE (display->entries[0]->isVisible());

    click (crossoverPoint (1));
    EXPECT_EQ (display->lastCrossover, 1);
    ASSERT_TRUE (display->hasKeyboardFocus (false));

    EXPECT_TRUE (key (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (xover (1), std::round (nextSemitoneAbove (350.0, 12)));
    EXPECT_TRUE (key (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
    // 370 Hz lies 0.006 Hz over a grid point; that point stores as 370 again, so the step goes on to 367.86 Hz.
    EXPECT_EQ (xover (1), 368.0f);

    // Other modifiers and other keys are not the display's.
    EXPECT_FALSE (display->keyPressed (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE (display->keyPressed (juce::KeyPress ('s', {}, 's')));
    EXPECT_EQ (xover (1), 368.0f);

    display->coalescer.endGesture();
    EXPECT_EQ (undoSteps(), juce::StringArray ("Wheel edit"));

    EXPECT_TRUE (key (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (display->openEntryIndex, 1);
}

TEST_F (SpectrumInteraction, ChipsToggleSoloAndMuteOneUndoStepPerClick)
{
    HostLog host (processor);
    const auto solo = display->chipBounds (2, false);
    const auto mute = display->chipBounds (2, true);

    // The parameter state records each change in the undo history on its timer, which runs between
    // two clicks of a hand; copyState stands in for it.
    click (solo.getCentre());
    processor.parameters.copyState();
    EXPECT_EQ (plain (bandParamId (2, "solo")), 1.0f);
    // The hit area is 2 px larger than the chip drawn.
    click ({ solo.getX() - 1.5f, solo.getBottom() + 1.5f });
    EXPECT_EQ (plain (bandParamId (2, "solo")), 0.0f);
    EXPECT_EQ (undoSteps(), juce::StringArray ({ "Solo", "Solo" }));
    EXPECT_EQ (host.totalBegins(), 2);
    EXPECT_EQ (host.totalEnds(), 2);

    click (mute.getCentre());
    EXPECT_EQ (plain (bandParamId (2, "mute")), 1.0f);
    EXPECT_EQ (undoSteps().joinIntoString (","), "Mute,Solo,Solo"); // newest first

    processor.undoManager.undo();
    EXPECT_EQ (plain (bandParamId (2, "mute")), 0.0f);
    processor.undoManager.undo();
    EXPECT_EQ (plain (bandParamId (2, "solo")), 1.0f);

    // Chips do not select a band, and work on a band that is off.
    EXPECT_EQ (display->selectedBand, 0);
    setPlain (bandParamId (2, "on"), 0.0f);
    click (mute.getCentre());
    EXPECT_EQ (plain (bandParamId (2, "mute")), 1.0f);
    setPlain (bandParamId (2, "solo"), 0.0f);

    // Right-button presses are ignored.
    rightClick (solo.getCentre());
    rightClick ({ (float) bandCentreX (4), 300.0f });
    EXPECT_EQ (plain (bandParamId (2, "solo")), 0.0f);
    EXPECT_EQ (display->selectedBand, 0);
}

TEST_F (SpectrumInteraction, HitTestingPrefersChipsThenCrossoversThenThresholdsThenBands)
{
    // Crossovers 2 and 3 close together: band 3's S chip covers crossover 2's line.
    setPlain (xoverParamId (1), 1000.0f);
    setPlain (xoverParamId (2), 1060.0f);
    const auto line = (float) xOfHz (1000.0);
    ASSERT_TRUE (display->chipBounds (2, false).contains (line, 30.0f));

    struct Case
    {
        juce::Point<float> at;
        Kind kind;
        int index;
    };

    const auto t = (float) yOfDb (-18.0);
    const auto b5 = (float) bandCentreX (4);
    const Case cases[] {
        { { line, 30.0f }, Kind::soloChip, 2 },
        { { line, 100.0f }, Kind::crossover, 1 },
        { { line + 5.9f, t }, Kind::crossover, 1 },            // a crossover wins over a threshold
        { { b5, t + 6.5f }, Kind::threshold, 4 },
        { { b5, t - 6.5f }, Kind::threshold, 4 },
        { { b5, t + 7.5f }, Kind::band, 4 },
        { { (float) xOfHz (3500.0) + 6.5f, 300.0f }, Kind::band, 4 },
        { { (float) xOfHz (3500.0) - 6.5f, 300.0f }, Kind::band, 3 },
        { { 51.0f, 300.0f }, Kind::none, -1 },                  // left margin
        { { 1068.0f, 300.0f }, Kind::none, -1 },                // right edge belongs to the margin
        { { 600.0f, 388.0f }, Kind::none, -1 },                 // frequency labels under the plot
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.at.x << ", " << c.at.y);
        const auto [kind, index] = display->hitTestAt (c.at);
        EXPECT_EQ (kind, c.kind);
        EXPECT_EQ (index, c.index);
    }

    // Hover follows the mouse and sets the cursor.
    move ({ (float) xOfHz (3500.0), 200.0f });
    EXPECT_EQ (display->hoverKind, Kind::crossover);
    EXPECT_EQ (display->hoverIndex, 3);
    EXPECT_EQ (display->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    move ({ b5, t });
    EXPECT_EQ (display->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
}

TEST_F (SpectrumInteraction, DoubleClicksResetAThresholdAndOpenTheExactBox)
{
    setPlain (bandParamId (1, "thresh"), -30.0f);
    processor.parameters.copyState();
    processor.undoManager.clearUndoHistory();
    HostLog host (processor);
    int knobEntriesClosed = 0;
    display->onThresholdDragStart = [&] (int) { ++knobEntriesClosed; };

    doubleClick (thresholdPoint (1));
    EXPECT_NEAR (thresh (1), -18.0f, 1.0e-4);
    EXPECT_EQ (undoSteps(), juce::StringArray ("Reset threshold"));
    EXPECT_EQ (host.totalBegins(), host.totalEnds());
    EXPECT_GE (knobEntriesClosed, 1);

    // The exact box opens centred on the split, under the top of the plot.
    doubleClick (crossoverPoint (2, 300.0f));
    ASSERT_EQ (display->openEntryIndex, 2);
    auto& entry = *display->entries[2];
    EXPECT_TRUE (entry.isVisible());
    EXPECT_TRUE (entry.isEditing());
    EXPECT_EQ (entry.getBounds(), juce::Rectangle<int> (juce::roundToInt (xOfHz (1000.0) - 92.0), 66, 184, 52));
    EXPECT_EQ (entry.getEditor().getText(), "1000 Hz");

    // Near either edge it stays inside the plot.
    setPlain (xoverParamId (0), 25.0f);
    doubleClick (crossoverPoint (0, 300.0f));
    EXPECT_EQ (display->entries[0]->getBounds(), juce::Rectangle<int> (52, 66, 184, 52));
    EXPECT_FALSE (entry.isVisible());
    setPlain (xoverParamId (4), 19000.0f);
    doubleClick (crossoverPoint (4, 300.0f));
    EXPECT_EQ (display->entries[4]->getBounds(), juce::Rectangle<int> (1068 - 184, 66, 184, 52));
    EXPECT_FALSE (display->entries[0]->isVisible());

    // Escape on the display closes it.
    display->grabKeyboardFocus();
    EXPECT_TRUE (display->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (display->openEntryIndex, -1);
    EXPECT_FALSE (display->entries[0]->isVisible());

    // A band that is off is not reset.
    setPlain (bandParamId (1, "thresh"), -30.0f);
    setPlain (bandParamId (1, "on"), 0.0f);
    doubleClick (thresholdPoint (1));
    EXPECT_NEAR (thresh (1), -30.0f, 1.0e-4);
}

TEST_F (SpectrumInteraction, TypedFrequenciesTakeHzOrKhzWithinTheNeighbours)
{
    struct Case
    {
        const char* typed;
        bool accepted;
        float expected;
    };

    const Case cases[] {
        { "2k", true, 2000.0f },
        { "1.5k", true, 1500.0f },
        { "1.5 kHz", true, 1500.0f },
        { " 1500 hz ", true, 1500.0f },
        { "1500", true, 1500.0f },
        { "1234.4", true, 1234.0f },
        { "5k", true, 3325.0f },   // clamped to 5 % under crossover 4
        { "300", true, 368.0f },   // and 5 % over crossover 2
        { "25k", false, 0.0f },
        { "10", false, 0.0f },
        { "abc", false, 0.0f },
        { "1.5 MHz", false, 0.0f },
        { "", false, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        setPlain (xoverParamId (2), 1000.0f);
        processor.parameters.copyState();
        processor.undoManager.clearUndoHistory();

        doubleClick (crossoverPoint (2, 300.0f));
        auto& entry = *display->entries[2];
        ASSERT_TRUE (entry.isEditing());
        entry.getEditor().setText (c.typed, true);
        HostLog host (processor);

        // Return as typed into the box's editor, which has the keyboard focus; it answers through a
        // posted message.
        ASSERT_TRUE (entry.getEditor().hasKeyboardFocus (false));
        key (juce::KeyPress (juce::KeyPress::returnKey));
        pumpUntil ([&] { return ! entry.isEditing() || entry.isInvalid(); });

        if (c.accepted)
        {
            EXPECT_FALSE (entry.isEditing());
            EXPECT_FLOAT_EQ (xover (2), c.expected);
            EXPECT_EQ (host.totalBegins(), 1);
            EXPECT_EQ (host.totalEnds(), 1);
            EXPECT_EQ (undoSteps().size(), 1);
        }
        else
        {
            EXPECT_TRUE (entry.isEditing());
            EXPECT_TRUE (entry.isInvalid());
            EXPECT_EQ (entry.getDescription(), "Invalid value. Enter 20 Hz to 20000 Hz");
            EXPECT_EQ (xover (2), 1000.0f);
            EXPECT_EQ (host.totalBegins(), 0);
        }

        display->closeEntry();
        EXPECT_FALSE (entry.isVisible());
        EXPECT_FALSE (entry.isInvalid());
        settle();
    }
}

TEST_F (SpectrumInteraction, TheExactBoxTakesNoWheelNoArrowsAndScalesWithTheWidth)
{
    display->openEntry (2);
    auto& entry = *display->entries[2];
    entry.cancelEditing();
    entry.grabKeyboardFocus();

    entry.mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f,
                                            0.0f, 0.0f, &entry, &entry, juce::Time (5000), {}, juce::Time (5000), 1, false),
                          [] { juce::MouseWheelDetails w {}; w.deltaY = 0.5f; return w; }());
    EXPECT_TRUE (entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::altModifier, 0)));
    entry.getCoalescer().checkIdle();
    EXPECT_EQ (xover (2), 1000.0f);

    EXPECT_TRUE (entry.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (entry.isEditing());
    EXPECT_TRUE (entry.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (entry.isEditing());

    // At the largest editor size the box grows by 1.5 (its limit).
    display->setBounds (0, 0, 1680, 858);
    display->openEntry (4);
    EXPECT_EQ (display->entries[4]->getScale(), 1.5f);
    EXPECT_EQ (display->entries[4]->getBounds().getHeight(), 78);
    EXPECT_EQ (display->entries[4]->getBounds().getWidth(), 276);
    EXPECT_EQ (display->entries[4]->getY(), 99);
}

TEST_F (SpectrumInteraction, ResizeHidingAndPressesElsewhereEndDragsAndCloseTheBox)
{
    HostLog host (processor);
    const auto handle = crossoverPoint (3);
    press (handle);
    dragTo (handle + juce::Point<float> (10.0f, 0.0f));
    EXPECT_EQ (host.totalBegins(), 1);

    display->setBounds (0, 0, 1000, 500);
    EXPECT_EQ (display->dragKind, Kind::none);
    EXPECT_EQ (host.totalEnds(), 1);
    release (handle);

    display->setBounds (0, 0, displayWidth, displayHeight);
    display->openEntry (1);
    display->setVisible (false);
    EXPECT_EQ (display->openEntryIndex, -1);
    EXPECT_FALSE (display->entries[1]->isVisible());
    display->setVisible (true);

    // An open wheel run ends when a drag starts.
    wheel (crossoverPoint (0), 0.5f);
    EXPECT_TRUE (display->coalescer.isGestureOpen());
    press (thresholdPoint (5));
    EXPECT_FALSE (display->coalescer.isGestureOpen());
    release (thresholdPoint (5));
    EXPECT_EQ (host.totalBegins(), host.totalEnds());
}

TEST_F (SpectrumInteraction, DeletingTheDisplayFromItsCallbacksOrMidDragIsSafe)
{
    HostLog host (processor);

    // Mid-drag: the host still gets its gesture end.
    press (crossoverPoint (2));
    dragTo (crossoverPoint (2) + juce::Point<float> (15.0f, 0.0f));
    display.reset();
    EXPECT_EQ (host.totalBegins(), 1);
    EXPECT_EQ (host.totalEnds(), 1);
    release ({ 10.0f, 10.0f });

    // From the callback the editor runs on a threshold press.
    display = std::make_unique<SpectrumCrossoverDisplay> (processor);
    display->plotMarginLeft = display->plotMarginRight = 52;
    display->plotMarginBottom = 166;
    window.addAndMakeVisible (*display);
    display->setBounds (0, 0, displayWidth, displayHeight);
    display->onThresholdDragStart = [this] (int) { display.reset(); };
    const auto at = thresholdPoint (2);
    press (at);
    EXPECT_EQ (display, nullptr);
    release (at);
    EXPECT_EQ (host.totalBegins(), host.totalEnds());
}

TEST_F (SpectrumInteraction, AHostThatClosesTheWindowWhenAClickBeginsStillGetsTheWholeClick)
{
    // As some hosts do: the window goes the moment a gesture begins. The parameter outlives the
    // display, so the click's value and its gesture end still reach it.
    testsupport::HostClosingOnGesture closingHost (processor, testsupport::HostClosingOnGesture::When::begin);
    HostLog host (processor);

    const struct
    {
        const char* what;
        juce::String id;
        float expected;
        std::function<void (SpectrumCrossoverDisplay&)> act;
    } cases[] = {
        { "S chip", bandParamId (2, "solo"), 1.0f, [this] (auto& d) { click (d.chipBounds (2, false).getCentre()); } },
        { "M chip", bandParamId (2, "mute"), 1.0f, [this] (auto& d) { click (d.chipBounds (2, true).getCentre()); } },
        { "threshold reset", bandParamId (1, "thresh"), -18.0f,
          [this] (auto& d)
          {
              // A double-click that arrives without a drag of its own, as after a press the host swallowed.
              const auto at = thresholdPoint (1);
              auto source = juce::Desktop::getInstance().getMainMouseSource();
              const juce::MouseEvent e (source, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &d, &d, juce::Time::getCurrentTime(), at,
                                        juce::Time::getCurrentTime(), 2, false);
              d.mouseDoubleClick (e);
          } },
    };

    setPlain (bandParamId (1, "thresh"), -30.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (display == nullptr)
        {
            display = std::make_unique<SpectrumCrossoverDisplay> (processor);
            display->plotMarginLeft = display->plotMarginRight = 52;
            display->plotMarginBottom = 166;
            window.addAndMakeVisible (*display);
            display->setBounds (0, 0, displayWidth, displayHeight);
        }

        processor.undoManager.clearUndoHistory();
        const auto begins = host.totalBegins();
        const auto ends = host.totalEnds();
        closingHost.onGesture = [this] { display.reset(); };

        c.act (*display);

        EXPECT_EQ (display, nullptr) << "the host closed the window";
        EXPECT_FLOAT_EQ (plain (c.id), c.expected) << "the click was lost";
        EXPECT_EQ (host.totalBegins() - begins, 1);
        EXPECT_EQ (host.totalEnds() - ends, 1) << "a gesture was begun and never ended";
    }

}

TEST_F (SpectrumInteraction, TooltipsAndAccessibilityTexts)
{
    auto* handler = display->getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getTitle(), "Spectrum and crossover display");
    EXPECT_EQ (handler->getDescription(), "Live spectrum, draggable crossovers and thresholds, per-band gain reduction");
    EXPECT_EQ (display->entries[2]->getTitle(), "CROSSOVER 3");
    EXPECT_EQ (display->entries[2]->getComponentID(), "xover3");
    EXPECT_TRUE (display->getWantsKeyboardFocus());

    const auto dash = juce::String::charToString ((juce::juce_wchar) 0x2014);
    struct Case
    {
        juce::Point<float> at;
        juce::String tooltip;
    };

    const Case cases[] {
        { crossoverPoint (0), "CROSSOVER " + dash + " drag to move the band split; 20 Hz to 20 kHz. Wheel steps a semitone, "
                                                    "Shift = 10 cents. Double-click or Enter opens exact frequency" },
        { thresholdPoint (5), "THRESHOLD " + dash + " drag band 6; -60 to 0 dB, snaps to whole dB, Shift = fine. Wheel steps 1 dB, double-click resets" },
        { display->chipBounds (3, false).getCentre(), "S " + dash + " solo band 4; click to toggle, or press S with the band shown" },
        { display->chipBounds (0, true).getCentre(), "M " + dash + " mute band 1; click to toggle, or press M with the band shown" },
        { { (float) bandCentreX (2), 330.0f }, "BAND 3 " + dash + " click to select (or press 1-6); the gap between the PRE line and POST fill "
                                                                   "shows input/output; signed values show band gain change" },
        { { 10.0f, 200.0f }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tooltip);
        move (c.at);
        EXPECT_EQ (display->getTooltip(), c.tooltip);
    }

    move (crossoverPoint (0));
    display->mouseExit ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                          display.get(), display.get(), juce::Time (9000), {}, juce::Time (9000), 1, false });
    EXPECT_EQ (display->getTooltip(), "");
}
