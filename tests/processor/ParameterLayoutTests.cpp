#include "processor/BoolParam.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct ParameterRow
{
    int index;
    const char* id;
    const char* name;
    float start, end, interval, defaultValue;
};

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

    const ParameterRow rows[] = {
        { 0, "harmIn", "Harmonics In", 0.0f, 1.0f, 0.001f, 0.0f },
        { 5, "harmOut", "Harmonics Out", 0.0f, 1.0f, 0.001f, 0.0f },
        { 6, "mix", "Mix", 0.0f, 2.0f, 0.01f, 1.0f },
        { 7, "outputTrim", "Output", -24.0f, 24.0f, 0.1f, 0.0f },
        { 8, "lookaheadMs", "Lookahead", 0.0f, 10.0f, 0.1f, 0.0f },
        { 9, "xover1", "Xover 1", 20.0f, 20000.0f, 1.0f, 120.0f },
        { 10, "xover2", "Xover 2", 20.0f, 20000.0f, 1.0f, 350.0f },
        { 11, "xover3", "Xover 3", 20.0f, 20000.0f, 1.0f, 1000.0f },
        { 12, "xover4", "Xover 4", 20.0f, 20000.0f, 1.0f, 3500.0f },
        { 13, "xover5", "Xover 5", 20.0f, 20000.0f, 1.0f, 10000.0f },
        { 14 + 13 * 2 + 0, "band3_thresh", "Threshold 3", -60.0f, 0.0f, 0.1f, -18.0f },
        { 14 + 1, "band1_ratio", "Ratio 1", 1.0f, 20.0f, 0.01f, 4.0f },
        { 14 + 2, "band1_knee", "Knee 1", 0.0f, 12.0f, 0.1f, 0.0f },
        { 14 + 3, "band1_attack", "Attack 1", 0.1f, 200.0f, 0.1f, 10.0f },
        { 14 + 4, "band1_release", "Release 1", 10.0f, 2000.0f, 1.0f, 120.0f },
        { 14 + 5, "band1_makeup", "Makeup 1", -36.0f, 36.0f, 0.1f, 0.0f },
        { 14 + 6, "band1_range", "Range 1", 0.0f, 60.0f, 0.1f, 60.0f },
        { 14 + 13 * 5 + 9, "band6_detHpfHz", "Det HPF 6", 0.0f, 400.0f, 1.0f, 0.0f },
        { 14 + 13 * 5 + 10, "band6_on", "Band 6 On", 0.0f, 1.0f, 1.0f, 1.0f },
        { 14 + 13 * 4 + 11, "band5_solo", "Solo 5", 0.0f, 1.0f, 1.0f, 0.0f },
        { 14 + 13 * 3 + 12, "band4_mute", "Mute 4", 0.0f, 1.0f, 1.0f, 0.0f },
    };

    for (const auto& row : rows)
    {
        auto& param = parameterAt (processor, row.index);
        SCOPED_TRACE (row.id);
        EXPECT_EQ (param.getParameterID(), row.id);
        EXPECT_EQ (param.getName (100), row.name);
        const auto& range = param.getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (param.getDefaultValue()), row.defaultValue);
        EXPECT_FALSE (range.symmetricSkew);
        EXPECT_EQ (param.getLabel(), "");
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
