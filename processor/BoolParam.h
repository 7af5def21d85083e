// The on/off host parameter used by every switch: normalised value exactly 0 or 1, text "On"/"Off".
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace morlen
{
class BoolParam : public juce::RangedAudioParameter
{
public:
    BoolParam (const juce::ParameterID& parameterId,
               const juce::String& parameterName,
               bool defaultValue,
               const juce::AudioParameterBoolAttributes& attributes = {});

    ~BoolParam() override;

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    // Two steps with isDiscrete and isBoolean tell the host the control has exactly two positions.
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    // Called after every store, on the thread that set the value.
    virtual void valueChanged (bool newState);

    // Used whenever the attributes give no conversion of their own; the length argument is
    // ignored, since getText trims the result.
    static juce::String defaultBoolToText (bool state, int maximumLength);
    static bool defaultBoolFromText (const juce::String& text);

private:
    // An interval of 1 over 0..1 leaves only the two endpoints as legal values.
    juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
    // Always exactly 0 or 1; setValue snaps every input to one of these before storing.
    std::atomic<float> value;
    // Read only by getDefaultValue, which returns it as 0 or 1.
    bool defaultState;
    // Never empty after construction, since the constructor falls back to the static defaults.
    std::function<juce::String (bool, int)> boolToText;
    std::function<bool (const juce::String&)> textToBool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoolParam)
};
} // namespace morlen
