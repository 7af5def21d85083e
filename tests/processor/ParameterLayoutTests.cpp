/*
 * Checks the 92 parameters KorvaloAudioProcessor gives hosts, in host order: nine globals, five
 * crossovers, then six bands of thirteen each. It also checks their ids, names, ranges, skews and
 * defaults. Each test builds its own processor and reaches parameters either by host index through
 * getParameters or by id through the parameters tree. The text tests cover unit suffixes, scaled
 * units, words such as off and max, the U+2212 minus, choice names, and texts that are no value at
 * all and must leave the current value in place.
 */
#include "processor/BoolParam.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

namespace
{
// Returns the parameter at a host index as a ranged parameter; every test that calls it relies on
// each parameter being one.
juce::RangedAudioParameter& parameterAt (KorvaloAudioProcessor& p, int index)
{
    return *dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]);
}
} // namespace

TEST (ParameterIds, BuildIdsFromIndices)
{
    // Ids count from one while the indices count from zero, so index 0 gives xover1 and band 5
    // gives band6.
    EXPECT_EQ (xoverParamId (0), "xover1");
    EXPECT_EQ (xoverParamId (4), "xover5");
    EXPECT_EQ (bandParamId (0, "thresh"), "band1_thresh");
    EXPECT_EQ (bandParamId (5, "detHpfHz"), "band6_detHpfHz");
}

TEST (ParameterLayout, NinetyTwoParametersInHostOrder)
{
    KorvaloAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 92);

    // The globals take indices 0–8 and the crossovers 9–13, and band n starts at 14 + 13·(n−1). So
    // band1_on is 14 + 10 = 24, band2_thresh is 27, and band6_mute is 14 + 65 + 12 = 91.
    const std::pair<int, const char*> expected[] = {
        { 0, "harmIn" }, { 1, "harmInMode" }, { 2, "harmOs" }, { 3, "harmComp" }, { 4, "lowLatency" },
        { 5, "harmOut" }, { 6, "mix" }, { 7, "outputTrim" }, { 8, "lookaheadMs" }, { 9, "xover1" },
        { 13, "xover5" }, { 14, "band1_thresh" }, { 24, "band1_on" }, { 26, "band1_mute" },
        { 27, "band2_thresh" }, { 91, "band6_mute" }
    };

    for (const auto& [index, id] : expected)
        EXPECT_EQ (parameterAt (processor, index).getParameterID(), id) << "index " << index;

    // Every band repeats the same thirteen suffixes in the same order.
    for (int band = 0; band < numBands; ++band)
        for (int p = 0; p < numBandParams; ++p)
            EXPECT_EQ (parameterAt (processor, 14 + band * numBandParams + p).getParameterID(),
                       bandParamId (band, bandParamNames[p]));

    // Every parameter must carry version hint 1.
    for (auto* param : params)
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->getVersionHint(), 1);
}

TEST (ParameterLayout, NamesRangesAndDefaults)
{
    KorvaloAudioProcessor processor;

    // The full table of 92, in host order; a skew of 0 means the range is linear.
    struct Row
    {
        juce::String id, name;
        float start, end, interval, defaultValue, skew;
    };

    // Chosen so that normalised 0.5 maps to 632 Hz. JUCE maps 0.5 to start + (end −
    // start)·0.5^(1/skew); setting that to 632 gives skew = log 0.5 / log(612 / 19980) ≈ 0.19885.
    const auto xoverSkew = (float) (std::log (0.5) / std::log ((632.0 - 20.0) / (20000.0 - 20.0)));
    // Here 0.5^(1/skew) = 0.3, so the middle of the 0–400 Hz range is 0.3 · 400 = 120 Hz, with
    // skew ≈ 0.5757.
    const auto hpfSkew = (float) (std::log (0.5) / std::log (0.3));

    std::vector<Row> rows = {
        { "harmIn", "Harmonics In", 0.0f, 1.0f, 0.001f, 0.0f, 0 },
        { "harmInMode", "Harmonics In Mode", 0.0f, 1.0f, 1.0f, 0.0f, 0 },
        { "harmOs", "Harmonics OS", 0.0f, 2.0f, 1.0f, 0.0f, 0 },
        { "harmComp", "Harmonics Comp", 0.0f, 1.0f, 1.0f, 1.0f, 0 },
        { "lowLatency", "Low Latency", 0.0f, 1.0f, 1.0f, 0.0f, 0 },
        { "harmOut", "Harmonics Out", 0.0f, 1.0f, 0.001f, 0.0f, 0 },
        { "mix", "Mix", 0.0f, 2.0f, 0.01f, 1.0f, 0 },
        { "outputTrim", "Output", -24.0f, 24.0f, 0.1f, 0.0f, 0 },
        { "lookaheadMs", "Lookahead", 0.0f, 10.0f, 0.1f, 0.0f, 0 },
    };

    const float xoverDefaults[] = { 120.0f, 350.0f, 1000.0f, 3500.0f, 10000.0f };

    for (int n = 1; n <= 5; ++n)
        rows.push_back ({ "xover" + juce::String (n), "Xover " + juce::String (n), 20.0f, 20000.0f, 1.0f, xoverDefaults[n - 1], xoverSkew });

    for (int n = 1; n <= 6; ++n)
    {
        const auto b = "band" + juce::String (n) + "_";
        const auto N = juce::String (n);
        // The thirteen suffixes per band in host order; the names carry the one-based band number.
        const Row bandRows[] = {
            { b + "thresh", "Threshold " + N, -60.0f, 0.0f, 0.1f, -18.0f, 0 },
            { b + "ratio", "Ratio " + N, 1.0f, 20.0f, 0.01f, 4.0f, 0 },
            { b + "knee", "Knee " + N, 0.0f, 12.0f, 0.1f, 0.0f, 0 },
            { b + "attack", "Attack " + N, 0.1f, 200.0f, 0.1f, 10.0f, 0 },
            { b + "release", "Release " + N, 10.0f, 2000.0f, 1.0f, 120.0f, 0 },
            { b + "makeup", "Makeup " + N, -36.0f, 36.0f, 0.1f, 0.0f, 0 },
            { b + "range", "Range " + N, 0.0f, 60.0f, 0.1f, 60.0f, 0 },
            { b + "mode", "Mode " + N, 0.0f, 1.0f, 1.0f, 0.0f, 0 },
            { b + "detector", "Detector " + N, 0.0f, 1.0f, 1.0f, 1.0f, 0 },
            { b + "detHpfHz", "Det HPF " + N, 0.0f, 400.0f, 1.0f, 0.0f, hpfSkew },
            { b + "on", "Band " + N + " On", 0.0f, 1.0f, 1.0f, 1.0f, 0 },
            { b + "solo", "Solo " + N, 0.0f, 1.0f, 1.0f, 0.0f, 0 },
            { b + "mute", "Mute " + N, 0.0f, 1.0f, 1.0f, 0.0f, 0 },
        };
        rows.insert (rows.end(), std::begin (bandRows), std::end (bandRows));
    }

    ASSERT_EQ (rows.size(), 92u);
    ASSERT_EQ (processor.getParameters().size(), 92);

    for (int index = 0; index < 92; ++index)
    {
        const auto& row = rows[(size_t) index];
        auto& param = parameterAt (processor, index);
        SCOPED_TRACE (row.id);
        EXPECT_EQ (param.getParameterID(), row.id);
        // A length of 100 keeps the names from being cut short.
        EXPECT_EQ (param.getName (100), row.name);
        EXPECT_EQ (param.getLabel(), "");

        const auto& range = param.getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        // A table skew of 0 stands for a linear range, which JUCE stores as skew 1.
        EXPECT_NEAR (range.skew, row.skew == 0 ? 1.0f : row.skew, 1.0e-6f);
        EXPECT_FALSE (range.symmetricSkew);
        // The default is checked twice: once converted from the normalised default, and once as
        // the raw atomic value the tree holds for that id.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (param.getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (row.id)->load(), row.defaultValue);
    }
}

TEST (ParameterLayout, TextAndValueRoundTripForEveryParameter)
{
    KorvaloAudioProcessor processor;

    for (auto* p : processor.getParameters())
    {
        auto& param = *dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto& range = param.getNormalisableRange();
        SCOPED_TRACE (param.getParameterID());

        for (const auto normalised : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
        {
            // Snapping first makes plainValue a legal step, which is what a host would show as
            // text.
            const auto plainValue = range.snapToLegalValue (range.convertFrom0to1 (normalised));
            const auto text = param.getText (range.convertTo0to1 (plainValue), 0);
            const auto back = range.convertFrom0to1 (param.getValueForText (text));

            // The text shows every digit of the step, so reading it back lands on the same step.
            EXPECT_NEAR (back, plainValue, range.interval * 0.01f) << "text \"" << text << "\"";
            // A second read of the text must give the same text, so the formatting settles after
            // one round trip.
            EXPECT_EQ (param.getText (param.getValueForText (text), 0), text);
        }
    }
}

TEST (ParameterLayout, HostTextsReadAsTheValueBoxesReadThem)
{
    KorvaloAudioProcessor processor;

    // Scaled units are converted to the parameter's unit: "0.05 s" becomes 50 ms attack, "1.5s"
    // becomes 1500 ms release, "1.5 kHz" becomes 1500 Hz, and "50 %" becomes 0.5 mix, while a bare
    // "1.5" stays 1.5. Values out of range end at the nearer limit, so "-1000 dB" gives −60, "100"
    // trim gives 24 and "10 Hz" gives 20. "1.23456" snaps to the 0.1 step, giving 1.2.
    const struct
    {
        const char* id;
        const char* text;
        float plain;
    } cases[] = {
        { "band1_thresh", "-3.5 dB", -3.5f },      { "band1_thresh", " -12 ", -12.0f },     { "band2_knee", "6dB", 6.0f },
        { "band1_thresh", "-1000 dB", -60.0f },    { "outputTrim", "100", 24.0f },           { "outputTrim", "1e1", 10.0f },
        { "band1_ratio", "4:1", 4.0f },            { "band1_ratio", "2.5", 2.5f },           { "band3_attack", "0.05 s", 50.0f },
        { "band3_attack", "12.3 ms", 12.3f },      { "band4_release", "1.5s", 1500.0f },     { "band4_release", "250", 250.0f },
        { "band5_detHpfHz", "OFF", 0.0f },         { "band5_detHpfHz", "120 Hz", 120.0f },   { "xover1", "1.5 kHz", 1500.0f },
        { "xover2", "2k", 2000.0f },               { "xover3", "440", 440.0f },              { "xover4", "10 Hz", 20.0f },
        { "band6_range", "MAX", 60.0f },           { "band6_range", "24 dB", 24.0f },        { "mix", "50 %", 0.5f },
        { "mix", "1.5", 1.5f },                    { "harmIn", "12.5%", 0.125f },            { "harmOut", "0.3", 0.3f },
        { "lookaheadMs", "off", 0.0f },            { "lookaheadMs", "2.5 ms", 2.5f },        { "outputTrim", "1.23456", 1.2f },
        { "band1_mode", "Up", 1.0f },              { "band1_detector", " rms ", 0.0f },      { "harmOs", "4x", 2.0f },
        { "harmInMode", "audible pre-sat", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " '" + c.text + "'");
        auto& param = *processor.parameters.getParameter (c.id);
        EXPECT_NEAR (param.convertFrom0to1 (param.getValueForText (c.text)), c.plain, 1.0e-4f);
    }

    // The minus sign U+2212 that word processors write, wherever a host text holds a number.
    const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));

    // The U+2212 minus also works before an exponent. "−5" on a crossover ends at its 20 Hz lower
    // limit.
    for (const auto& [id, text, plain] : { std::tuple { "band1_thresh", minus + "12", -12.0f }, std::tuple { "outputTrim", minus + "6.5 dB", -6.5f },
                                           std::tuple { "band2_makeup", minus + "1e1", -10.0f }, std::tuple { "xover1", minus + "5", 20.0f } })
    {
        SCOPED_TRACE (std::string (id) + " '" + text.toStdString() + "'");
        auto& param = *processor.parameters.getParameter (id);
        EXPECT_NEAR (param.convertFrom0to1 (param.getValueForText (text)), plain, 1.0e-4f);
    }
}

TEST (ParameterLayout, ChoicesReadTheirOwnTextsAndANumberNeverAsAnIndex)
{
    KorvaloAudioProcessor processor;

    // The index the parameter starts at, so that "kept" (-1) tells a kept value from a read one.
    const struct
    {
        const char* id;
        int start;
        const char* text;
        int expected;
    } cases[] = {
        { "harmOs", 0, "2", 1 },               { "harmOs", 0, "4", 2 },            { "harmOs", 0, " 2X ", 1 },
        { "harmOs", 2, "off", 0 },             { "harmOs", 0, "2.0", 1 },          { "harmOs", 2, "1", -1 },
        { "harmOs", 2, "0", -1 },              { "harmOs", 0, "3", -1 },           { "harmOs", 0, "5", -1 },
        { "harmOs", 1, "-2", -1 },             { "harmOs", 0, "2 x", -1 },
        { "harmInMode", 0, "AUDIBLE PRE-SAT", 1 }, { "harmInMode", 1, "detector only", 0 },
        { "harmInMode", 0, "1", -1 },          { "harmInMode", 1, "0", -1 },       { "harmInMode", 0, "Audible", -1 },
        { "band3_mode", 0, "up", 1 },          { "band3_mode", 1, "DOWN", 0 },     { "band3_mode", 0, "1", -1 },
        { "band3_mode", 1, "0", -1 },
        { "band5_detector", 1, "rms", 0 },     { "band5_detector", 0, " Peak", 1 }, { "band5_detector", 1, "0", -1 },
        { "band5_detector", 0, "1", -1 },      { "band5_detector", 0, "2", -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " from " + std::to_string (c.start) + " '" + c.text + "'");
        auto& choice = *dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (c.id));
        // The choice is first set to the start index. A row with expected −1 then passes only if
        // the text left it there, which separates a text that was not read from one that was read
        // as the current index.
        choice = c.start;

        const juce::RangedAudioParameter& param = choice;
        const auto read = param.convertFrom0to1 (param.getValueForText (c.text));
        // For harmOs, "2", "2.0" and " 2X " name the 2x choice (index 1) and "4" names 4x. "0",
        // "1", "3", "5", "-2" and "2 x" are not read as indices, so the value stays where it
        // started.
        EXPECT_EQ (juce::roundToInt (read), c.expected < 0 ? c.start : c.expected);
    }
}

TEST (ParameterLayout, TextsThatAreNoValueKeepTheCurrentValue)
{
    KorvaloAudioProcessor processor;
    // A fixed seed gives the same start values on every run.
    juce::Random random (12);

    for (auto* p : processor.getParameters())
    {
        auto& param = *dynamic_cast<juce::RangedAudioParameter*> (p);
        SCOPED_TRACE (param.getParameterID());

        if (param.isBoolean())
            continue; // a switch reads every text as on or off, never as a number

        param.setValueNotifyingHost (random.nextFloat());
        // The stored value is read back after setting, since the parameter may snap what it was
        // given.
        const auto current = param.getValue();

        for (const auto* text : { "nan", "NaN", "-nan", "inf", "-inf", "infinity", "1e39", "-1e39", "1e400", "", "  ",
                                  "garbage", "1,5", "1.5x", "1.5 dBx", "0x10", "+-1", "2 3", "dB", "%", "-", "5", "-1" })
        {
            // A number means something to the floats; no choice is named by "5" or "-1".
            const auto isNumber = juce::String (text).containsOnly ("-0123456789") && juce::String (text).containsAnyOf ("0123456789");

            // Digit-only texts such as "5" and "-1" are real values for continuous parameters, so
            // they are tested only on choices. "-" alone has no digit and is tested on every
            // parameter.
            if (isNumber && dynamic_cast<juce::AudioParameterChoice*> (&param) == nullptr)
                continue;

            const auto value = param.getValueForText (text);
            EXPECT_EQ (value, current) << "'" << text << "'";
        }
    }
}

TEST (ParameterLayout, ChoicesAndSwitchTypes)
{
    KorvaloAudioProcessor processor;

    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("harmInMode"));
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->choices, juce::StringArray ({ "Detector Only", "Audible Pre-Sat" }));
    EXPECT_EQ (mode->getIndex(), 0);

    auto* os = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("harmOs"));
    ASSERT_NE (os, nullptr);
    EXPECT_EQ (os->choices, juce::StringArray ({ "Off", "2x", "4x" }));

    for (int band = 0; band < numBands; ++band)
    {
        auto* bandMode = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (bandParamId (band, "mode")));
        auto* detector = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (bandParamId (band, "detector")));
        ASSERT_NE (bandMode, nullptr);
        ASSERT_NE (detector, nullptr);
        EXPECT_EQ (bandMode->choices, juce::StringArray ({ "Down", "Up" }));
        EXPECT_EQ (bandMode->getIndex(), 0);
        EXPECT_EQ (detector->choices, juce::StringArray ({ "RMS", "Peak" }));
        // Each band's detector starts at index 1, "Peak".
        EXPECT_EQ (detector->getIndex(), 1);
    }

    const std::pair<const char*, bool> switches[] = { { "harmComp", true }, { "lowLatency", false },
                                                      { "band2_on", true }, { "band2_solo", false }, { "band2_mute", false } };
    for (const auto& [id, defaultOn] : switches)
    {
        auto* sw = dynamic_cast<morlen::BoolParam*> (processor.parameters.getParameter (id));
        ASSERT_NE (sw, nullptr) << id;
        EXPECT_EQ (sw->getDefaultValue(), defaultOn ? 1.0f : 0.0f) << id;
        EXPECT_EQ (sw->getCurrentValueAsText(), defaultOn ? "On" : "Off") << id;
    }

    int switchCount = 0;
    for (auto* param : processor.getParameters())
        switchCount += dynamic_cast<morlen::BoolParam*> (param) != nullptr ? 1 : 0;
    // The 20 switches are harmComp and lowLatency, plus on, solo and mute for each of the six
    // bands: 2 + 6 · 3.
    EXPECT_EQ (switchCount, 20);
}

TEST (ParameterLayout, SkewedRangesCentreWhereTheyShould)
{
    KorvaloAudioProcessor processor;
    const auto& xover = processor.parameters.getParameter ("xover3")->getNormalisableRange();
    // 0.5 lands at the midpoints the skew formulas in NamesRangesAndDefaults aim for, 632 Hz and
    // 120 Hz.
    EXPECT_NEAR (xover.convertFrom0to1 (0.5f), 632.0f, 0.5f);
    EXPECT_NEAR (xover.skew, 0.198851f, 1.0e-5f);

    const auto& hpf = processor.parameters.getParameter ("band4_detHpfHz")->getNormalisableRange();
    EXPECT_NEAR (hpf.convertFrom0to1 (0.5f), 120.0f, 0.5f);
    EXPECT_NEAR (hpf.skew, 0.575717f, 1.0e-5f);
}
