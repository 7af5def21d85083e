#include "processor/BoolParam.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::RangedAudioParameter& parameterAt (KorvaloAudioProcessor& p, int index)
{
    return *dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]);
}
} // namespace

TEST (ParameterIds, BuildIdsFromIndices)
{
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

    const auto xoverSkew = (float) (std::log (0.5) / std::log ((632.0 - 20.0) / (20000.0 - 20.0)));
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
        EXPECT_EQ (param.getName (100), row.name);
        EXPECT_EQ (param.getLabel(), "");

        const auto& range = param.getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        EXPECT_NEAR (range.skew, row.skew == 0 ? 1.0f : row.skew, 1.0e-6f);
        EXPECT_FALSE (range.symmetricSkew);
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
            const auto plainValue = range.snapToLegalValue (range.convertFrom0to1 (normalised));
            const auto text = param.getText (range.convertTo0to1 (plainValue), 0);
            const auto back = range.convertFrom0to1 (param.getValueForText (text));

            // The text shows every digit of the step, so reading it back lands on the same step.
            EXPECT_NEAR (back, plainValue, range.interval * 0.01f) << "text \"" << text << "\"";
            EXPECT_EQ (param.getText (param.getValueForText (text), 0), text);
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
    EXPECT_EQ (switchCount, 20);
}

TEST (ParameterLayout, SkewedRangesCentreWhereTheyShould)
{
    KorvaloAudioProcessor processor;
    const auto& xover = processor.parameters.getParameter ("xover3")->getNormalisableRange();
    EXPECT_NEAR (xover.convertFrom0to1 (0.5f), 632.0f, 0.5f);
    EXPECT_NEAR (xover.skew, 0.198851f, 1.0e-5f);

    const auto& hpf = processor.parameters.getParameter ("band4_detHpfHz")->getNormalisableRange();
    EXPECT_NEAR (hpf.convertFrom0to1 (0.5f), 120.0f, 0.5f);
    EXPECT_NEAR (hpf.skew, 0.575717f, 1.0e-5f);
}
