// The band strips and the harmonics and output controls of a real editor from createEditor(): typed
// values through each knob's value box, the texts the knobs show, each knob's feel as a person's
// wheel, drag and reset click meet it, the switches and selectors bound to the right band, tooltips.
#include "editor/BandColours.h"
#include "editor/PluginEditor.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterText.h"
#include "processor/PluginProcessor.h"

#include "DisplayTestSupport.h"
#include "EditorTestSupport.h"

#include "processor/ParameterText.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

using displaytest::HostLog;
using editortest::pumpUntil;
using editortest::settle;

// Drives a real editor from createEditor() through its window peer, as a person would, and checks
// the band strips and the global harmonics and output controls against their parameters. The
// BandStripTest fixture puts the editor on the desktop and waits until the peer hit-tests it. It
// also builds timestamped mouse and wheel events and finds knobs by caption. Each test sets
// parameter values, acts on a control, then reads back the plain value, the host gesture counts
// from HostLog and the undo history. entryHint is the suffix that only the global knobs' value
// boxes add to their sliders' tooltips.
const juce::String entryHint (" Click for exact entry; Return commits, Escape cancels.");

// Tooltips hold non-ASCII characters such as dashes and the ± sign, so expected texts are decoded
// from UTF-8 rather than taken as raw bytes.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Fixture that owns one editor per test. Its helpers turn knob captions into components, texts
// into value-box entries and screen points into peer events, so every test speaks in the terms a
// user would see.
class BandStripTest : public editortest::EditorFixture
{
protected:
    // The undo history is cleared only after the window is mapped, so whatever the editor did
    // while opening never counts as an undo step in a test.
    BandStripTest()
    {
        editor = createEditor();
        putOnDesktop (*editor);

        // Hit tests ask the X server where the window is: wait until it has been mapped there.
        pumpUntil ([this]
        {
            // The peer can exist before the window server knows where it is; containment of the
            // editor's centre is taken as proof that clicks will land.
            auto* p = editor->getPeer();
            return p != nullptr && p->contains (editor->getLocalBounds().getCentre(), true);
        });

        // Each test then starts from an empty history, which lets undoStepCount() report only what
        // the test itself did.
        processor.undoManager.clearUndoHistory();
    }

    // Tears down in reverse of setup and resets the global modifier state, because send() writes
    // it and a held Ctrl or Shift would otherwise leak into the next test.
    ~BandStripTest() override
    {
        // currentModifiers is process-wide; leaving a button flag set here could make the next
        // test's first event look like a drag.
        juce::ModifierKeys::currentModifiers = {};
        // Detaching from the desktop comes before destruction, so the peer goes away while the
        // editor is still whole.
        editor->removeFromDesktop();
        editor.reset();
    }

    // Parameters ------------------------------------------------------------------------------
    float plain (const juce::String& id) { return param (id).convertFrom0to1 (param (id).getValue()); }
    // The index under which HostLog keys its begin and end counts for this parameter.
    int indexOf (const juce::String& id) { return param (id).getParameterIndex(); }

    /** Moves a parameter as a host would and leaves no undo history behind. */
    void startFrom (const juce::String& id, float v)
    {
        // copyState() runs before the history is cleared, so this host-side change is recorded
        // into the state now rather than surfacing later as a step the test did not make.
        setPlain (id, v);
        processor.parameters.copyState();
        processor.undoManager.clearUndoHistory();
    }

    // Number of undoable steps so far, counted only after the pending change has been copied into
    // the state.
    int undoStepCount()
    {
        processor.parameters.copyState(); // the state records changes into its tree on a timer
        // Each description is one transaction, so a single typed value, click or reset should give
        // exactly 1.
        return processor.undoManager.getUndoDescriptions().size();
    }

    // Controls --------------------------------------------------------------------------------
    std::vector<kvoui::PrecisionKnob*> bandKnobs (int band) { return editortest::stripKnobs (editor->bandStrips[band]); }
    // Every control of one strip, used to check child order and visibility.
    std::vector<juce::Component*> stripControls (int band) { return editortest::stripControls (editor->bandStrips[band]); }

    // The five global knobs in a fixed order. Any that was never built comes back as null, which
    // knob() skips.
    std::vector<kvoui::PrecisionKnob*> globalKnobs()
    {
        return { editor->inDriveKnob.get(), editor->outExciterKnob.get(), editor->lookaheadKnob.get(),
                 editor->mixKnob.get(), editor->outputKnob.get() };
    }

    /** A knob by its caption: a band knob of the given band, or one of the global knobs. */
    kvoui::PrecisionKnob& knob (const juce::String& caption, int band = 0)
    {
        // Band knobs are searched before the global ones, so a caption shared by both would
        // resolve to the band knob.
        auto all = bandKnobs (band);

        for (auto* k : globalKnobs())
            all.push_back (k);

        for (auto* k : all)
            if (k != nullptr && k->caption.getText() == caption)
                return *k;

        // The failure is recorded, but a reference must still be returned. The first knob is used
        // so the caller can carry on while the test is already marked failed.
        ADD_FAILURE() << "no knob captioned " << caption;
        return *all.front();
    }

    /** Types a text into a knob's value box and presses Return; the refusal message, if any. */
    std::optional<juce::String> type (kvoui::PrecisionKnob& k, const juce::String& text)
    {
        // Opening the editor directly, not by a click, keeps this helper independent of mouse
        // timing.
        k.readout.beginEditing();
        EXPECT_TRUE (k.readout.isEditing()) << k.caption.getText();
        auto& textEditor = k.readout.getEditor();
        // The text is set with a change notification, as if typed, so the box's own change
        // handling runs before Return.
        textEditor.setText (text, true);
        textEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // Without settling, the Return would still be queued and the box would look open even for
        // an accepted value.
        settle(); // the text editor posts its Return and Escape to itself

        // The box closes only on acceptance, so it still being open after Return means the text
        // was refused.
        if (! k.readout.isEditing())
            return std::nullopt;

        // While refused, the box's editor carries the refusal in its tooltip. The message is taken
        // before Escape closes the box and drops it.
        const auto message = textEditor.getTooltip();
        // Escape cancels the entry, so a refused case leaves no open editor to disturb the next
        // case.
        textEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        settle();
        EXPECT_FALSE (k.readout.isEditing());
        return message;
    }

    // Input through the window's peer, in the editor's coordinates --------------------------------
    juce::Point<float> centreOf (juce::Component& c, juce::Point<float> offset = {})
    {
        // Maps the component's centre, plus an optional offset, into editor coordinates, the frame
        // that send() hands to the peer.
        return editor->getLocalPoint (&c, c.getLocalBounds().toFloat().getCentre() + offset);
    }

    // Delivers one mouse event through the peer. The global modifiers are set to match, so code
    // that reads them during handling sees the same keys as the event.
    void send (juce::Point<float> at, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        // Each event is 30 ms after the previous one. The times stay strictly increasing and close
        // enough to form one press, drag or double-click.
        time += 30;
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                             juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, time);
    }

    // A hover, a press and a release at one point. The 1000 ms gaps on both sides keep consecutive
    // clicks from being read as a double-click.
    void click (juce::Point<float> at, juce::ModifierKeys keys = {})
    {
        time += 1000;
        send (at, keys);
        send (at, keys.withFlags (juce::ModifierKeys::leftButtonModifier));
        send (at, keys);
        time += 1000;
    }

    // Two press-release pairs 30 ms apart, fenced by long gaps so neither click pairs with an
    // earlier or later one.
    void doubleClick (juce::Point<float> at)
    {
        time += 1000;
        send (at, {});
        send (at, juce::ModifierKeys::leftButtonModifier);
        send (at, {});
        send (at, juce::ModifierKeys::leftButtonModifier);
        send (at, {});
        time += 1000;
    }

    // Presses at the start point, moves straight up or down by dy in two halves with the button
    // held, and releases at the end. That is one continuous drag and one gesture.
    void drag (juce::Point<float> from, float dy, juce::ModifierKeys keys = {})
    {
        time += 1000;
        const auto held = keys.withFlags (juce::ModifierKeys::leftButtonModifier);
        send (from, keys);
        send (from, held);
        // The halfway point gives the drag a real intermediate move, not a jump from press to end.
        send (from.translated (0.0f, dy * 0.5f), held);
        send (from.translated (0.0f, dy), held);
        send (from.translated (0.0f, dy), keys);
        time += 1000;
    }

    // One upward wheel notch over a point. The pointer is moved there first, so the wheel event
    // reaches the component under it.
    void wheelNotch (juce::Point<float> at, juce::ModifierKeys keys = {})
    {
        send (at, keys);
        time += 1000; // past the accumulator's idle time
        juce::ModifierKeys::currentModifiers = keys;
        juce::MouseWheelDetails details {};
        // A positive deltaY scrolls up, which is why every case in the wheel test expects its
        // value to rise.
        details.deltaY = 0.42f;
        editor->getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, time, details);
    }

    // Moves the pointer far outside the editor, so the component under it sees the mouse leave.
    void moveAway() { send ({ -400.0f, -400.0f }, {}); }

    // Selects a band's strip and stops the test if its threshold knob is not showing, since clicks
    // on hidden controls would miss.
    void show (int band)
    {
        editor->selectBand (band);
        ASSERT_TRUE (editor->bandStrips[band].thresholdKnob->isShowing());
    }

    // Destroyed explicitly in the destructor, after it has been removed from the desktop.
    std::unique_ptr<KorvaloAudioProcessorEditor> editor;
    // Event clock in milliseconds for send() and wheelNotch(). It only ever grows, so every event
    // is later than the last.
    juce::int64 time = 200000;
};

//==============================================================================
TEST (BandStripParsers, MillisecondsAndHertzTexts)
{
    // Each text with what readMilliseconds and readHertz should make of it; nullopt means that
    // parser refuses it.
    struct Case { const char* text; std::optional<float> ms, hz; };
    // Bare numbers and exponents are accepted by both parsers. Seconds scale by 1000 into ms and k
    // scales by 1000 into Hz. "off" means 0 Hz but is no time. A comma decimal, "sec", "inf",
    // trailing junk and a lone unit are refused.
    const Case cases[] = {
        { "1.5s", 1500.0f, std::nullopt },      { "0.05 s", 50.0f, std::nullopt },
        { "2S", 2000.0f, std::nullopt },        { "12ms", 12.0f, std::nullopt },
        { " 12 MS ", 12.0f, std::nullopt },     { "12", 12.0f, 12.0f },
        { "1e1", 10.0f, 10.0f },                { "-3 ms", -3.0f, std::nullopt },
        { "s", std::nullopt, std::nullopt },    { "ms", std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt },     { "abc", std::nullopt, std::nullopt },
        { "12 sec", std::nullopt, std::nullopt }, { "1,5 s", std::nullopt, std::nullopt },
        { "off", std::nullopt, 0.0f },          { " OFF ", std::nullopt, 0.0f },
        { "2k", std::nullopt, 2000.0f },        { "0.2k", std::nullopt, 200.0f },
        { "1.5kHz", std::nullopt, 1500.0f },    { "2 khz", std::nullopt, 2000.0f },
        { "150 Hz", std::nullopt, 150.0f },     { "150hz", std::nullopt, 150.0f },
        { "k", std::nullopt, std::nullopt },    { "kHz", std::nullopt, std::nullopt },
        { "x k", std::nullopt, std::nullopt },  { "12 kHzz", std::nullopt, std::nullopt },
        { "off Hz", std::nullopt, std::nullopt }, { "inf", std::nullopt, std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto ms = parametertext::readMilliseconds (c.text);
        const auto hz = parametertext::readHertz (c.text);
        // A wrong acceptance or refusal stops the test at once, because the value comparisons
        // below would otherwise dereference an empty optional.
        ASSERT_EQ (ms.has_value(), c.ms.has_value()) << "ms of '" << c.text << "'";
        ASSERT_EQ (hz.has_value(), c.hz.has_value()) << "Hz of '" << c.text << "'";

        if (ms)
        {
            EXPECT_FLOAT_EQ (*ms, *c.ms) << c.text;
        }

        if (hz)
        {
            EXPECT_FLOAT_EQ (*hz, *c.hz) << c.text;
        }
    }
}

//==============================================================================
TEST_F (BandStripTest, TypedValuesThroughEachKnobsValueBoxAreOneGestureAndOneUndoStepOrRefusedWithTheRange)
{
    // start is the plain value set beforehand. expected is the plain value after an accepted
    // entry. refusal is the exact message of a refused entry, or null if the entry must be
    // accepted.
    struct Case { const char* caption; float start; const char* text; float expected; const char* refusal; };
    // Percent knobs store fractions, so 37.5% must give 0.375 and MIX's 120 % gives 1.2. ATTACK
    // "12" from 30 shows a bare number read as milliseconds. "2k" on DET HPF parses to 2000 Hz but
    // is over its 400 Hz top, so it is refused.
    const Case cases[] = {
        { "THRESHOLD", -18.0f, "-24 dB", -24.0f, nullptr },   { "THRESHOLD", -18.0f, "-6.5db", -6.5f, nullptr },
        { "THRESHOLD", -18.0f, "-61", 0, "Invalid value. Enter -60 dB to 0 dB" },
        { "RATIO", 4.0f, "6:1", 6.0f, nullptr },              { "RATIO", 4.0f, "6", 6.0f, nullptr },
        { "RATIO", 4.0f, "4:1x", 0, "Invalid value. Enter 1:1 to 20:1" },
        { "RATIO", 4.0f, "25:1", 0, "Invalid value. Enter 1:1 to 20:1" },
        { "KNEE", 0.0f, "6 dB", 6.0f, nullptr },
        { "ATTACK", 10.0f, "0.05 s", 50.0f, nullptr },        { "ATTACK", 10.0f, "12ms", 12.0f, nullptr },
        { "ATTACK", 30.0f, "12", 12.0f, nullptr },
        { "ATTACK", 10.0f, "1.5s", 0, "Invalid value. Enter 0.1 ms to 200 ms" },
        { "RELEASE", 120.0f, "1.5s", 1500.0f, nullptr },      { "RELEASE", 120.0f, "250 MS", 250.0f, nullptr },
        { "RELEASE", 120.0f, "5 ms", 0, "Invalid value. Enter 10 ms to 2000 ms" },
        { "MAKEUP", 0.0f, "+3.5 dB", 3.5f, nullptr },
        { "RANGE", 30.0f, "max", 60.0f, nullptr },            { "RANGE", 30.0f, " MAX ", 60.0f, nullptr },
        { "RANGE", 60.0f, "30 dB", 30.0f, nullptr },
        { "RANGE", 60.0f, "61", 0, "Invalid value. Enter 0 dB to MAX" },
        { "DET HPF", 200.0f, "off", 0.0f, nullptr },          { "DET HPF", 0.0f, "0.2k", 200.0f, nullptr },
        { "DET HPF", 0.0f, "150 Hz", 150.0f, nullptr },       { "DET HPF", 0.0f, "2k", 0, "Invalid value. Enter OFF to 400 Hz" },
        { "DET HPF", 0.0f, "1.5k", 0, "Invalid value. Enter OFF to 400 Hz" },
        { "IN DRIVE", 0.0f, "37.5%", 0.375f, nullptr },
        { "IN DRIVE", 0.0f, "150", 0, "Invalid value. Enter 0 % to 100 %" },
        { "OUT EXCITER", 0.0f, "50 %", 0.5f, nullptr },
        { "MIX", 1.0f, "120 %", 1.2f, nullptr },              { "MIX", 1.0f, "250", 0, "Invalid value. Enter 0 % to 200 %" },
        { "LOOKAHEAD", 0.0f, "0.004 s", 4.0f, nullptr },      { "LOOKAHEAD", 5.0f, "off", 0.0f, nullptr },
        { "LOOKAHEAD", 0.0f, "2.5", 2.5f, nullptr },
        { "LOOKAHEAD", 0.0f, "0.02 s", 0, "Invalid value. Enter OFF to 10 ms" },
        { "OUTPUT", 0.0f, "-6 dB", -6.0f, nullptr },          { "OUTPUT", 0.0f, "30", 0, "Invalid value. Enter -24 dB to 24 dB" },
    };

    for (const auto& c : cases)
    {
        // Band captions resolve to band 0, which the fixture left shown.
        auto& k = knob (c.caption);
        const auto id = k.readout.getComponentID();
        // The component ID of the value box is the parameter ID it edits, so the test drives the
        // parameter through the same name the editor uses.
        startFrom (id, c.start);
        // Created after startFrom(), so the setup change is not counted as a gesture.
        HostLog host (processor);

        const auto refusal = type (k, c.text);
        const auto label = juce::String (c.caption) + " '" + c.text + "'";

        if (c.refusal != nullptr)
        {
            // value_or("accepted") makes an unexpected acceptance fail with a readable text rather
            // than an empty optional.
            EXPECT_EQ (refusal.value_or ("accepted"), juce::String (c.refusal)) << label;
            EXPECT_FLOAT_EQ (plain (id), c.start) << label;
            // A refused entry must not even begin a gesture, let alone change the value.
            EXPECT_EQ (host.totalBegins(), 0) << label;
            continue;
        }

        EXPECT_FALSE (refusal.has_value()) << label << ": " << refusal.value_or ("");
        EXPECT_NEAR (plain (id), c.expected, 1.0e-4f) << label;
        // Exactly one begin and end on this parameter, and none on any other, shows the entry
        // reached the host as one gesture. The single undo step shows it is one transaction.
        EXPECT_EQ (host.begins[indexOf (id)], 1) << label;
        EXPECT_EQ (host.ends[indexOf (id)], 1) << label;
        EXPECT_EQ (host.totalBegins(), 1) << label;
        EXPECT_EQ (undoStepCount(), 1) << label;
    }
}

TEST_F (BandStripTest, EveryBandsKnobsEditTheirOwnBandsParameters)
{
    // names and typed follow the order of bandKnobs(); the check on the component ID below proves
    // that pairing for every knob.
    const char* names[] = { "thresh", "ratio", "knee", "attack", "release", "makeup", "range", "detHpfHz" };
    // Plain numbers are used so that getFloatValue() on the same text gives the value each knob
    // must end at.
    const char* typed[] = { "-30", "8", "3", "25", "300", "2", "20", "100" };

    // Six bands are checked; each strip is shown first so its knobs are live components.
    for (int band = 0; band < 6; ++band)
    {
        show (band);
        const auto knobs = bandKnobs (band);

        for (size_t i = 0; i < knobs.size(); ++i)
        {
            const auto id = bandParamId (band, names[i]);
            EXPECT_EQ (knobs[i]->readout.getComponentID(), id);
            EXPECT_FALSE (type (*knobs[i], typed[i]).has_value()) << id;
            EXPECT_FLOAT_EQ (plain (id), juce::String (typed[i]).getFloatValue()) << id;
        }
    }

    // Nothing leaked into a neighbour: each band holds exactly its own typed values.
    for (int band = 0; band < 6; ++band)
        for (size_t i = 0; i < std::size (names); ++i)
            EXPECT_FLOAT_EQ (plain (bandParamId (band, names[i])), juce::String (typed[i]).getFloatValue());
}

//==============================================================================
TEST_F (BandStripTest, KnobsShowTheirValuesAsTidyTexts)
{
    // sliderText is the slider's own text, with fixed decimals. shown is the value box's trimmed
    // text, which drops trailing zeros such as 4.00:1 to 4:1.
    struct Case { const char* caption; double value; const char* sliderText; const char* shown; };
    // Edge cases of the texts: RANGE at 60 reads MAX but 59.9 does not. DET HPF under 1 Hz and
    // LOOKAHEAD at 0.04 read OFF. DET HPF 120.7 shows 120 Hz while RELEASE 120.6 shows 121 ms.
    const Case cases[] = {
        { "THRESHOLD", -18.0, "-18.0 dB", "-18 dB" }, { "THRESHOLD", -3.5, "-3.5 dB", "-3.5 dB" },
        { "RATIO", 4.0, "4.00:1", "4:1" },            { "RATIO", 2.5, "2.50:1", "2.5:1" },
        { "RATIO", 20.0, "20.00:1", "20:1" },
        { "KNEE", 6.0, "6.0 dB", "6 dB" },
        { "ATTACK", 10.0, "10.0 ms", "10 ms" },        { "ATTACK", 0.1, "0.1 ms", "0.1 ms" },
        { "RELEASE", 120.0, "120 ms", "120 ms" },      { "RELEASE", 120.6, "121 ms", "121 ms" },
        { "MAKEUP", -2.5, "-2.5 dB", "-2.5 dB" },      { "MAKEUP", 0.0, "0.0 dB", "0 dB" },
        { "RANGE", 60.0, "MAX", "MAX" },               { "RANGE", 59.9, "59.9 dB", "59.9 dB" },
        { "RANGE", 0.0, "0.0 dB", "0 dB" },
        { "DET HPF", 0.0, "OFF", "OFF" },              { "DET HPF", 0.9, "OFF", "OFF" },
        { "DET HPF", 120.7, "120 Hz", "120 Hz" },      { "DET HPF", 400.0, "400 Hz", "400 Hz" },
        { "IN DRIVE", 0.25, "25.0 %", "25 %" },        { "IN DRIVE", 0.375, "37.5 %", "37.5 %" },
        { "OUT EXCITER", 0.5, "50.0 %", "50 %" },
        { "MIX", 1.0, "100 %", "100 %" },              { "MIX", 1.234, "123 %", "123 %" },
        { "LOOKAHEAD", 0.0, "OFF", "OFF" },            { "LOOKAHEAD", 0.04, "OFF", "OFF" },
        { "LOOKAHEAD", 2.5, "2.5 ms", "2.5 ms" },
        { "OUTPUT", 0.0, "0.0 dB", "0 dB" },           { "OUTPUT", -6.5, "-6.5 dB", "-6.5 dB" },
    };

    for (const auto& c : cases)
    {
        auto& k = knob (c.caption);
        EXPECT_EQ (k.slider.getTextFromValue (c.value), juce::String (c.sliderText)) << c.caption << " " << c.value;
        EXPECT_EQ (k.readout.displayText ((float) c.value), juce::String (c.shown)) << c.caption << " " << c.value;
    }

    // What the boxes actually show for the parameters' values, and what an edit starts from.
    auto& ratio = knob ("RATIO");
    // The RATIO default of 4 reads as 4:1 through the box's current value, not only through a
    // passed-in number.
    EXPECT_EQ (ratio.readout.displayText (ratio.readout.getCurrentValue()), "4:1");
    // 59.9 dB is just under the 60 dB that shows as MAX, so it must still read as decibels.
    setPlain (bandParamId (0, "range"), 59.9f);
    EXPECT_EQ (knob ("RANGE").readout.displayText (knob ("RANGE").readout.getCurrentValue()), "59.9 dB");
    // An edit opens with the same tidy text the box shows, not the slider's fixed-decimal text.
    ratio.readout.beginEditing();
    EXPECT_EQ (ratio.readout.getEditor().getText(), "4:1");
    ratio.readout.cancelEditing();
    knob ("THRESHOLD").readout.beginEditing();
    EXPECT_EQ (knob ("THRESHOLD").readout.getEditor().getText(), "-18 dB");
    knob ("THRESHOLD").readout.cancelEditing();
}

TEST_F (BandStripTest, SlidersReadTheirOwnTextsBack)
{
    struct Case { const char* caption; const char* text; double value; };
    // Slider texts must parse back to their values. Each unit may be left out, as in RATIO "6" and
    // MIX "120". Case and spaces are ignored for MAX and OFF. Percent texts return fractions.
    const Case cases[] = {
        { "THRESHOLD", "-12.0 dB", -12.0 }, { "RATIO", "6:1", 6.0 },       { "RATIO", "6", 6.0 },
        { "RATIO", "4.00:1", 4.0 },         { "KNEE", "3.5 dB", 3.5 },     { "ATTACK", "25.0 ms", 25.0 },
        { "RELEASE", "250 ms", 250.0 },     { "MAKEUP", "-4.0 dB", -4.0 }, { "RANGE", "max", 60.0 },
        { "RANGE", " MAX ", 60.0 },         { "RANGE", "30.0 dB", 30.0 },  { "DET HPF", "off", 0.0 },
        { "DET HPF", " Off", 0.0 },         { "DET HPF", "150 Hz", 150.0 }, { "IN DRIVE", "25 %", 0.25 },
        { "OUT EXCITER", "40.5 %", 0.405 }, { "MIX", "120", 1.2 },         { "LOOKAHEAD", "OFF", 0.0 },
        { "LOOKAHEAD", "2.5 ms", 2.5 },     { "OUTPUT", "-6.0 dB", -6.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (knob (c.caption).slider.getValueFromText (c.text), c.value, 1.0e-4) << c.caption << " '" << c.text << "'";
}

//==============================================================================
TEST_F (BandStripTest, EachKnobHasItsFeel)
{
    using atrium5::ui::StepMode;
    // The expected feel of each knob: its stepping mode and step sizes, snapping, detent and reset
    // value, and whether it counts as a utility knob.
    struct Case { const char* caption; StepMode mode; double normal, fine, origin, snap, detent, reset; bool utility; };
    // Only LOOKAHEAD, MIX and OUTPUT are utility knobs. Ratio-mode knobs use multiplicative steps
    // with origin 1. The decibel knobs snap to whole dB with a 0.35 detent tolerance.
    const Case cases[] = {
        { "THRESHOLD", StepMode::linear, 1.0, 0.1, 0.0, 1.0, 0.35, -18.0, false },
        { "RATIO", StepMode::ratio, 1.12, 1.025, 1.0, 0.0, 0.0, 4.0, false },
        { "KNEE", StepMode::linear, 0.5, 0.1, 0.0, 1.0, 0.35, 0.0, false },
        { "ATTACK", StepMode::ratio, 1.1, 1.02, 1.0, 0.0, 0.0, 10.0, false },
        { "RELEASE", StepMode::ratio, 1.1, 1.02, 1.0, 0.0, 0.0, 120.0, false },
        { "MAKEUP", StepMode::linear, 1.0, 0.1, 0.0, 1.0, 0.35, 0.0, false },
        { "RANGE", StepMode::linear, 1.0, 0.1, 0.0, 1.0, 0.35, 60.0, false },
        { "DET HPF", StepMode::normalised, 0.05, 0.01, 0.0, 0.0, 0.0, 0.0, false },
        { "IN DRIVE", StepMode::linear, 0.05, 0.01, 0.0, 0.0, 0.0, 0.0, false },
        { "OUT EXCITER", StepMode::linear, 0.05, 0.01, 0.0, 0.0, 0.0, 0.0, false },
        { "LOOKAHEAD", StepMode::normalised, 0.05, 0.01, 0.0, 0.0, 0.0, 0.0, true },
        { "MIX", StepMode::linear, 0.05, 0.01, 0.0, 0.0, 0.0, 1.0, true },
        { "OUTPUT", StepMode::linear, 0.5, 0.1, 0.0, 1.0, 0.35, 0.0, true },
    };

    // Bands 0 and 5 are the first and last strips; the global knobs have no band, so both passes
    // see the same global knobs.
    for (int band : { 0, 5 })
        for (const auto& c : cases)
        {
            const auto& f = knob (c.caption, band).slider.feel;
            const auto label = juce::String (c.caption) + " band " + juce::String (band + 1);
            EXPECT_EQ (f.stepMode, c.mode) << label;
            EXPECT_DOUBLE_EQ (f.normalStep, c.normal) << label;
            EXPECT_DOUBLE_EQ (f.fineStep, c.fine) << label;
            EXPECT_DOUBLE_EQ (f.stepOrigin, c.origin) << label;
            EXPECT_DOUBLE_EQ (f.snapInterval, c.snap) << label;
            EXPECT_DOUBLE_EQ (f.detentTolerance, c.detent) << label;
            EXPECT_DOUBLE_EQ (f.resetValue, c.reset) << label;
            // These four fields are the same for every knob: 0.1 fine-drag scale, 0.15 snap
            // tolerance, a detent at 0, and reset enabled.
            EXPECT_DOUBLE_EQ (f.fineDragScale, 0.1) << label;
            EXPECT_DOUBLE_EQ (f.snapTolerance, 0.15) << label;
            EXPECT_DOUBLE_EQ (f.detentValue, 0.0) << label;
            EXPECT_TRUE (f.resetEnabled) << label;
            EXPECT_EQ (knob (c.caption, band).isUtility(), c.utility) << label;
        }
}

TEST_F (BandStripTest, AWheelNotchMovesEachKnobByItsStep)
{
    // DET HPF steps in normalised proportion, so its expected value is worked out from the
    // parameter's range rather than written in hertz.
    const auto detHpfAt = [this] (double proportion)
    {
        auto& range = param (bandParamId (0, "detHpfHz")).getNormalisableRange();
        return range.snapToLegalValue (range.convertFrom0to1 ((float) proportion));
    };

    struct Case { const char* caption; float start; bool fine; float expected; };
    // Linear knobs move by their step, for example THRESHOLD -18 + 1 = -17, or +0.1 fine with
    // Shift. ATTACK 10 lies between 1.1^24 ≈ 9.85 and 1.1^25 ≈ 10.83, so one notch gives 10.8.
    // LOOKAHEAD moves 0.05 of its span, giving 0.5 ms.
    const Case cases[] = {
        { "THRESHOLD", -18.0f, false, -17.0f },  { "THRESHOLD", -18.0f, true, -17.9f },
        { "RATIO", 4.0f, false, 4.36f },         // 1.12^13, on the parameter's 0.01 grid
        { "KNEE", 0.0f, false, 0.5f },           { "KNEE", 0.0f, true, 0.1f },
        { "ATTACK", 10.0f, false, 10.8f },       // 1.1^25
        { "RELEASE", 120.0f, false, 129.0f },    // 120 = 1.1^50.2, so up to 1.1^51
        { "MAKEUP", 0.0f, false, 1.0f },         { "RANGE", 30.0f, false, 31.0f },
        { "DET HPF", 120.0f, false, detHpfAt (0.55) },
        { "IN DRIVE", 0.0f, false, 0.05f },      { "MIX", 1.0f, false, 1.05f },
        { "LOOKAHEAD", 0.0f, false, 0.5f },      { "OUTPUT", 0.0f, false, 0.5f },
        { "OUTPUT", 0.0f, true, 0.1f },
    };

    for (const auto& c : cases)
    {
        auto& k = knob (c.caption);
        const auto id = k.readout.getComponentID();
        // Set without clearing undo, since this test counts gestures and not undo steps.
        setPlain (id, c.start);
        HostLog host (processor);
        // Shift selects the fine step.
        wheelNotch (centreOf (k.slider), c.fine ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys());
        moveAway(); // leaving ends the run at once
        // Closes whatever step gesture is still open, so the end count below is final.
        k.slider.endStepGesture();

        // The expected value is snapped to the parameter's legal grid first, for example RATIO's
        // 4.363 becoming 4.36.
        EXPECT_NEAR (plain (id), param (id).getNormalisableRange().snapToLegalValue (c.expected), 1.0e-4f)
            << c.caption << (c.fine ? " fine" : "");
        EXPECT_EQ (host.begins[indexOf (id)], 1) << c.caption;
        EXPECT_EQ (host.ends[indexOf (id)], 1) << c.caption;
    }
}

TEST_F (BandStripTest, DragsFallIntoTheDetentAndSnapToWholeDecibels)
{
    // THRESHOLD spans 60 dB over 480 px (8 px per dB); OUTPUT 48 dB over 384 px.
    struct Case { const char* caption; float start; float dyPixels; bool fine; float expected; };
    // At 8 px per dB: -17 px gives +2.125 dB and -15.875, within the 0.15 snap tolerance of -16.
    // -20 px gives -15.5, half a dB away, so it stays. -141 px gives -0.375, beyond both the 0.35
    // detent and the snap, and is expected at -0.4. OUTPUT -9 px gives -1.875, which snaps to -2.
    const Case cases[] = {
        { "THRESHOLD", -18.0f, -142.0f, false, 0.0f },   // -0.25 dB: the detent at 0
        { "THRESHOLD", -18.0f, -141.0f, false, -0.4f },  // -0.375 dB, outside the detent and the snap
        { "THRESHOLD", -18.0f, -17.0f, false, -16.0f },  // -15.875 snaps to -16
        { "THRESHOLD", -18.0f, -20.0f, false, -15.5f },  // too far from a whole dB to snap
        { "THRESHOLD", -18.0f, -170.0f, true, -15.9f },  // fine: 17 px of travel, -15.875, never snapped
        { "OUTPUT", -3.0f, -22.0f, false, 0.0f },        // -0.25 dB: the detent
        { "OUTPUT", -3.0f, -9.0f, false, -2.0f },        // -1.875 snaps to -2
    };

    for (const auto& c : cases)
    {
        auto& k = knob (c.caption);
        const auto id = k.readout.getComponentID();
        setPlain (id, c.start);
        HostLog host (processor);
        // Shift makes the drag fine, so 170 px travels like 17 px at the 0.1 scale.
        drag (centreOf (k.slider), c.dyPixels, c.fine ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys());
        EXPECT_NEAR (plain (id), c.expected, 1.0e-4f) << c.caption << " " << c.dyPixels << (c.fine ? " fine" : "");
        // The whole press-move-release sequence must be one gesture on this parameter.
        EXPECT_EQ (host.begins[indexOf (id)], 1) << c.caption;
        EXPECT_EQ (host.ends[indexOf (id)], 1) << c.caption;
    }
}

TEST_F (BandStripTest, AResetClickOrADoubleClickReturnsEachKnobToItsResetValue)
{
    struct Case { const char* caption; float moved; float reset; };
    // Each knob is moved away from its reset value first, so the reset visibly changes it.
    const Case cases[] = {
        { "THRESHOLD", -30.0f, -18.0f }, { "RATIO", 10.0f, 4.0f },    { "KNEE", 6.0f, 0.0f },
        { "ATTACK", 50.0f, 10.0f },      { "RELEASE", 500.0f, 120.0f }, { "MAKEUP", 6.0f, 0.0f },
        { "RANGE", 30.0f, 60.0f },       { "DET HPF", 200.0f, 0.0f },  { "IN DRIVE", 0.5f, 0.0f },
        { "OUT EXCITER", 0.5f, 0.0f },   { "LOOKAHEAD", 5.0f, 0.0f },  { "MIX", 1.5f, 1.0f },
        { "OUTPUT", -6.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        auto& k = knob (c.caption);
        const auto id = k.readout.getComponentID();

        // Both reset routes are tried from the same start on each knob.
        for (const bool byDoubleClick : { false, true })
        {
            // startFrom() clears the history, so the undo count below covers only the reset.
            startFrom (id, c.moved);
            HostLog host (processor);

            if (byDoubleClick)
                doubleClick (centreOf (k.slider));
            else
                click (centreOf (k.slider), juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));

            const auto label = juce::String (c.caption) + (byDoubleClick ? " double-click" : " Ctrl-click");
            EXPECT_FLOAT_EQ (plain (id), c.reset) << label;
            // A double-click may open more than one gesture, because its first click also lands on
            // the slider. The test only asks for at least one and for each begin to be matched by
            // an end.
            EXPECT_GE (host.begins[indexOf (id)], 1) << label;
            EXPECT_EQ (host.begins[indexOf (id)], host.ends[indexOf (id)]) << label;

            // Only the Ctrl-click path is held to exactly one gesture and one undo step.
            if (! byDoubleClick)
            {
                EXPECT_EQ (host.begins[indexOf (id)], 1) << label;
                EXPECT_EQ (undoStepCount(), 1) << label;
            }
        }
    }
}

//==============================================================================
TEST_F (BandStripTest, SwitchesAndSelectorsOfEachBandMoveThatBandsParametersAsOneGestureEach)
{
    // Every band is shown in turn, so each switch and selector is clicked on a visible strip.
    for (int band = 0; band < 6; ++band)
    {
        show (band);
        auto& s = editor->bandStrips[band];

        struct Switch { juce::TextButton* button; const char* name; const char* text; };
        // The three toggle switches of the strip with their parameter names and the texts they
        // must show.
        for (const auto& sw : { Switch { s.onButton.get(), "on", "ON" }, Switch { s.soloButton.get(), "solo", "SOLO" },
                                Switch { s.muteButton.get(), "mute", "MUTE" } })
        {
            const auto id = bandParamId (band, sw.name);
            const auto before = plain (id);
            EXPECT_EQ (sw.button->getButtonText(), sw.text);
            // Each switch must show its parameter's state before it is clicked.
            EXPECT_EQ (sw.button->getToggleState(), before > 0.5f) << id;
            // Flush and clear, so the click's transaction is the only undo step counted.
            processor.parameters.copyState();
            processor.undoManager.clearUndoHistory();
            HostLog host (processor);

            click (centreOf (*sw.button));
            // A boolean parameter must flip to the other value.
            EXPECT_FLOAT_EQ (plain (id), 1.0f - before) << id;
            EXPECT_EQ (sw.button->getToggleState(), before < 0.5f) << id;
            EXPECT_EQ (host.begins[indexOf (id)], 1) << id;
            EXPECT_EQ (host.ends[indexOf (id)], 1) << id;
            EXPECT_EQ (host.totalBegins(), 1) << id;
            EXPECT_EQ (undoStepCount(), 1) << id;

            // Undo restores the parameter at once. The button catches up asynchronously, so the
            // test pumps the loop until it does.
            processor.undoManager.undo();
            EXPECT_FLOAT_EQ (plain (id), before) << id << " after undo";
            pumpUntil ([&] { return sw.button->getToggleState() == (before > 0.5f); });
            EXPECT_EQ (sw.button->getToggleState(), before > 0.5f) << id << " after undo";
        }

        // DETECT starts at PEAK, MODE at DOWN; the top segment of a column is the first label.
        struct Choice { atrium5::glass::SegmentSelector* selector; const char* name; juce::StringArray labels;
                        const char* caption; float expected; };
        // Each selector is clicked on the segment opposite its start: DETECT's top segment (0) and
        // MODE's bottom segment (1).
        for (const auto& ch : { Choice { s.detectSelector.get(), "detector", { "RMS", "PEAK" }, "DETECT", 0.0f },
                                Choice { s.modeSelector.get(), "mode", { "DOWN", "UP" }, "MODE", 1.0f } })
        {
            const auto id = bandParamId (band, ch.name);
            EXPECT_EQ (ch.selector->labels, ch.labels);
            EXPECT_TRUE (ch.selector->vertical);
            EXPECT_EQ (ch.selector->caption, ch.caption);
            HostLog host (processor);

            const auto bounds = ch.selector->getLocalBounds().toFloat();
            // The first 17 px of the selector are taken as the caption above the segment track, so
            // the clicks are measured from below it.
            const auto trackTop = 17.0f, trackHeight = bounds.getHeight() - trackTop;
            // A quarter or three quarters down the track is the middle of the first or second of
            // two vertical segments.
            const auto y = trackTop + trackHeight * (ch.expected > 0.5f ? 0.75f : 0.25f);
            click (editor->getLocalPoint (ch.selector, juce::Point<float> (bounds.getCentreX(), y)));

            EXPECT_FLOAT_EQ (plain (id), ch.expected) << id;
            // One selector click is one gesture and touches no other parameter.
            EXPECT_EQ (host.begins[indexOf (id)], 1) << id;
            EXPECT_EQ (host.ends[indexOf (id)], 1) << id;
            EXPECT_EQ (host.totalBegins(), 1) << id;
        }
    }
}

TEST_F (BandStripTest, SelectorsOfEachBandWearTheBandColourAndItsLighterSecond)
{
    // The shown band's selectors follow the accent transition instead: look at the others.
    const juce::uint32 seconds[6] = { 0xffeb7f6d, 0xfff3a66e, 0xffedd178, 0xff85d3ab, 0xff73bde8, 0xffb4a9ff };

    // Band 0 is skipped because it is the shown band when the test starts.
    for (int band = 1; band < 6; ++band)
        for (auto* selector : { editor->bandStrips[band].detectSelector.get(), editor->bandStrips[band].modeSelector.get() })
        {
            // Each selector's first accent is its band's colour from bandAccentColours; the second
            // is compared with the table above.
            EXPECT_EQ (selector->accent, juce::Colour (bandAccentColours[band])) << band;
            EXPECT_EQ (selector->secondAccent, juce::Colour (seconds[band])) << band;
        }
}

//==============================================================================
TEST_F (BandStripTest, EveryStripsControlsAreHiddenChildrenInStripOrderBetweenTheHeaderAndTheGlobalControls)
{
    // The strips' controls must all come after the options button in the editor's child list.
    int previousIndex = editor->getIndexOfChildComponent (&editor->optionsButton);
    ASSERT_GE (previousIndex, 0);

    // Walks every strip in band order. Indices must rise strictly across all of them, and only the
    // selected band's controls may be visible.
    for (int band = 0; band < 6; ++band)
        for (auto* control : stripControls (band))
        {
            ASSERT_NE (control, nullptr);
            const auto index = editor->getIndexOfChildComponent (control);
            EXPECT_GT (index, previousIndex) << "band " << band + 1;
            previousIndex = index;
            EXPECT_EQ (control->isVisible(), band == editor->selectedBand) << "band " << band + 1;
        }

    // The last strip control still comes before the first global knob.
    EXPECT_LT (previousIndex, editor->getIndexOfChildComponent (editor->inDriveKnob.get()));

    // Building a strip again replaces its controls with new hidden ones.
    juce::Component::SafePointer<juce::Component> oldKnob (editor->bandStrips[3].ratioKnob.get());
    juce::Component::SafePointer<juce::Component> oldButton (editor->bandStrips[3].muteButton.get());
    const auto children = editor->getNumChildComponents();
    // Rebuilding band 4's strip in place must delete its old controls and add new ones.
    editor->buildBandStrip (3);
    EXPECT_EQ (oldKnob, nullptr);
    EXPECT_EQ (oldButton, nullptr);
    // An unchanged child count means the new controls replaced the old ones and none were left
    // behind.
    EXPECT_EQ (editor->getNumChildComponents(), children);

    for (auto* control : stripControls (3))
    {
        EXPECT_EQ (control->getParentComponent(), editor.get());
        EXPECT_FALSE (control->isVisible());
    }

    // The rebuilt switch still drives band 4's parameter.
    const auto id = bandParamId (3, "mute");
    // triggerClick() is delivered asynchronously, so the parameter is polled until it turns on.
    editor->bandStrips[3].muteButton->triggerClick();
    pumpUntil ([&] { return plain (id) > 0.5f; });
    EXPECT_FLOAT_EQ (plain (id), 1.0f);
}

TEST_F (BandStripTest, BandControlsCarryTheirTooltipsAndTheirBoxesTheSameWithoutTheEntryHint)
{
    // Band 4 is not shown, so the state-dependent RANGE and ON tooltips have not replaced these.
    auto& s = editor->bandStrips[3];
    // Expected tooltips of band 4's controls, with the range and reset hints each one carries.
    const std::pair<juce::SettableTooltipClient*, const char*> expected[] = {
        { &s.thresholdKnob->slider, "THRESHOLD — level separating upward lift from downward compression; -60 to 0 dB, double-click resets" },
        { &s.ratioKnob->slider, "RATIO — strength of gain change around the threshold; 1:1–20:1" },
        { &s.kneeKnob->slider, "KNEE — soft-knee width around the threshold; 0–12 dB" },
        { &s.attackKnob->slider, "ATTACK — how fast this band's gain responds; 0.1–200 ms; a fixed 20 ms gain smoothing rounds settings under about 20 ms" },
        { &s.releaseKnob->slider, "RELEASE — how fast the gain recovers; 10–2000 ms" },
        { &s.makeupKnob->slider, "MAKEUP — post-compression band gain; ±36 dB, double-click resets" },
        { &s.rangeKnob->slider, "RANGE — caps this band's gain change; 0–60 dB, MAX = 60 dB" },
        { &s.detHpfKnob->slider, "DET HPF — high-passes this band's detector sidechain; OFF to 400 Hz" },
        { s.detectSelector.get(), "DETECT — RMS averages the level (smooth); PEAK follows transients" },
        { s.modeSelector.get(), "MODE — DOWN compresses above the threshold; UP lifts quiet signal below it" },
        { s.onButton.get(), "ON — engages compression for this band" },
        { s.soloButton.get(), "SOLO — hear this band alone" },
        { s.muteButton.get(), "MUTE — silences this band" },
    };

    // Each client's tooltip must match its text exactly.
    for (const auto& [client, text] : expected)
        EXPECT_EQ (client->getTooltip(), utf8 (text));

    for (int band = 0; band < 6; ++band)
        for (auto* k : bandKnobs (band))
        {
            // A band knob's value box carries its slider's tooltip unchanged, without the
            // exact-entry hint that the global knobs' boxes append.
            EXPECT_EQ (k->readout.getTooltip(), k->slider.getTooltip()) << k->caption.getText();
            EXPECT_FALSE (k->readout.getTooltip().contains ("exact entry")) << k->caption.getText();
        }
}

TEST_F (BandStripTest, TouchingAThresholdKnobClosesTheDisplaysFrequencyBoxAndOtherKnobsLeaveItOpen)
{
    // Opens the display's frequency entry box for index 1 so the test can see what closes it.
    editor->display.openEntry (1);
    ASSERT_EQ (editor->display.openEntryIndex, 1);

    // Opening and cancelling a RATIO entry must not touch the display's box.
    knob ("RATIO").readout.beginEditing();
    knob ("RATIO").readout.cancelEditing();
    EXPECT_EQ (editor->display.openEntryIndex, 1);

    // Opening a THRESHOLD entry is enough to close it; -1 means no box is open.
    knob ("THRESHOLD").readout.beginEditing();
    EXPECT_EQ (editor->display.openEntryIndex, -1);
    knob ("THRESHOLD").readout.cancelEditing();

    editor->display.openEntry (2);
    ASSERT_EQ (editor->display.openEntryIndex, 2);
    // A wheel notch over the THRESHOLD slider closes it too, not only a typed entry.
    wheelNotch (centreOf (knob ("THRESHOLD").slider));
    moveAway();
    EXPECT_EQ (editor->display.openEntryIndex, -1);
}

//==============================================================================
TEST_F (BandStripTest, GlobalControlsAreShownInOrderWithTheirNamesLabelsAndTooltips)
{
    // The five global knobs, the two harmonic selectors and COMP, in the order they must appear
    // among the editor's children.
    juce::Component* order[] = { editor->inDriveKnob.get(), editor->outExciterKnob.get(), editor->lookaheadKnob.get(),
                                 editor->mixKnob.get(), editor->outputKnob.get(), editor->harmModeSelector.get(),
                                 editor->osSelector.get(), &editor->compButton };
    int previous = -1;

    for (auto* c : order)
    {
        ASSERT_NE (c, nullptr);
        EXPECT_TRUE (c->isVisible());
        const auto index = editor->getIndexOfChildComponent (c);
        EXPECT_GT (index, previous);
        previous = index;
    }

    // All of them come before the update notice.
    EXPECT_LT (previous, editor->getIndexOfChildComponent (&editor->updateNotice));

    auto& mode = *editor->harmModeSelector;
    EXPECT_EQ (mode.getName(), "Input harmonic mode");
    EXPECT_EQ (mode.getComponentID(), "harmInMode");
    // Unlike the band selectors, the harmonic mode and OS selectors lie horizontally.
    EXPECT_EQ (mode.labels, juce::StringArray ({ "DET ONLY", "AUDIBLE" }));
    EXPECT_EQ (mode.caption, "MODE");
    EXPECT_FALSE (mode.vertical);

    auto& os = *editor->osSelector;
    EXPECT_EQ (os.getName(), "OS");
    EXPECT_EQ (os.getComponentID(), "harmOs");
    EXPECT_EQ (os.labels, juce::StringArray ({ "OFF", "2X", "4X" }));
    EXPECT_EQ (os.caption, "OS");
    EXPECT_FALSE (os.vertical);

    EXPECT_EQ (editor->compButton.getButtonText(), "COMP");
    // COMP is a toggle that flips its own state on a click.
    EXPECT_TRUE (editor->compButton.getClickingTogglesState());

    // OS and COMP start with the tooltips of their state (band selection replaces them at once).
    const std::pair<juce::SettableTooltipClient*, const char*> tooltips[] = {
        { &editor->inDriveKnob->slider, "IN DRIVE — harmonic drive into each band's detector; audible in AUDIBLE mode; 0–100 %" },
        { editor->harmModeSelector.get(), "MODE — DET ONLY drives just the detectors; AUDIBLE saturates the band audio pre-compression" },
        { &editor->outExciterKnob->slider, "OUT EXCITER — post-sum exciter; tone-filtered, auto level-matched within ±6 dB, so settings above about 45 % play louder; 0–100 %" },
        { &editor->lookaheadKnob->slider, "LOOKAHEAD — delays the audio behind the detectors; 0–10 ms, reported to the host as latency" },
        { &editor->mixKnob->slider, "MIX — parallel dry/wet blend; above 100 % adds wet gain; 0–200 %, double-click resets" },
        { &editor->outputKnob->slider, "OUTPUT — final output trim; ±24 dB, double-click resets" },
    };

    for (const auto& [client, text] : tooltips)
        EXPECT_EQ (client->getTooltip(), utf8 (text));

    // The global knobs' value boxes add entryHint to their sliders' tooltips, the reverse of the
    // band knobs.
    for (auto* k : globalKnobs())
        EXPECT_EQ (k->readout.getTooltip(), k->slider.getTooltip() + entryHint) << k->caption.getText();

    struct Binding { kvoui::PrecisionKnob* knob; const char* id; };
    // Each global knob's value box is bound by its component ID to its parameter.
    for (const auto& b : { Binding { editor->inDriveKnob.get(), "harmIn" }, Binding { editor->outExciterKnob.get(), "harmOut" },
                           Binding { editor->lookaheadKnob.get(), "lookaheadMs" }, Binding { editor->mixKnob.get(), "mix" },
                           Binding { editor->outputKnob.get(), "outputTrim" } })
        EXPECT_EQ (b.knob->readout.getComponentID(), b.id);
}

TEST_F (BandStripTest, TheGlobalSelectorsAndCompSwitchMoveTheirParameters)
{
    // AUDIBLE first, so that OS and COMP are enabled.
    HostLog host (processor);
    auto& mode = *editor->harmModeSelector;
    const auto modeBounds = mode.getLocalBounds().toFloat();
    // Three quarters across the width and 6 px above the bottom falls in the second of MODE's two
    // horizontal segments, AUDIBLE (1).
    click (editor->getLocalPoint (&mode, juce::Point<float> (modeBounds.getWidth() * 0.75f, modeBounds.getBottom() - 6.0f)));
    EXPECT_FLOAT_EQ (plain ("harmInMode"), 1.0f);
    EXPECT_EQ (host.begins[indexOf ("harmInMode")], 1);
    EXPECT_EQ (host.ends[indexOf ("harmInMode")], 1);

    // Band selection's per-frame refresh enables OS and COMP in AUDIBLE mode.
    editor->refreshStatus();
    ASSERT_TRUE (editor->osSelector->isEnabled());
    ASSERT_TRUE (editor->compButton.isEnabled());

    auto& os = *editor->osSelector;
    const auto osBounds = os.getLocalBounds().toFloat();
    // Five sixths across the width is the middle of the third of OS's three segments, 4X, stored
    // as 2.
    click (editor->getLocalPoint (&os, juce::Point<float> (osBounds.getWidth() * 5.0f / 6.0f, osBounds.getBottom() - 6.0f)));
    EXPECT_FLOAT_EQ (plain ("harmOs"), 2.0f);
    EXPECT_EQ (host.begins[indexOf ("harmOs")], 1);

    // COMP is checked from whatever state it is in and must flip; the history is cleared first so
    // its single undo step can be counted.
    const auto compBefore = plain ("harmComp");
    EXPECT_EQ (editor->compButton.getToggleState(), compBefore > 0.5f);
    processor.parameters.copyState();
    processor.undoManager.clearUndoHistory();
    click (centreOf (editor->compButton));
    EXPECT_FLOAT_EQ (plain ("harmComp"), 1.0f - compBefore);
    EXPECT_EQ (host.begins[indexOf ("harmComp")], 1);
    EXPECT_EQ (host.ends[indexOf ("harmComp")], 1);
    EXPECT_EQ (undoStepCount(), 1);
    // One undo must restore COMP's state from before the click.
    processor.undoManager.undo();
    EXPECT_FLOAT_EQ (plain ("harmComp"), compBefore);
}

//==============================================================================
TEST_F (BandStripTest, AScreenshotShowsTheShownStripsTextsAndTheGlobalRows)
{
    // Band 2 is shown, and RATIO, DET HPF and IN DRIVE are set to values whose texts are checked
    // at the end.
    show (1);
    setPlain (bandParamId (1, "ratio"), 6.0f);
    setPlain (bandParamId (1, "detHpfHz"), 0.0f);
    setPlain ("harmIn", 0.25f);

    // Let the opening reveal run on the editor's own clock, then paint what is pending.
    pumpUntil ([this] { return editor->entrance.state == EntranceAnimation::idle; }, 4000);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    // The snapshot is written to KORVALO_EDITOR_SNAPSHOT_DIR as a PNG, replacing any earlier file
    // of that name.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    auto folder = juce::File (KORVALO_EDITOR_SNAPSHOT_DIR);
    folder.createDirectory();
    auto file = folder.getChildFile ("band-strip-band2.png");
    file.deleteFile();

    // If the file cannot be opened the image is simply not saved; the pixel checks below use the
    // in-memory image either way.
    if (auto stream = file.createOutputStream())
        juce::PNGImageFormat().writeImageToStream (image, *stream);

    // Each readout draws its text in the bright text colour: a good number of near-white pixels.
    const auto brightPixelsIn = [&] (juce::Component& c)
    {
        // The readout's area in editor coordinates, clipped to the image so getPixelAt() stays
        // inside it.
        const auto area = editor->getLocalArea (&c, c.getLocalBounds()).getIntersection (image.getBounds());
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.75f)
                    ++count;

        return count;
    };

    // More than 20 bright pixels in a readout is taken as its text having been drawn, for every
    // band-2 knob and every global knob.
    for (auto* k : bandKnobs (1))
        EXPECT_GT (brightPixelsIn (k->readout), 20) << k->caption.getText();

    for (auto* k : globalKnobs())
        EXPECT_GT (brightPixelsIn (k->readout), 20) << k->caption.getText();

    // The painted values come from the parameters set at the top: ratio 6 reads 6:1, 0 Hz reads
    // OFF, and 0.25 drive reads 25 %.
    EXPECT_EQ (knob ("RATIO", 1).readout.displayText (knob ("RATIO", 1).readout.getCurrentValue()), "6:1");
    EXPECT_EQ (knob ("DET HPF", 1).readout.displayText (knob ("DET HPF", 1).readout.getCurrentValue()), "OFF");
    EXPECT_EQ (knob ("IN DRIVE").readout.displayText (knob ("IN DRIVE").readout.getCurrentValue()), "25 %");
}

} // namespace
