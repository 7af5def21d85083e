// The product knob on real parameters: drags, resets, wheel and key runs and typed values as host
// gestures, the coordination between the knob and its readout, captions, texts and layout.
#include "KnobTestSupport.h"

#include "support/HostLog.h"
#include "support/SilentProcessor.h"
#include "ui_kit/glass/GlassPalette.h"
#include "ui_kit/kvoui/KvoLookAndFeel.h"
#include "ui_kit/kvoui/PrecisionKnob.h"

#include <functional>
#include <utility>

using atrium5::ui::Feel;
using kittest::leftButton;
using kittest::mouseEvent;
using kittest::notch;
using kvoui::PrecisionKnob;

namespace
{
namespace palette = atrium5::glass::palette;
// ctrl is JUCE's command modifier, the key Ctrl or Cmd resets with outside Pro Tools.
constexpr auto ctrl = juce::ModifierKeys::commandModifier;
constexpr auto shift = juce::ModifierKeys::shiftModifier;
constexpr auto alt = juce::ModifierKeys::altModifier;

// A silent stereo processor whose parameter state is bound to its own undo manager, so typed
// values, drags and resets can be undone through it.
class KnobProcessor final : public testsupport::SilentProcessor
{
public:
    // The state's constructor receives undoManager's address. undoManager is declared before
    // state, so it is built first.
    KnobProcessor()
        : SilentProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo())),
          state (*this, &undoManager, "PARAMETERS", createLayout())
    {
    }

    // Four float parameters with linear ranges: amount 0..24 (default 6), span10 0..10 (default
    // 5), mix 0..1 (default 0.3), and level -24..24 dB (default 0), which is shown with two
    // decimals.
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        // Adds one float parameter whose name equals its ID, with parameter version 1 and an
        // optional value-to-text function.
        const auto add = [] (auto& layout, const char* id, float lo, float hi, float def,
                             std::function<juce::String (float, int)> text = nullptr)
        {
            auto attributes = juce::AudioParameterFloatAttributes();

            // Without a function, JUCE's default text for the parameter is used.
            if (text != nullptr)
                attributes = attributes.withStringFromValueFunction (std::move (text));

            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                                     juce::NormalisableRange<float> (lo, hi), def, attributes));
        };

        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        add (layout, "amount", 0.0f, 24.0f, 6.0f);
        add (layout, "span10", 0.0f, 10.0f, 5.0f);
        add (layout, "mix", 0.0f, 1.0f, 0.3f);
        // Two decimals, so the readout's tidying shows.
        add (layout, "level", -24.0f, 24.0f, 0.0f, [] (float v, int) { return juce::String (v, 2) + " dB"; });
        return layout;
    }

    juce::RangedAudioParameter& param (const juce::String& id) { return *state.getParameter (id); }

    // The parameter's normalised value mapped back into its range: mix at 0.3 reads 0.3, and level
    // half way reads 0.
    float plain (const juce::String& id)
    {
        auto& p = param (id);
        return p.convertFrom0to1 (p.getValue());
    }

    // APVTS's copyState writes the current parameter values into the state tree, where the undo
    // manager records them. That is why tests call it before undo.
    void flushToTree() { state.copyState(); }

    const juce::String getName() const override { return "Knob test"; }

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState state;
};

// A Feel that differs from the default only in its snap interval.
Feel snapping (double interval)
{
    Feel feel;
    feel.snapInterval = interval;
    return feel;
}

class PrecisionKnobTest : public ::testing::Test
{
protected:
    ~PrecisionKnobTest() override { atrium5::ui::detail::overrideProToolsHost (std::nullopt); }

    // The reset value given here is not the one a double-click returns to:
    // ConstructionBindsSliderAndReadoutToTheParameter shows the parameter's default is used
    // instead.
    std::unique_ptr<PrecisionKnob> makeKnob (const juce::String& id, Feel feel = {}, bool utility = false,
                                             const juce::String& caption = "MAKEUP", double reset = 1.0)
    {
        auto knob = std::make_unique<PrecisionKnob> (processor.state, id, caption, reset, feel, utility);
        // 100 by 130 is the column layout's first case: the knob gets 100 by 79.
        knob->setBounds (0, 0, 100, 130);
        // The slider's idle check reads the fixture's manual clock, so tests end runs by moving
        // clock.now.
        knob->slider.setClock (clock.function());
        return knob;
    }

    void press (juce::Slider& s, juce::Point<float> p, int mods = 0)
    {
        // The left button is always added to the given modifiers, as a real press carries it.
        s.mouseDown (mouseEvent (s, p, juce::ModifierKeys (mods | leftButton)));
    }

    void drag (juce::Slider& s, juce::Point<float> p, int mods = 0)
    {
        s.mouseDrag (mouseEvent (s, p, juce::ModifierKeys (mods | leftButton), 1000, true));
    }

    // A release carries no modifiers, as no button is held any more.
    void release (juce::Slider& s, juce::Point<float> p) { s.mouseUp (mouseEvent (s, p, {})); }

    // The clock is advanced, then the slider's timer callback is called directly, so the idle
    // check runs at once without waiting for a real timer.
    void idleFor (PrecisionKnob& knob, juce::uint32 ms)
    {
        clock.now += ms;
        static_cast<juce::Timer&> (knob.slider).timerCallback();
    }

    KnobProcessor processor;
    kittest::GestureCounter counter { processor };
    kittest::ManualClock clock;
};
} // namespace

//==============================================================================
TEST_F (PrecisionKnobTest, ConstructionBindsSliderAndReadoutToTheParameter)
{
    auto knob = makeKnob ("level");
    auto& slider = knob->slider;
    auto& readout = knob->readout;

    EXPECT_EQ (slider.getName(), "MAKEUP");
    EXPECT_EQ (slider.getTitle(), "MAKEUP");
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (slider.getVelocityBasedMode());
    EXPECT_TRUE (slider.getWantsKeyboardFocus());
    EXPECT_TRUE ((bool) slider.getProperties()["harmonicPrecision"]);
    EXPECT_FALSE ((bool) slider.getProperties()["harmonicUtility"]);
    EXPECT_DOUBLE_EQ (slider.getMinimum(), -24.0);
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 24.0);

    // The attachment replaces the reset value given (1 dB) by the parameter's default.
    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), 0.0);
    EXPECT_DOUBLE_EQ (slider.feel.resetValue, 1.0);

    EXPECT_EQ (readout.getName(), "MAKEUP");
    EXPECT_EQ (readout.getTitle(), "MAKEUP");
    EXPECT_EQ (readout.getEditor().getName(), "MAKEUP");
    EXPECT_EQ (readout.getComponentID(), "level");
    EXPECT_FALSE (readout.showCaption);
    EXPECT_EQ (knob->caption.getText(), "MAKEUP");

    bool captionTakesClicks = true, captionChildrenTakeClicks = true;
    knob->caption.getInterceptsMouseClicks (captionTakesClicks, captionChildrenTakeClicks);
    EXPECT_FALSE (captionTakesClicks);

    // The readout shows the slider's text with trailing zeros dropped.
    for (const auto& [value, text] : std::vector<std::pair<float, const char*>> {
             { 2.5f, "2.5 dB" }, { -18.0f, "-18 dB" }, { 0.0f, "0 dB" }, { -0.001f, "0 dB" }, { 12.25f, "12.25 dB" } })
        EXPECT_EQ (readout.displayText (value), text) << value;

    EXPECT_TRUE (readout.showsPlainText());

    auto utility = makeKnob ("mix", {}, true, "MIX");
    EXPECT_TRUE ((bool) utility->slider.getProperties()["harmonicUtility"]);
    EXPECT_FALSE ((bool) utility->slider.getProperties()["harmonicPrecision"]);
}

// Snapping knobs get 8 pixels per grid step: amount in whole units spans 24 steps, so 192 pixels.
// The cases give 120 for the two ten-step knobs (span10 in 1s, mix in 0.1s), and 240 with no
// snapping (0) or a negative interval.
TEST_F (PrecisionKnobTest, DragExtentGivesSnappingKnobsAboutEightPixelsPerGridStep)
{
    struct Case { const char* id; double snap; int extent; };

    for (const auto& c : { Case { "amount", 1.0, 192 }, Case { "span10", 1.0, 120 }, Case { "amount", 0.0, 240 },
                           Case { "mix", 0.1, 120 }, Case { "level", -1.0, 240 } })
        EXPECT_EQ (makeKnob (c.id, snapping (c.snap))->slider.getMouseDragSensitivity(), c.extent) << c.id << " " << c.snap;
}

// Dragging is vertical and relative to the press: the press at y 95 sets nothing, and sideways
// moves change nothing. 24 pixels up on the 240-pixel extent is a tenth of the range, 0.3 to 0.4.
// With Shift the same 24 pixels moves a tenth as far, to 0.41. Past the end the value clamps to 0,
// and 24 pixels back gives 0.1, so the overshoot is not stored. The drag is one gesture, ended on
// release, and one undo step back to 0.3.
TEST_F (PrecisionKnobTest, ADragIsRelativeVerticalOneGestureAndOneUndoStep)
{
    auto knob = makeKnob ("mix");
    auto& slider = knob->slider;
    auto& mix = processor.param ("mix");

    press (slider, { 50.0f, 95.0f }); // far below the centre: a relative drag never jumps
    EXPECT_NEAR (processor.plain ("mix"), 0.3f, 1e-6f);

    drag (slider, { 80.0f, 95.0f }); // sideways
    EXPECT_NEAR (processor.plain ("mix"), 0.3f, 1e-6f);

    drag (slider, { 80.0f, 71.0f }); // 24 px up on a 240 px extent
    EXPECT_NEAR (processor.plain ("mix"), 0.4f, 1e-5f);

    drag (slider, { 80.0f, 47.0f }, shift); // fine: a tenth as far
    EXPECT_NEAR (processor.plain ("mix"), 0.41f, 1e-5f);

    drag (slider, { 80.0f, 500.0f }); // far past the end
    EXPECT_NEAR (processor.plain ("mix"), 0.0f, 1e-6f);

    drag (slider, { 80.0f, 476.0f }); // and straight back: the travel is clamped, not stored beyond
    EXPECT_NEAR (processor.plain ("mix"), 0.1f, 1e-5f);

    EXPECT_EQ (counter.beginsOf (mix), 1);
    EXPECT_EQ (counter.endsOf (mix), 0);
    release (slider, { 80.0f, 476.0f });
    EXPECT_EQ (counter.endsOf (mix), 1);

    processor.flushToTree();
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_NEAR (processor.plain ("mix"), 0.3f, 1e-6f);
}

// In Pro Tools the fine key is Ctrl: 24 pixels with Ctrl gives 0.01 (0.3 to 0.31). Shift then
// drags at full speed, another 24 pixels adding 0.1.
TEST_F (PrecisionKnobTest, InProToolsTheFineDragKeyIsCtrl)
{
    atrium5::ui::detail::overrideProToolsHost (true);
    auto knob = makeKnob ("mix");

    press (knob->slider, { 50.0f, 50.0f }, ctrl);
    drag (knob->slider, { 50.0f, 26.0f }, ctrl);
    EXPECT_NEAR (processor.plain ("mix"), 0.31f, 1e-5f);
    drag (knob->slider, { 50.0f, 2.0f }, shift); // Shift is no fine key there
    EXPECT_NEAR (processor.plain ("mix"), 0.41f, 1e-5f);
    release (knob->slider, { 50.0f, 2.0f });
}

TEST_F (PrecisionKnobTest, NormalDragsSnapNearWholeValuesAndFineDragsNever)
{
    // 0..24 on 192 px: 8 px per unit, 0.125 per pixel; starting at 6.
    Feel feel = snapping (1.0);
    // Values within 0.15 of a whole number snap to it on normal drags.
    feel.snapTolerance = 0.15;
    auto knob = makeKnob ("amount", feel);
    auto& slider = knob->slider;

    struct Step { float dy; float shown; };
    const std::vector<Step> steps { { 1, 6.0f }, { 1, 6.25f }, { 4, 6.75f }, { 1, 7.0f }, { 1, 7.0f }, { 1, 7.0f }, { 1, 7.25f } };

    press (slider, { 50.0f, 60.0f });
    auto y = 60.0f;

    for (const auto& step : steps)
    {
        y -= step.dy;
        drag (slider, { 50.0f, y });
        EXPECT_NEAR (processor.plain ("amount"), step.shown, 1e-4f) << "at " << 60.0f - y << " px";
    }

    // Fine: 8 px is 0.1, shown as it is, though it lies within 0.15 of 7.
    drag (slider, { 50.0f, y - 8.0f }, shift);
    EXPECT_NEAR (processor.plain ("amount"), 7.35f, 1e-4f);
    drag (slider, { 50.0f, y - 8.0f - 8.0f }, shift);
    EXPECT_NEAR (processor.plain ("amount"), 7.45f, 1e-4f);
    release (slider, { 50.0f, y - 16.0f });
}

// The reset keys are Ctrl outside Pro Tools and Alt inside it. A reset press sets level back to
// its default 0 from 12, and the drag after it changes nothing. An ordinary press drags upward
// past 12. Either way exactly one gesture begins and ends. A double-click resets -7 to 0, also as
// one gesture.
TEST_F (PrecisionKnobTest, ResetClickAndDoubleClickReturnToTheDefaultAsOneGesture)
{
    struct Case { bool proTools; int mods; bool resets; };

    for (const auto& c : { Case { false, ctrl, true }, Case { false, ctrl | shift, false }, Case { true, alt, true },
                           Case { true, ctrl, false } })
    {
        atrium5::ui::detail::overrideProToolsHost (c.proTools);
        // A new knob for each case, so no drag state carries over between hosts or modifier sets.
        auto knob = makeKnob ("level");
        auto& level = processor.param ("level");
        level.setValueNotifyingHost (level.convertTo0to1 (12.0f));
        counter.begins.clear();
        counter.ends.clear();
        const auto label = juce::String (c.proTools ? "Pro Tools " : "") + juce::String (c.mods);

        press (knob->slider, { 50.0f, 50.0f }, c.mods);
        // Shift and Ctrl are removed for the drag, so it runs at full speed: 40 pixels up.
        drag (knob->slider, { 50.0f, 10.0f }, c.mods & ~shift & ~ctrl); // no fine key: full speed

        if (c.resets)
            EXPECT_NEAR (processor.plain ("level"), 0.0f, 1e-5f) << label << ": reset, and no drag after it";
        else
            EXPECT_GT (processor.plain ("level"), 12.0f) << label << ": an ordinary press drags";

        release (knob->slider, { 50.0f, 10.0f });
        EXPECT_EQ (counter.beginsOf (level), 1) << label;
        EXPECT_EQ (counter.endsOf (level), 1) << label;
    }

    atrium5::ui::detail::overrideProToolsHost (false);
    auto knob = makeKnob ("level");
    auto& level = processor.param ("level");
    level.setValueNotifyingHost (level.convertTo0to1 (-7.0f));
    counter.begins.clear();
    counter.ends.clear();

    // A double-click goes straight to the slider, with no press or release around it.
    knob->slider.mouseDoubleClick (mouseEvent (knob->slider, { 50.0f, 50.0f }, juce::ModifierKeys (leftButton)));
    EXPECT_NEAR (processor.plain ("level"), 0.0f, 1e-5f);
    EXPECT_EQ (counter.beginsOf (level), 1);
    EXPECT_EQ (counter.endsOf (level), 1);
}

// An Alt press outside Pro Tools still resets through JUCE. The Alt drag after it must leave the
// value at 0, so only one value change is ever sent, inside one gesture.
TEST_F (PrecisionKnobTest, JucesAltClickResetIsNotFollowedByADragOutsideAnyGesture)
{
    // Outside Pro Tools the reset keys are Ctrl, but JUCE's own single-click reset (Alt) still works.
    // Moving on after it must not send values that no host gesture brackets.
    atrium5::ui::detail::overrideProToolsHost (false);
    auto knob = makeKnob ("level");
    auto& level = processor.param ("level");
    level.setValueNotifyingHost (level.convertTo0to1 (12.0f));
    counter.begins.clear();
    counter.ends.clear();
    // Changes are cleared too, so the count below includes only the reset's own write.
    counter.changes.clear();

    press (knob->slider, { 50.0f, 50.0f }, alt);
    EXPECT_NEAR (processor.plain ("level"), 0.0f, 1e-5f);
    drag (knob->slider, { 50.0f, 10.0f }, alt);
    release (knob->slider, { 50.0f, 10.0f });

    EXPECT_NEAR (processor.plain ("level"), 0.0f, 1e-5f);
    EXPECT_EQ (counter.beginsOf (level), 1);
    EXPECT_EQ (counter.endsOf (level), 1);
    EXPECT_EQ (counter.changesOf (level), 1);
}

// A right press, drag and release change nothing, begin no gesture, and open no menu, even with
// the slider's popup menu turned on.
TEST_F (PrecisionKnobTest, ARightClickDoesNothing)
{
    auto knob = makeKnob ("mix");
    knob->slider.setPopupMenuEnabled (true); // even JUCE's own popup stays shut

    knob->slider.mouseDown (mouseEvent (knob->slider, { 50.0f, 50.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    knob->slider.mouseDrag (mouseEvent (knob->slider, { 50.0f, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1000, true));
    knob->slider.mouseUp (mouseEvent (knob->slider, { 50.0f, 10.0f }, {}));

    EXPECT_NEAR (processor.plain ("mix"), 0.3f, 1e-6f);
    EXPECT_EQ (counter.beginsOf (processor.param ("mix")), 0);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

// Each notch moves mix by 0.05, a twentieth of its range, so three notches take 0.3 to 0.45 as one
// gesture with three value changes. A click on the readout while the run is open ends the run
// before the editor opens, and counts as one interaction start.
TEST_F (PrecisionKnobTest, AWheelRunIsOneGestureAndClickingTheReadoutEndsItBeforeTheEditorOpens)
{
    auto knob = makeKnob ("mix");
    auto& mix = processor.param ("mix");

    // Notches are 100 ms apart, within the 400 ms that AWheelRunEndsWhenIdle sets.
    for (int i = 0; i < 3; ++i)
    {
        knob->slider.mouseWheelMove (mouseEvent (knob->slider, { 50.0f, 50.0f }, {}, 1000 + 100 * i), notch (0.42f));
        clock.now += 100;
    }

    EXPECT_NEAR (processor.plain ("mix"), 0.45f, 1e-5f);
    EXPECT_EQ (counter.beginsOf (mix), 1);
    EXPECT_EQ (counter.changesOf (mix), 3);

    // A wheel turned while a button is held is ignored.
    knob->slider.mouseWheelMove (mouseEvent (knob->slider, { 50.0f, 50.0f }, juce::ModifierKeys (leftButton), 2000), notch (0.42f));
    EXPECT_NEAR (processor.plain ("mix"), 0.45f, 1e-5f);

    // The run is still open: a click on the readout ends it first, then opens the editor.
    struct EndWatcher final : juce::AudioProcessorParameter::Listener
    {
        explicit EndWatcher (PrecisionKnob& k) : knob (k) {}
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override
        {
            if (! starting)
                editorOpenAtEnd = knob.readout.isEditing();
        }
        PrecisionKnob& knob;
        std::optional<bool> editorOpenAtEnd;
    } watcher (*knob);

    // The watcher listens only while the readout is clicked, so the earlier notches do not set it.
    mix.addListener (&watcher);
    int starts = 0;
    knob->onInteractionStart = [&] { ++starts; };
    knob->readout.mouseDown (mouseEvent (knob->readout, { 10.0f, 10.0f }, juce::ModifierKeys (leftButton)));
    mix.removeListener (&watcher);

    ASSERT_TRUE (watcher.editorOpenAtEnd.has_value());
    EXPECT_FALSE (*watcher.editorOpenAtEnd);
    EXPECT_TRUE (knob->readout.isEditing());
    EXPECT_EQ (counter.endsOf (mix), 1);
    EXPECT_EQ (starts, 1);
    knob->closeEntry();
}

// A knob's wheel run ends after 400 ms without a notch: 399 ms is not enough.
TEST_F (PrecisionKnobTest, AWheelRunEndsWhenIdle)
{
    auto knob = makeKnob ("mix");
    auto& mix = processor.param ("mix");
    knob->slider.mouseWheelMove (mouseEvent (knob->slider, { 50.0f, 50.0f }, {}, 1000), notch (0.42f));

    idleFor (*knob, 399);
    EXPECT_EQ (counter.endsOf (mix), 0);
    idleFor (*knob, 1);
    EXPECT_EQ (counter.endsOf (mix), 1);
}

// With the real clock (setClock(nullptr)) and the slider's own timer, a wheel notch or an up arrow
// adds 0.05 to 0.3, and with Shift 0.01. Each opens one gesture that ends by itself after about
// 400 ms of quiet, with no step run left open.
TEST_F (PrecisionKnobTest, WheelAndArrowRunsEndOnTheirOwnTimerWithShiftForFineSteps)
{
    // The real clock and the real timer: nothing here calls the idle check by hand.
    const struct
    {
        const char* what;
        std::function<void (PrecisionKnob&)> step;
        float expected;
    } cases[] = {
        { "wheel", [] (PrecisionKnob& k) { k.slider.mouseWheelMove (mouseEvent (k.slider, { 50.0f, 50.0f }, {}, 1000), notch (0.42f)); }, 0.35f },
        { "Shift+wheel", [] (PrecisionKnob& k) { k.slider.mouseWheelMove (mouseEvent (k.slider, { 50.0f, 50.0f }, juce::ModifierKeys (shift), 2000), notch (0.42f)); }, 0.31f },
        { "up arrow", [] (PrecisionKnob& k) { k.slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); }, 0.35f },
        { "Shift+up arrow", [] (PrecisionKnob& k) { k.slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys (shift), 0)); }, 0.31f },
    };

    auto& mix = processor.param ("mix");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto knob = makeKnob ("mix");
        // The manual clock is dropped for this knob, so its idle check uses real time.
        knob->slider.setClock (nullptr);
        // 0.3 is set as a normalised value, which for mix's 0..1 range equals the plain value.
        mix.setValueNotifyingHost (0.3f);
        counter.begins.clear();
        counter.ends.clear();

        const auto started = juce::Time::getMillisecondCounter();
        c.step (*knob);
        EXPECT_NEAR (processor.plain ("mix"), c.expected, 1e-5f);
        EXPECT_EQ (counter.beginsOf (mix), 1);
        EXPECT_EQ (counter.endsOf (mix), 0);

        ASSERT_TRUE (kittest::pumpUntil ([&] { return counter.endsOf (mix) == 1; }, 3000)) << "the run never ended";
        // 380 ms leaves 20 ms below the 400 ms idle time, while still catching a run that ends at
        // once.
        EXPECT_GE (juce::Time::getMillisecondCounter() - started, 380u) << "ended before 400 ms of quiet";
        EXPECT_FALSE (knob->slider.isStepRunOpen());
    }
}

TEST_F (PrecisionKnobTest, TheWheelIsIgnoredWithAMouseButtonHeld)
{
    auto knob = makeKnob ("mix");
    auto& mix = processor.param ("mix");

    // The left and right buttons are tried in turn. Adding the button flag to the timestamp gives
    // each event its own time.
    for (const int button : { (int) leftButton, (int) juce::ModifierKeys::rightButtonModifier })
        knob->slider.mouseWheelMove (mouseEvent (knob->slider, { 50.0f, 50.0f }, juce::ModifierKeys (button), 1000 + button),
                                     notch (0.42f));

    EXPECT_NEAR (processor.plain ("mix"), 0.3f, 1e-6f);
    EXPECT_EQ (counter.beginsOf (mix), 0);
}

// Up adds 0.05 (0.3 to 0.35) and Shift+Down takes 0.01 (to 0.34). Arrows with Ctrl, Alt or
// Ctrl+Shift, and any other key, are not consumed, so the window can use them. Both steps share
// one gesture, which closeEntry ends.
TEST_F (PrecisionKnobTest, ArrowKeysStepWithoutModifiersOrWithShiftOnly)
{
    auto knob = makeKnob ("mix");
    auto& slider = knob->slider;

    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR (processor.plain ("mix"), 0.35f, 1e-5f);
    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys (shift), 0)));
    EXPECT_NEAR (processor.plain ("mix"), 0.34f, 1e-5f);

    for (const int mods : { (int) ctrl, (int) alt, ctrl | shift })
    {
        EXPECT_FALSE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys (mods), 0))) << mods;
        EXPECT_FALSE (slider.keyPressed (juce::KeyPress ('z', juce::ModifierKeys (mods), 0))) << "left to the window";
    }

    EXPECT_NEAR (processor.plain ("mix"), 0.34f, 1e-5f);
    EXPECT_EQ (counter.beginsOf (processor.param ("mix")), 1) << "both steps in one run";
    knob->closeEntry();
    EXPECT_EQ (counter.endsOf (processor.param ("mix")), 1);
}

// Clicking the readout opens its editor and counts as one interaction start, and the readout stops
// showing plain text. Return commits "-6.5 dB" as one gesture, the knob follows, and one undo
// takes level back to 0.
TEST_F (PrecisionKnobTest, ATypedValueIsOneGestureAndOneUndoStep)
{
    auto knob = makeKnob ("level");
    auto& level = processor.param ("level");
    auto& readout = knob->readout;
    int starts = 0;
    knob->onInteractionStart = [&] { ++starts; };

    readout.mouseDown (mouseEvent (readout, { 10.0f, 10.0f }, juce::ModifierKeys (leftButton)));
    ASSERT_TRUE (readout.isEditing());
    EXPECT_EQ (starts, 1);
    EXPECT_FALSE (readout.showsPlainText());

    readout.getEditor().setText ("-6.5 dB");
    // Return is handled through the message loop, so the test pumps until the editor has closed.
    readout.getEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); // posted by the editor
    EXPECT_TRUE (kittest::pumpUntil ([&] { return ! readout.isEditing(); }));
    EXPECT_NEAR (processor.plain ("level"), -6.5f, 1e-5f);
    EXPECT_EQ (counter.beginsOf (level), 1);
    EXPECT_EQ (counter.endsOf (level), 1);
    EXPECT_NEAR (knob->slider.getValue(), -6.5, 1e-5) << "the knob follows";

    processor.flushToTree();
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_NEAR (processor.plain ("level"), 0.0f, 1e-5f);
}

// Real mouse events through a window: 12 pixels up, then 12 up and 20 sideways, add up to 24
// pixels, taking mix to 0.4 in one gesture. Each press of a double-click is a still drag of its
// own, and the double-click then resets to 0.3, leaving begins and ends balanced and no drag in
// progress.
TEST_F (PrecisionKnobTest, ThroughTheWindowADragAndADoubleClickAreWholeGestures)
{
    juce::Component holder;
    auto knob = makeKnob ("mix");
    holder.setSize (300, 200);
    holder.addAndMakeVisible (*knob);
    knobtest::DesktopWindow window (holder);
    knobtest::Mouse mouse;
    auto& mix = processor.param ("mix");

    mouse.press (knob->slider, { 50.0f, 60.0f });
    mouse.drag (knob->slider, { 50.0f, 48.0f });
    mouse.drag (knob->slider, { 70.0f, 36.0f });
    EXPECT_NEAR (processor.plain ("mix"), 0.4f, 1e-5f);
    EXPECT_TRUE (knob->slider.isMouseButtonDown());
    mouse.release (knob->slider, { 70.0f, 36.0f });
    EXPECT_EQ (counter.beginsOf (mix), 1);
    EXPECT_EQ (counter.endsOf (mix), 1);

    // Each press of a double-click is a (still) drag of its own; the double-click then resets.
    mouse.doubleClick (knob->slider, { 50.0f, 50.0f });
    EXPECT_NEAR (processor.plain ("mix"), 0.3f, 1e-6f);
    EXPECT_EQ (counter.beginsOf (mix), counter.endsOf (mix));
    EXPECT_FALSE (knob->slider.isOwnDragInProgress());
    mouse.leave (holder);
}

// A press on the knob closes the edit before the editor's posted focus loss arrives, so the typed
// "-3" is dropped. Level stays 0 with no change sent, and each press counts as an interaction
// start (readout, then knob).
TEST_F (PrecisionKnobTest, PressingTheKnobWhileTypingDropsTheTypedText)
{
    // Real input through the window: the press moves keyboard focus off the editor, whose focus loss
    // would commit what was typed, unless the press has already closed the edit.
    juce::Component holder;
    auto knob = makeKnob ("level");
    holder.setSize (300, 200);
    holder.addAndMakeVisible (*knob);
    knobtest::DesktopWindow window (holder);
    knobtest::Mouse mouse;
    auto& level = processor.param ("level");
    int starts = 0;
    knob->onInteractionStart = [&] { ++starts; };

    // The readout is pressed and released at its centre, which opens the editor.
    const auto readoutCentre = knob->readout.getLocalBounds().getCentre().toFloat();
    mouse.press (knob->readout, readoutCentre);
    mouse.release (knob->readout, readoutCentre);
    ASSERT_TRUE (knob->readout.isEditing());
    ASSERT_TRUE (knobtest::DesktopWindow::focus (knob->readout.getEditor()));
    knob->readout.getEditor().insertTextAtCaret ("-3");

    mouse.press (knob->slider, { 50.0f, 40.0f });
    EXPECT_FALSE (knob->readout.isEditing());
    // The condition is never true, so this just runs the message loop for the full 200 ms.
    kittest::pumpUntil ([] { return false; }, 200); // let the editor's posted focus loss arrive
    mouse.release (knob->slider, { 50.0f, 40.0f });

    EXPECT_NEAR (processor.plain ("level"), 0.0f, 1e-5f);
    EXPECT_EQ (counter.changesOf (level), 0);
    EXPECT_EQ (starts, 2);
    EXPECT_EQ (counter.beginsOf (level), counter.endsOf (level));
    mouse.leave (holder);
}

// Hiding or disabling the knob closes an open edit without writing the typed "-9", even after the
// editor's focus loss has had 200 ms to arrive. The same change also ends a drag whose release
// never comes, sending the gesture's end.
TEST_F (PrecisionKnobTest, HidingOrDisablingCloseTheEditWithoutWritingAndFinishAnOpenDrag)
{
    for (const auto hide : { true, false })
    {
        juce::Component holder;
        auto knob = makeKnob ("level");
        holder.setSize (300, 200);
        holder.addAndMakeVisible (*knob);
        knobtest::DesktopWindow window (holder);
        const auto what = hide ? "hidden" : "disabled";
        // Level starts at 0 each time, so a value of 0 afterwards shows that the typed "-9" was
        // not written.
        processor.param ("level").setValueNotifyingHost (processor.param ("level").convertTo0to1 (0.0f));

        knob->readout.beginEditing();
        ASSERT_TRUE (knob->readout.isEditing());
        knobtest::DesktopWindow::focus (knob->readout.getEditor());
        knob->readout.getEditor().setText ("-9");

        if (hide)
            knob->setVisible (false);
        else
            knob->setEnabled (false);

        EXPECT_FALSE (knob->readout.isEditing()) << what;
        EXPECT_FALSE (knob->readout.getEditor().isVisible()) << what;
        kittest::pumpUntil ([] { return false; }, 200);
        EXPECT_NEAR (processor.plain ("level"), 0.0f, 1e-5f) << what;

        // A drag whose release never comes is finished too.
        knob->setVisible (true);
        knob->setEnabled (true);
        counter.begins.clear();
        counter.ends.clear();
        press (knob->slider, { 50.0f, 50.0f });
        drag (knob->slider, { 50.0f, 30.0f });
        ASSERT_EQ (counter.beginsOf (processor.param ("level")), 1);

        if (hide)
            knob->setVisible (false);
        else
            knob->setEnabled (false);

        EXPECT_EQ (counter.endsOf (processor.param ("level")), 1) << what;
        EXPECT_FALSE (knob->slider.isOwnDragInProgress()) << what;
    }
}

// A drag that never gets its release is ended by the next interaction: a wheel notch ends it
// before opening its own run, taking mix from 0.4 to 0.45. The next press ends that run, and
// destroying the knob ends the last drag, so three begins are matched by three ends.
TEST_F (PrecisionKnobTest, ALostReleaseIsRepairedByTheNextInteractionOrByDestruction)
{
    auto& mix = processor.param ("mix");
    {
        auto knob = makeKnob ("mix");
        press (knob->slider, { 50.0f, 50.0f });
        drag (knob->slider, { 50.0f, 26.0f });
        EXPECT_EQ (counter.beginsOf (mix), 1);

        // No release arrived; a wheel notch ends the drag before it starts its own run.
        knob->slider.mouseWheelMove (mouseEvent (knob->slider, { 50.0f, 50.0f }, {}, 3000), notch (0.42f));
        EXPECT_EQ (counter.endsOf (mix), 1);
        EXPECT_EQ (counter.beginsOf (mix), 2);
        EXPECT_NEAR (processor.plain ("mix"), 0.45f, 1e-5f);

        // A new press ends the run; its own drag then loses its release as well.
        press (knob->slider, { 50.0f, 50.0f });
        EXPECT_EQ (counter.endsOf (mix), 2);
        drag (knob->slider, { 50.0f, 40.0f });
    }

    EXPECT_EQ (counter.beginsOf (mix), 3);
    EXPECT_EQ (counter.endsOf (mix), 3) << "destroying the knob closes the open drag";
}

// Each entry point (press, double-click, wheel, key, readout click) calls onInteractionStart, and
// here that callback destroys the knob. Every handler must then return without touching the
// parameter or leaving a gesture open.
TEST_F (PrecisionKnobTest, ACallbackThatDeletesTheKnobStopsEveryHandler)
{
    auto& mix = processor.param ("mix");
    using Action = std::function<void (PrecisionKnob&)>;

    const std::vector<std::pair<const char*, Action>> actions {
        { "press", [this] (PrecisionKnob& k) { press (k.slider, { 50.0f, 50.0f }); } },
        { "double-click", [] (PrecisionKnob& k) { k.slider.mouseDoubleClick (mouseEvent (k.slider, { 50.0f, 50.0f }, juce::ModifierKeys (leftButton))); } },
        { "wheel", [] (PrecisionKnob& k) { k.slider.mouseWheelMove (mouseEvent (k.slider, { 50.0f, 50.0f }, {}, 5000), notch (0.42f)); } },
        { "key", [] (PrecisionKnob& k) { k.slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); } },
        { "readout click", [] (PrecisionKnob& k) { k.readout.mouseDown (mouseEvent (k.readout, { 5.0f, 5.0f }, juce::ModifierKeys (leftButton))); } },
    };

    for (const auto& [what, action] : actions)
    {
        auto knob = makeKnob ("mix");
        // The raw pointer is taken first, because the unique_ptr is emptied while the action is
        // still running.
        auto* raw = knob.get();
        knob->onInteractionStart = [&knob] { knob.reset(); };

        action (*raw);

        EXPECT_EQ (knob, nullptr) << what;
        EXPECT_NEAR (processor.plain ("mix"), 0.3f, 1e-6f) << what;
        EXPECT_EQ (counter.beginsOf (mix), counter.endsOf (mix)) << what;
    }
}

// The test host destroys the knob as soon as a gesture begins. The knob may already be gone when
// the parameter's begin call returns, so the end must still reach the host.
TEST_F (PrecisionKnobTest, AHostThatDeletesTheKnobWhenAResetClickBeginsStillGetsTheGestureEnd)
{
    // As some hosts do on a gesture's begin: the window, and the knob with it, goes at once. The
    // parameter outlives the knob, and the gesture begun on it is ended.
    testsupport::HostClosingOnGesture host (processor, testsupport::HostClosingOnGesture::When::begin);
    auto knob = makeKnob ("level");
    auto& level = processor.param ("level");
    level.setValueNotifyingHost (level.convertTo0to1 (12.0f));
    host.onGesture = [&knob] { knob.reset(); };

    // A Ctrl press is a reset click outside Pro Tools, and the reset opens the gesture.
    press (knob->slider, { 50, 50 }, ctrl);

    EXPECT_EQ (knob, nullptr);
    EXPECT_EQ (counter.beginsOf (level), 1);
    EXPECT_EQ (counter.endsOf (level), 1) << "a gesture was begun and never ended";
}

// A knob whose parameter ID does not exist is built disabled, with the default 240-pixel drag
// extent. Presses, drags and readout clicks do nothing, and enabling the knob as a whole does not
// enable its slider or readout, so no gesture ever begins.
TEST_F (PrecisionKnobTest, AKnobForAnUnknownParameterIsInert)
{
    auto knob = makeKnob ("noSuchParameter");
    EXPECT_FALSE (knob->slider.isEnabled());
    EXPECT_FALSE (knob->readout.isEnabled());
    EXPECT_EQ (knob->slider.getMouseDragSensitivity(), 240);

    press (knob->slider, { 50.0f, 50.0f });
    drag (knob->slider, { 50.0f, 10.0f });
    release (knob->slider, { 50.0f, 10.0f });
    knob->readout.mouseDown (mouseEvent (knob->readout, { 5.0f, 5.0f }, juce::ModifierKeys (leftButton)));
    EXPECT_FALSE (knob->readout.isEditing());

    // Enabling the knob does not bring its children to life.
    knob->setEnabled (true);
    knob->readout.beginEditing();
    EXPECT_FALSE (knob->readout.isEditing());
    EXPECT_TRUE (counter.begins.empty());
}

// Column layout at scale 1, 100 by 130: caption 18 high, readout min(98, 100 - 14) = 86 wide,
// centred at x 7, 28 high at y 102, and the knob filling y 18 to 97 (79 high). In 100 by 40 the
// readout shrinks to the 22 pixels below the caption and the knob to 0. The row layout at scale 1,
// 40 high: MIX caption 49, knob 36 centred at y 2, a 5-pixel gap, then the readout at x 90 filling
// the rest. At 0.6 the knob keeps 36 and the readout 24.
TEST_F (PrecisionKnobTest, LayoutFollowsTheScaleInBothArrangements)
{
    struct Case { bool utility; const char* caption; float scale; int w, h;
                  juce::Rectangle<int> caption_, knob, readout; };

    const std::vector<Case> cases {
        // Column: caption 18, readout min(98, w - 14) x 28 at the bottom, knob in between less 5.
        { false, "MAKEUP", 1.0f, 100, 130, { 0, 0, 100, 18 }, { 0, 18, 100, 79 }, { 7, 102, 86, 28 } },
        { false, "MAKEUP", 1.2f, 160, 200, { 0, 0, 160, 22 }, { 0, 22, 160, 138 }, { 21, 166, 118, 34 } },
        { false, "MAKEUP", 1.0f, 100, 40, { 0, 0, 100, 18 }, { 0, 18, 100, 0 }, { 7, 18, 86, 22 } },
        // Row: caption 49 (84 for LOOKAHEAD), a square knob of 36, a gap of 5, the readout 28 high.
        { true, "MIX", 1.0f, 200, 40, { 0, 0, 49, 40 }, { 49, 2, 36, 36 }, { 90, 6, 110, 28 } },
        { true, "LOOKAHEAD", 1.0f, 200, 40, { 0, 0, 84, 40 }, { 84, 2, 36, 36 }, { 125, 6, 75, 28 } },
        { true, "MIX", 1.2f, 200, 50, { 0, 0, 59, 50 }, { 59, 3, 43, 43 }, { 108, 8, 92, 34 } },
        { true, "MIX", 0.6f, 200, 40, { 0, 0, 29, 40 }, { 29, 2, 36, 36 }, { 68, 8, 132, 24 } },
        { true, "MIX", 1.0f, 70, 40, { 0, 0, 49, 40 }, { 42, 2, 36, 36 }, { 70, 6, 0, 28 } },
    };

    for (const auto& c : cases)
    {
        auto knob = makeKnob ("mix", {}, c.utility, c.caption);
        // The scale is set before the bounds, so that bounds change is what lays the knob out at
        // this scale.
        knob->setScale (c.scale);
        knob->setBounds (0, 0, c.w, c.h);
        const auto label = juce::String (c.caption) + " at " + juce::String (c.scale) + " in " + juce::String (c.w) + "x" + juce::String (c.h);

        EXPECT_EQ (knob->caption.getBounds(), c.caption_) << label;
        EXPECT_EQ (knob->slider.getBounds(), c.knob) << label;
        EXPECT_EQ (knob->readout.getBounds(), c.readout) << label;
        // The utility knob aligns its caption left; the precision knob centres it.
        EXPECT_EQ (knob->caption.getJustificationType(), c.utility ? juce::Justification::centredLeft : juce::Justification::centred);
    }
}

// The caption font stays 10 high with a 0.045 kerning factor at any scale. The readout follows the
// scale but not below 1, so 0.8 gives a readout scale of 1.0, while the knob still reports 0.8.
TEST_F (PrecisionKnobTest, ScaleSizesTheReadoutButNotTheCaption)
{
    auto knob = makeKnob ("level");

    for (const auto& [s, readoutScale] : { std::pair { 0.8f, 1.0f }, std::pair { 2.0f, 2.0f } })
    {
        knob->setScale (s);
        EXPECT_FLOAT_EQ (knob->caption.getFont().getHeight(), 10.0f);
        EXPECT_FLOAT_EQ (knob->caption.getFont().getExtraKerningFactor(), 0.045f);
        EXPECT_FLOAT_EQ (knob->readout.displayScale, readoutScale);
        EXPECT_FLOAT_EQ (knob->readout.getScale(), readoutScale);
        EXPECT_FLOAT_EQ (knob->getScale(), s);
    }
}

TEST_F (PrecisionKnobTest, TheReadoutIsPlainTextUntilHoveredAndAScreenshotShowsBothFaces)
{
    // The look and feel outlives the panel's use of it, and is detached at the end of the test.
    kvoui::KvoLookAndFeel lnf;
    const juce::Colour background (palette::windowBackground);
    juce::Component panel;
    panel.setLookAndFeel (&lnf);
    panel.setSize (360, 150);

    Feel outputFeel;
    outputFeel.snapInterval = 1.0;
    auto precision = makeKnob ("level", {}, false, "MAKEUP");
    auto utility = makeKnob ("mix", {}, true, "MIX");
    auto lookahead = makeKnob ("amount", outputFeel, true, "LOOKAHEAD");
    panel.addAndMakeVisible (*precision);
    panel.addAndMakeVisible (*utility);
    panel.addAndMakeVisible (*lookahead);

    for (auto* k : { precision.get(), utility.get(), lookahead.get() })
    {
        k->setScale (1.0f);
        k->caption.setColour (juce::Label::textColourId, juce::Colour (palette::textMuted));
    }

    // 2.5 dB, which the readout shows with its trailing zero dropped.
    processor.param ("level").setValueNotifyingHost (processor.param ("level").convertTo0to1 (2.5f));
    precision->setBounds (10, 10, 100, 130);
    utility->setBounds (130, 20, 220, 40);
    lookahead->setBounds (130, 80, 220, 40);

    knobtest::DesktopWindow window (panel);
    knobtest::Mouse mouse;
    // The mouse starts outside the panel, so the readout begins in its plain look.
    mouse.leave (panel);

    auto& readout = precision->readout;
    EXPECT_EQ (readout.displayText (readout.getCurrentValue()), "2.5 dB");
    // A pixel 2 pixels in from the readout's left edge, at mid-height: inside the value box when
    // one is drawn, background otherwise.
    const auto edge = juce::Point<int> (2, readout.getHeight() / 2);

    const auto plain = knobtest::render (readout, background);
    EXPECT_TRUE (readout.showsPlainText());
    // Within 2 per channel of the background, so the plain look draws no box.
    EXPECT_LE (knobtest::channelDistance (plain.getPixelAt (edge.x, edge.y), background), 2) << "no box in the plain look";
    EXPECT_GT (kittest::pixelsDifferingFrom (plain, background, 200), 10) << "bright value text";

    mouse.move (readout, readout.getLocalBounds().getCentre().toFloat());
    EXPECT_FALSE (readout.showsPlainText());
    const auto hovered = knobtest::render (readout, background);
    // Hovering draws the value box, and its colour must be within 3 per channel of the one given.
    EXPECT_LE (knobtest::channelDistance (hovered.getPixelAt (edge.x, edge.y), juce::Colour (0xff14161a)), 3) << "the value box";
    knobtest::savePng (knobtest::render (panel, background), "precision_knobs_hovered_readout.png");
    mouse.leave (panel);

    // The highest brightness of any pixel in the image.
    const auto brightest = [] (const juce::Image& image)
    {
        int most = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                most = juce::jmax (most, knobtest::brightness (image.getPixelAt (x, y)));

        return most;
    };

    // textBright (242) at full alpha, at 102/255 when disabled.
    precision->setEnabled (false);
    // plain was rendered while enabled, so it must still hold the full-brightness text.
    EXPECT_GT (brightest (plain), 225);
    EXPECT_NEAR (brightest (knobtest::render (readout, background)), 100, 10) << "dimmed text";
    precision->setEnabled (true);

    // Hovering the utility knob's slider puts a hover state into the panel screenshot.
    mouse.move (utility->slider, { 18.0f, 18.0f });
    const auto shot = knobtest::render (panel, background);
    knobtest::savePng (shot, "precision_knobs.png");
    // At least 3000 pixels of the panel differ from the background, so all three knobs were drawn.
    EXPECT_GT (kittest::pixelsDifferingFrom (shot, background), 3000);
    mouse.leave (panel);

    panel.setLookAndFeel (nullptr);
}
