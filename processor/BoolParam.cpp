/*
 * Implements a two-state host parameter whose stored normalised value is snapped to 0 or 1 on
 * every set. Text conversion goes through two function objects fixed at construction: the
 * attributes' own when they supply one, otherwise the static defaults at the end of the file. Both
 * reading directions threshold at 0.5, so an in-between value such as 0.7 shows as "On". After
 * each store, the overridable valueChanged hook receives the new state.
 */
#include "processor/BoolParam.h"

#include <array>

namespace morlen
{
BoolParam::BoolParam (const juce::ParameterID& parameterId,
                      const juce::String& parameterName,
                      bool defaultValue,
                      const juce::AudioParameterBoolAttributes& attributes)
    : juce::RangedAudioParameter (parameterId, parameterName, attributes.getAudioProcessorParameterWithIDAttributes()),
      value (defaultValue ? 1.0f : 0.0f),
      defaultState (defaultValue),
      boolToText (attributes.getStringFromValueFunction() != nullptr ? attributes.getStringFromValueFunction()
                                                                     : &BoolParam::defaultBoolToText),
      textToBool (attributes.getValueFromStringFunction() != nullptr ? attributes.getValueFromStringFunction()
                                                                     : &BoolParam::defaultBoolFromText)
{
}

BoolParam::~BoolParam() = default;

float BoolParam::getValue() const { return value.load(); }

void BoolParam::setValue (float newValue)
{
    // A NaN fails the comparison and so lands on 0.
    value.exchange (newValue >= 0.5f ? 1.0f : 0.0f);
    valueChanged (value.load() >= 0.5f);
}

float BoolParam::getDefaultValue() const { return defaultState ? 1.0f : 0.0f; }
int BoolParam::getNumSteps() const { return 2; }
bool BoolParam::isDiscrete() const { return true; }
bool BoolParam::isBoolean() const { return true; }

juce::String BoolParam::getText (float normalisedValue, int maximumLength) const
{
    auto text = boolToText (normalisedValue >= 0.5f, maximumLength);
    // A maximumLength of 0 or less means no limit; with 2, "Off" becomes "Of".
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

float BoolParam::getValueForText (const juce::String& text) const
{
    // Only the two normalised values can come back, whatever the text.
    return textToBool (text) ? 1.0f : 0.0f;
}

const juce::NormalisableRange<float>& BoolParam::getNormalisableRange() const { return range; }

void BoolParam::valueChanged (bool) {}

juce::String BoolParam::defaultBoolToText (bool state, int)
{
    return state ? "On" : "Off";
}

bool BoolParam::defaultBoolFromText (const juce::String& text)
{
    // A function-local static is built once, thread-safely, on first use.
    static const std::array<juce::String, 6> onWords { "true", "yes", "on", "1", "t", "y" };
    // Trimmed and lower-cased before matching, so " Yes " and "TRUE" count as on; anything else
    // outside the list, such as "2" or "off", gives false.
    const auto cleaned = text.trim().toLowerCase();

    for (const auto& word : onWords)
        if (cleaned == word)
            return true;

    return false;
}
} // namespace morlen
