/*
 * Builds and reads the state blobs that the processor saves and loads, and collects its parameter
 * values for comparison. Hand-made blobs use the layout the processor's XML-to-binary writer uses:
 * a four-byte magic, a 32-bit length, UTF-8 text and a trailing zero byte. A test can feed broken
 * or edited state through `loadState`. The `Snapshot` then records everything a load may change,
 * so before and after can be compared. `waitForSlotPresetChange` drives the message loop from the
 * calling thread.
 */
#include "StateFixtures.h"

namespace statetest
{
juce::MemoryBlock saveState (KorvaloAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

void loadState (KorvaloAudioProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

bool waitForSlotPresetChange (KorvaloAudioProcessor& processor, int sinceChanges, int limitMs)
{
    // The deadline is absolute. The loop pumps the message loop in 5 ms steps, so it returns soon
    // after the counter moves, or once the limit passes.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    while (processor.slotPresetChanges.load() == sinceChanges && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return processor.slotPresetChanges.load() != sinceChanges;
}

juce::MemoryBlock blobFromBytes (const void* bytes, size_t size, int lengthField)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    // The length field can differ from the bytes that follow, so a test can give a wrong or
    // overflowing length.
    out.writeInt (lengthField);
    out.write (bytes, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock blobFromText (const juce::String& xmlText, std::optional<int> lengthField)
{
    const auto utf8 = xmlText.toUTF8();
    // Uses the UTF-8 byte count, not the character count: "é" gives a length of 2.
    const auto textSize = std::strlen (utf8);
    return blobFromBytes (utf8, textSize, lengthField.value_or ((int) textSize));
}

juce::MemoryBlock blobFromTree (const juce::ValueTree& root)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*root.createXml(), blob);
    return blob;
}

juce::String xmlTextOf (const juce::MemoryBlock& blob)
{
    // Skips the 8 header bytes (magic and length) and drops the trailing zero byte. For a 109-byte
    // blob it reads the 100 bytes from offset 8.
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
}

juce::ValueTree paramTree (std::vector<std::pair<juce::String, juce::var>> params, const juce::Identifier& type)
{
    juce::ValueTree tree (type);

    for (const auto& [id, value] : params)
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", id, nullptr);

        // A void value leaves out the "value" property, so a test can give a PARAM without one.
        if (! value.isVoid())
            param.setProperty ("value", value, nullptr);

        tree.appendChild (param, nullptr);
    }

    return tree;
}

float plain (KorvaloAudioProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

float defaultPlain (KorvaloAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.parameters.getParameter (id);
    // The default is kept normalised, so it is converted to the parameter's plain range.
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

std::vector<float> allPlainValues (KorvaloAudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        values.push_back (plain (processor, dynamic_cast<juce::RangedAudioParameter&> (*parameter).paramID));

    return values;
}

std::vector<float> thresholds (KorvaloAudioProcessor& processor)
{
    std::vector<float> values;

    for (int band = 0; band < numBands; ++band)
        values.push_back (plain (processor, bandParamId (band, "thresh")));

    return values;
}

std::vector<float> lastThresholds (KorvaloAudioProcessor& processor)
{
    return { std::begin (processor.lastBandThresholds), std::end (processor.lastBandThresholds) };
}

void scramble (KorvaloAudioProcessor& processor, juce::Random& random)
{
    // `nextFloat` lies in [0, 1), a normalised value, so each result is within the parameter's
    // range.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}

bool Snapshot::operator== (const Snapshot& other) const
{
    // Slots are compared as their XML text.
    return values == other.values && linkAll == other.linkAll && usingB == other.usingB
        && dspVersion == other.dspVersion && slotA == other.slotA && slotB == other.slotB;
}

Snapshot takeSnapshot (KorvaloAudioProcessor& processor)
{
    // The brace order must match the field order of `Snapshot`.
    return { allPlainValues (processor), processor.linkAll.load(), processor.usingB.load(), processor.dspVersion.load(),
             processor.slotA.toXmlString(), processor.slotB.toXmlString() };
}
} // namespace statetest
