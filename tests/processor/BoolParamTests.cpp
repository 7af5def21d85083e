/*
 * Tests morlen::BoolParam as a two-step switch. setValue stores exactly 0 or 1, getText returns
 * "On" or "Off" cut to the host's length, and typed words read as on or off. Custom functions in
 * juce::AudioParameterBoolAttributes replace the default texts and parsing, while the length cut
 * still applies to their text.
 */
#include "processor/BoolParam.h"

#include <gtest/gtest.h>

namespace
{
// The switch has id "sw" with version hint 1 and is off by default unless defaultOn is set.
morlen::BoolParam makeSwitch (bool defaultOn = false)
{
    return morlen::BoolParam (juce::ParameterID { "sw", 1 }, "Switch", defaultOn);
}
} // namespace

TEST (BoolParam, SetValueStoresExactlyZeroOrOne)
{
    struct Case { float in; float stored; };
    // The threshold is 0.5: an input of 0.5 stores 1 and 0.4999 stores 0. Values outside 0..1 end
    // up at the nearer end, and NaN stores 0.
    const Case cases[] = { { 0.5f, 1.0f }, { 0.4999f, 0.0f }, { 1.7f, 1.0f }, { -3.0f, 0.0f },
                           { std::numeric_limits<float>::quiet_NaN(), 0.0f }, { 1.0f, 1.0f }, { 0.0f, 0.0f } };

    auto param = makeSwitch();

    for (const auto& c : cases)
    {
        param.setValue (c.in);
        EXPECT_EQ (param.getValue(), c.stored) << "input " << c.in;
    }
}

TEST (BoolParam, TextIsOnOffCutToTheHostsLength)
{
    auto param = makeSwitch();
    // A positive maximum length cuts the text, so "Off" at length 2 becomes "Of". Zero or a
    // negative length leaves the text whole.
    EXPECT_EQ (param.getText (0.5f, 2), "On");
    EXPECT_EQ (param.getText (0.2f, 2), "Of");
    EXPECT_EQ (param.getText (0.2f, 0), "Off");
    EXPECT_EQ (param.getText (0.2f, -1), "Off");
    EXPECT_EQ (param.getText (1.0f, 100), "On");
}

TEST (BoolParam, TypedWordsForOn)
{
    auto param = makeSwitch();

    // Matching trims spaces, tabs and newlines and ignores letter case, but it needs a whole word.
    for (auto text : { " YES ", "On", "t", "1", "true", "y", "\tTrue\n" })
        EXPECT_EQ (param.getValueForText (text), 1.0f) << text;

    // Anything else reads as off, including numbers other than 1, words with extra letters and
    // words with spaces inside.
    for (auto text : { "off", "0", "2", "enabled", "", "yess", "o n" })
        EXPECT_EQ (param.getValueForText (text), 0.0f) << text;
}

TEST (BoolParam, DescribesItselfAsATwoStepBoolean)
{
    auto param = makeSwitch (true);
    EXPECT_EQ (param.getDefaultValue(), 1.0f);
    EXPECT_EQ (param.getValue(), 1.0f);
    EXPECT_EQ (param.getNumSteps(), 2);
    EXPECT_TRUE (param.isDiscrete());
    EXPECT_TRUE (param.isBoolean());

    const auto& range = param.getNormalisableRange();
    EXPECT_EQ (range.start, 0.0f);
    EXPECT_EQ (range.end, 1.0f);
    EXPECT_EQ (range.interval, 1.0f);

    EXPECT_EQ (makeSwitch (false).getDefaultValue(), 0.0f);
}

TEST (BoolParam, CustomTextFunctionsReplaceTheDefaults)
{
    auto attributes = juce::AudioParameterBoolAttributes()
                          .withStringFromValueFunction ([] (bool b, int) { return b ? "Enabled" : "Disabled"; })
                          .withValueFromStringFunction ([] (const juce::String& t) { return t == "E"; });
    morlen::BoolParam param (juce::ParameterID { "sw", 1 }, "Switch", false, attributes);

    EXPECT_EQ (param.getText (1.0f, 0), "Enabled");
    // The custom text "Enabled" is still cut to the 3 characters asked for.
    EXPECT_EQ (param.getText (1.0f, 3), "Ena");
    EXPECT_EQ (param.getValueForText ("E"), 1.0f);
    EXPECT_EQ (param.getValueForText ("on"), 0.0f);
}
