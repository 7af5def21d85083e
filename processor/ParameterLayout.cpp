/*
 * Builds the host parameter layout: nine global parameters, then five crossover frequencies, then
 * thirteen for each of the six bands, 92 in all. Float and choice parameters get a text reader;
 * for floats the value is clamped and snapped to the range. Text that reads as nothing keeps the
 * parameter's current value, or its default before the parameter exists. Every ID carries the same
 * version number.
 */
#include "processor/ParameterLayout.h"

#include "processor/BoolParam.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterText.h"

#include <atomic>
#include <cmath>
#include <memory>

namespace
{
// Stored as the version hint in every ParameterID, so all 92 share it.
constexpr int parameterVersion = 1;

juce::ParameterID makeId (const juce::String& id) { return { id, parameterVersion }; }

// A text that reads as no value keeps the parameter where it is. The function needs the parameter it
// belongs to, which exists only once the function has been handed to it, hence the shared slot.
std::unique_ptr<juce::RangedAudioParameter> makeFloat (const juce::String& id, const juce::String& name,
                                                       juce::NormalisableRange<float> range, float defaultValue,
                                                       parametertext::Reader reader = parametertext::readPlain)
{
    // Empty until the parameter is built below; the lambda holds its own share, so the slot lives
    // as long as the parameter's function.
    auto slot = std::make_shared<std::atomic<juce::AudioParameterFloat*>> (nullptr);

    auto fromText = [slot, reader, range, defaultValue] (const juce::String& text)
    {
        // Out-of-range text is clamped, then snapped to the interval: "-80 dB" for the threshold
        // gives -60, and "-18.04 dB" gives -18.0.
        if (const auto value = reader (text))
            return range.snapToLegalValue (juce::jlimit (range.start, range.end, *value));

        // Null only if the function runs before the store below; the default is returned then.
        const auto* parameter = slot->load();
        return parameter != nullptr ? parameter->get() : defaultValue;
    };

    auto parameter = std::make_unique<juce::AudioParameterFloat> (
        makeId (id), name, range, defaultValue, juce::AudioParameterFloatAttributes().withValueFromStringFunction (fromText));
    // Set only after construction, which is why the lambda cannot capture the parameter itself.
    slot->store (parameter.get());
    return parameter;
}

std::unique_ptr<juce::RangedAudioParameter> makeChoice (const juce::String& id, const juce::String& name,
                                                        const juce::StringArray& choices, int defaultIndex)
{
    auto slot = std::make_shared<std::atomic<juce::AudioParameterChoice*>> (nullptr);

    auto fromText = [slot, choices, defaultIndex] (const juce::String& text)
    {
        // readChoice takes a choice's text or its leading number, so "2" on the oversampling
        // choice gives index 1, "2x".
        if (const auto index = parametertext::readChoice (text, choices))
            return *index;

        const auto* parameter = slot->load();
        return parameter != nullptr ? parameter->getIndex() : defaultIndex;
    };

    auto parameter = std::make_unique<juce::AudioParameterChoice> (
        makeId (id), name, choices, defaultIndex, juce::AudioParameterChoiceAttributes().withValueFromStringFunction (fromText));
    slot->store (parameter.get());
    return parameter;
}

// No value-from-text function is passed for switches here.
std::unique_ptr<juce::RangedAudioParameter> makeSwitch (const juce::String& id, const juce::String& name, bool defaultOn)
{
    return std::make_unique<morlen::BoolParam> (makeId (id), name, defaultOn);
}

juce::NormalisableRange<float> linearRange (float start, float end, float interval)
{
    return { start, end, interval };
}

void addBandParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, int band)
{
    const auto n = juce::String (band + 1);
    const auto id = [band] (int index) { return bandParamId (band, bandParamNames[index]); };

    // The detector high-pass centres its range on 120 Hz.
    juce::NormalisableRange<float> hpfRange { 0.0f, 400.0f, 1.0f };
    // With skew s the knob position is (v / 400)^s; 120 Hz is 0.3 of the range and 0.3^s = 0.5, so
    // 120 Hz sits at the knob's middle.
    hpfRange.skew = (float) (std::log (0.5) / std::log (0.3));

    layout.add (makeFloat (id (bandThresh), "Threshold " + n, linearRange (-60.0f, 0.0f, 0.1f), -18.0f, parametertext::readDecibels));
    layout.add (makeFloat (id (bandRatio), "Ratio " + n, linearRange (1.0f, 20.0f, 0.01f), 4.0f, parametertext::readRatio));
    layout.add (makeFloat (id (bandKnee), "Knee " + n, linearRange (0.0f, 12.0f, 0.1f), 0.0f, parametertext::readDecibels));
    layout.add (makeFloat (id (bandAttack), "Attack " + n, linearRange (0.1f, 200.0f, 0.1f), 10.0f, parametertext::readMilliseconds));
    layout.add (makeFloat (id (bandRelease), "Release " + n, linearRange (10.0f, 2000.0f, 1.0f), 120.0f, parametertext::readMilliseconds));
    layout.add (makeFloat (id (bandMakeup), "Makeup " + n, linearRange (-36.0f, 36.0f, 0.1f), 0.0f, parametertext::readDecibels));
    // The word "max" reads as 60 dB, the top of this range and its default.
    layout.add (makeFloat (id (bandRange), "Range " + n, linearRange (0.0f, 60.0f, 0.1f), 60.0f, parametertext::readDecibelsOrMax));
    layout.add (makeChoice (id (bandMode), "Mode " + n, { "Down", "Up" }, 0));
    layout.add (makeChoice (id (bandDetector), "Detector " + n, { "RMS", "Peak" }, 1));
    layout.add (makeFloat (id (bandDetHpfHz), "Det HPF " + n, hpfRange, 0.0f, parametertext::readHertz));
    layout.add (makeSwitch (id (bandOn), "Band " + n + " On", true));
    layout.add (makeSwitch (id (bandSolo), "Solo " + n, false));
    layout.add (makeSwitch (id (bandMute), "Mute " + n, false));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeFloat ("harmIn", "Harmonics In", linearRange (0.0f, 1.0f, 0.001f), 0.0f, parametertext::readPercentOrPlain));
    layout.add (makeChoice ("harmInMode", "Harmonics In Mode", { "Detector Only", "Audible Pre-Sat" }, 0));
    layout.add (makeChoice ("harmOs", "Harmonics OS", { "Off", "2x", "4x" }, 0));
    layout.add (makeSwitch ("harmComp", "Harmonics Comp", true));
    layout.add (makeSwitch ("lowLatency", "Low Latency", false));
    layout.add (makeFloat ("harmOut", "Harmonics Out", linearRange (0.0f, 1.0f, 0.001f), 0.0f, parametertext::readPercentOrPlain));
    // The percent reader divides by 100, so "150 %" on the 0..2 mix gives 1.5, while a plain "1.5"
    // is taken as it is.
    layout.add (makeFloat ("mix", "Mix", linearRange (0.0f, 2.0f, 0.01f), 1.0f, parametertext::readPercentOrPlain));
    layout.add (makeFloat ("outputTrim", "Output", linearRange (-24.0f, 24.0f, 0.1f), 0.0f, parametertext::readDecibels));
    // An "off" text gives 0 ms, the bottom of the range.
    layout.add (makeFloat ("lookaheadMs", "Lookahead", linearRange (0.0f, 10.0f, 0.1f), 0.0f, parametertext::readMillisecondsOrOff));

    // One default per crossover, rising, so the bands start in ascending order.
    static constexpr float xoverDefaults[numCrossovers] = { 120.0f, 350.0f, 1000.0f, 3500.0f, 10000.0f };

    for (int i = 0; i < numCrossovers; ++i)
    {
        juce::NormalisableRange<float> range { 20.0f, 20000.0f, 1.0f };
        // 632 Hz is close to the geometric middle of 20 Hz and 20 kHz (the square root of 400000),
        // so the knob's middle lands near it.
        range.setSkewForCentre (632.0f);
        layout.add (makeFloat (xoverParamId (i), "Xover " + juce::String (i + 1), range, xoverDefaults[i], parametertext::readHertz));
    }

    // Bands come last, band 1 first, each with its thirteen parameters in bandParamNames order.
    for (int band = 0; band < numBands; ++band)
        addBandParameters (layout, band);

    return layout;
}
