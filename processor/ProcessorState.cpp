// The saved state blob (current and older formats) and the A/B compare slots.
#include "processor/PluginProcessor.h"

#include "processor/MessageThread.h"
#include "untrusted/NumberText.h"
#include "untrusted/XmlGate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace
{
const juce::Identifier dspVersionId { "dspVersion" };
const juce::Identifier stateType { "ATRIUM5_KVO_STATE" };
const juce::Identifier legacyStateType { "ATRIUM5_PLUGIN_STATE" };
const juce::Identifier parametersType { "PARAMETERS" };
const juce::Identifier legacyParamsType { "PARAMS" };
const juce::Identifier paramType { "PARAM" };
const juce::Identifier slotAType { "SLOT_A" };
const juce::Identifier slotBType { "SLOT_B" };
const juce::Identifier currentStateType { "currentState" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
const juce::Identifier linkAllProperty { "linkAll" };
const juce::Identifier usingBProperty { "usingB" };
const juce::Identifier legacyLinkAllProperty { "linkAllEnabled" };
const juce::Identifier legacyActiveStateProperty { "activeState" };

constexpr juce::uint32 xmlBlockMagic = 0x21324356; // "VC2!" read as a little-endian number

// A state is a few kilobytes. Earlier builds kept repeated entries of a damaged blob and saved them
// again, which made states of about 12 MB that still hold the user's settings; this leaves room for
// those and refuses, before anything is parsed, the blobs that would only cost memory and time.
constexpr int maxStateTextBytes = 16 * 1024 * 1024;

// The XML text of a state blob, or nothing. Hosts keep blobs inside shared project files, so the text
// passes the XML gate before the parser sees it, unlike with getXmlFromBinary.
std::unique_ptr<juce::XmlElement> readXmlBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != xmlBlockMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return {};

    const auto* text = bytes + 8;
    const auto available = juce::jmin (sizeInBytes - 8, length);

    if (available > maxStateTextBytes)
    {
        DBG ("State refused: " << available << " bytes of text, more than any state this program writes");
        return {};
    }

    const auto textSize = (int) (std::find (text, text + available, '\0') - text);

    if (textSize == 0 || ! morlen::untrusted::isSafeXmlText (text, (std::size_t) textSize))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, textSize));
}

// ValueTree::fromXml, except that text between elements is skipped instead of asserting, and in time
// that grows with the text alone: setting attributes one by one searches the properties each time.
// Of a repeated attribute the first counts, the one a lookup in ValueTree::fromXml's tree finds.
juce::ValueTree treeFromXml (const juce::XmlElement& xml)
{
    juce::ValueTree tree (xml.getTagName());

    juce::NamedValueSet attributes;
    attributes.setFromXmlAttributes (xml);

    // The XML gate lets few distinct names through, so each search here is short.
    for (const auto& attribute : attributes)
        if (! tree.hasProperty (attribute.name))
            tree.setProperty (attribute.name, attribute.value, nullptr);

    for (auto* child : xml.getChildIterator())
        if (! child->isTextElement())
            tree.appendChild (treeFromXml (*child), nullptr);

    return tree;
}

// Entries naming no parameter of this build are kept for the build that knows them, within bounds.
constexpr int maxForeignEntries = 128;
constexpr int maxForeignIdLength = 64;

// Whether a parameter may take a "value": a whole, finite number that fits the float a parameter
// holds ("1e39" does not), as the parameter state writes it, or a number this program put into the
// tree itself. juce::var would read any other text as 0 and move the parameter, or as NaN or infinity.
bool isUsableValue (const juce::var& value)
{
    if (value.isString())
        return morlen::untrusted::parseStoredNumber (value.toString()).has_value();

    if (! (value.isDouble() || value.isInt() || value.isInt64() || value.isBool()))
        return false;

    const auto number = (double) value;
    return std::isfinite (number) && std::abs (number) <= (double) std::numeric_limits<float>::max();
}

// A usable "value" as a parameter takes it. A text becomes the number the whole-text check read, at
// the float precision a parameter holds: JUCE's own reader, which the parameter state and every later
// load would otherwise use, reads "0e400" as infinity (overflowing on the way for "0e9999999999") and
// loses the digits of "0.00000000000000000005e20". As a number it is also saved again plainly, and a
// number the parameter state wrote comes back as the same one.
juce::var usableValue (const juce::var& value)
{
    if (! value.isString())
        return value;

    return (double) (float) *morlen::untrusted::parseStoredNumber (value.toString());
}

// A "PARAM" child whose "value" is there but unusable. It is passed over as if it were absent, so a
// damaged entry changes nothing: the parameter keeps its value, now or when its slot is loaded.
// A child with no "value" at all still returns its parameter to the default.
bool hasUnusableValue (const juce::ValueTree& param)
{
    const auto* value = param.getPropertyPointer (valueProperty);
    return value != nullptr && ! isUsableValue (*value);
}

// What a parameter tree may carry into the live state or a slot, which every later save writes
// again: one "PARAM" child per id, with the id and a usable value. Anything else (children and
// properties this program does not write, values no parameter can take) would be saved again for
// ever. Of several entries for one id the last usable one counts: the parameter state applies them
// in order, and an unusable one changes nothing.
juce::ValueTree keepParameterEntries (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state)
{
    std::unordered_map<juce::String, int> lastEntry;
    int numForeign = 0;

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);

        if (! child.hasType (paramType) || hasUnusableValue (child))
            continue;

        const auto id = child[idProperty].toString();

        if (const auto found = lastEntry.find (id); found != lastEntry.end())
        {
            found->second = i;
            continue;
        }

        if (state.getParameter (id) == nullptr)
        {
            if (id.isEmpty() || id.length() > maxForeignIdLength || numForeign >= maxForeignEntries)
                continue;

            ++numForeign;
        }

        lastEntry.emplace (id, i);
    }

    juce::ValueTree kept (tree.getType());

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);

        if (! child.hasType (paramType))
            continue;

        const auto id = child[idProperty].toString();

        if (const auto found = lastEntry.find (id); found == lastEntry.end() || found->second != i)
            continue;

        juce::ValueTree entry (paramType);
        entry.setProperty (idProperty, id, nullptr);

        if (const auto* value = child.getPropertyPointer (valueProperty))
            entry.setProperty (valueProperty, usableValue (*value), nullptr);

        kept.appendChild (entry, nullptr);
    }

    return kept;
}

// The parameter state's replaceState returns a parameter that no child names to its default, which is
// meant to keep its current value: such a parameter gets a child with that value before the tree is
// handed over. The tree holds only the "PARAM" entries keepParameterEntries kept: a child of another
// type naming a parameter would also be applied.
void fillWithCurrentValues (juce::ValueTree tree, juce::AudioProcessorValueTreeState& state)
{
    for (auto* parameter : state.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || tree.getChildWithProperty (idProperty, ranged->paramID).isValid())
            continue;

        juce::ValueTree child (paramType);
        child.setProperty (idProperty, ranged->paramID, nullptr);
        child.setProperty (valueProperty, state.getRawParameterValue (ranged->paramID)->load(), nullptr);
        tree.appendChild (child, nullptr);
    }
}

// The band number of an older ID's tail ("3" in "threshB3"), or 0 when the tail is not a band number.
int legacyBandNumber (const juce::String& tail)
{
    if (! tail.containsOnly ("123456"))
        return 0;

    const auto number = tail.getIntValue();
    return juce::isPositiveAndNotGreaterThan (number, numBands) ? number : 0;
}
} // namespace

void KorvaloAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (slotLock);

    juce::ValueTree root (stateType);
    root.setProperty (dspVersionId, dspVersion.load(), nullptr);
    root.setProperty (linkAllProperty, linkAll.load(), nullptr);
    root.setProperty (usingBProperty, usingB.load(), nullptr);
    root.appendChild (getParameterTreeForSave(), nullptr);

    for (const auto& [slotType, slot] : { std::make_pair (slotAType, &slotA), std::make_pair (slotBType, &slotB) })
    {
        juce::ValueTree slotNode (slotType);

        if (slot->isValid())
            slotNode.appendChild (slot->createCopy(), nullptr);

        root.appendChild (slotNode, nullptr);
    }

    if (auto xml = root.createXml())
        copyXmlToBinary (*xml, destData);
}

// The parameter state's copyState would write pending values into its tree, and so into the undo
// history, on the calling thread, and the history refuses them while an UNDO is under way: a save
// then held an older value than the parameter. The values are read where the audio reads them.
juce::ValueTree KorvaloAudioProcessor::getParameterTreeForSave() const
{
    const juce::ScopedLock lock (slotLock);

    juce::ValueTree tree (parametersType);

    for (const auto& entry : liveTreeEntries)
    {
        juce::ValueTree child (paramType);
        child.setProperty (idProperty, entry.id, nullptr);

        // Loaded values are numbers at a parameter's precision already (keepParameterEntries), so the
        // current value is what the parameter state's flush would write as well.
        if (entry.value != nullptr)
            child.setProperty (valueProperty, entry.value->load(), nullptr);
        else if (! entry.foreignValue.isVoid())
            child.setProperty (valueProperty, entry.foreignValue, nullptr);

        tree.appendChild (child, nullptr);
    }

    return tree;
}

void KorvaloAudioProcessor::rememberLiveTree (const juce::ValueTree& tree)
{
    const juce::ScopedLock lock (slotLock);

    liveTreeEntries.clear();
    liveTreeEntries.reserve ((size_t) tree.getNumChildren());

    for (const auto& child : tree)
    {
        if (! child.hasType (paramType))
            continue;

        const auto id = child[idProperty].toString();
        const auto* value = child.getPropertyPointer (valueProperty);
        liveTreeEntries.push_back ({ id, parameters.getRawParameterValue (id), value != nullptr ? *value : juce::var() });
    }
}

void KorvaloAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readXmlBlock (data, sizeInBytes);

    if (xml == nullptr)
        return;

    const auto root = treeFromXml (*xml);
    const juce::ScopedLock lock (slotLock);
    // The DSP version below is heard as well: the audio takes it with the values that follow.
    const LoadCount::Scope loading (loadsInProgress);

    if (root.hasType (stateType))
    {
        auto live = root.getChildWithName (parametersType);

        if (! live.isValid())
            return;

        migrateLegacyParamIds (live);
        dspVersion = juce::jlimit (1, 2, (int) root.getProperty (dspVersionId, 1));
        linkAll = (bool) root.getProperty (linkAllProperty, false);
        usingB = (bool) root.getProperty (usingBProperty, false);

        for (const auto& [slotType, slot] : { std::make_pair (slotAType, &slotA), std::make_pair (slotBType, &slotB) })
        {
            // Only a parameter tree may become a slot: anything else would make the live state unreadable
            // once that slot is switched to.
            auto stored = convertLegacyParamsTree (root.getChildWithName (slotType).getChild (0), parametersType);

            if (! stored.isValid())
                continue;

            migrateLegacyParamIds (stored);
            *slot = keepParameterEntries (stored, parameters);
        }

        // Nothing in a stored state says which presets its slots came from.
        loadParameterTree (live, true);
    }
    else if (root.hasType (parametersType))
    {
        auto live = root.createCopy();
        migrateLegacyParamIds (live);
        dspVersion = 1;
        loadParameterTree (live, true);
    }
    else if (root.hasType (legacyStateType))
    {
        auto live = convertLegacyParamsTree (root.getChildWithName (currentStateType).getChild (0), parametersType);

        if (! live.isValid())
            return;

        migrateLegacyParamIds (live);
        dspVersion = 1;
        loadParameterTree (live, true);

        linkAll = (bool) root.getProperty (legacyLinkAllProperty, false);
        usingB = root.getProperty (legacyActiveStateProperty, "A").toString() == "B";
    }
}

void KorvaloAudioProcessor::loadStateFromSlot (juce::ValueTree state)
{
    loadParameterTree (state, false);
}

void KorvaloAudioProcessor::loadParameterTree (const juce::ValueTree& state, bool forgetsSlotPresets)
{
    // Only a parameter tree can stand in for the live one; any other type would be saved and then refused.
    if (! state.hasType (parametersType))
        return;

    const auto onMessageThread = isMessageThread();
    const juce::ScopedLock lock (slotLock);

    // What a host thread left to this thread happened before this load.
    if (onMessageThread)
        takeHostChanges();

    const RestoringCount::Scope restoring (restoringState);
    // Lowered on the way out, after the reset request below: the audio takes the load whole.
    const LoadCount::Scope loading (loadsInProgress);

    auto copy = keepParameterEntries (state, parameters);
    fillWithCurrentValues (copy, parameters);
    rememberLiveTree (copy);

    if (onMessageThread)
    {
        // Takes the parameter-state lock and clears the undo history while holding it.
        parameters.replaceState (copy);

        if (forgetsSlotPresets)
            forgetSlotPresets();
    }
    else
    {
        applyValuesOf (copy);

        // A program still to be recorded would land in the history that this load clears.
        pendingHostChanges.program.reset();
        pendingHostChanges.loaded = true;
        pendingHostChanges.forgetsSlotPresets = pendingHostChanges.forgetsSlotPresets || forgetsSlotPresets;
        hostChangesUpdate.triggerAsyncUpdate();
    }

    requestEngineReset();
    snapshotBandThresholds();
}

// The parameter state's replaceState does the same on the message thread: every parameter that an
// entry names takes its value, or its default when the entry has none.
void KorvaloAudioProcessor::applyValuesOf (const juce::ValueTree& tree)
{
    for (const auto& child : tree)
    {
        auto* parameter = parameters.getParameter (child[idProperty].toString());

        if (parameter == nullptr)
            continue;

        const auto* stored = child.getPropertyPointer (valueProperty);
        const auto value = stored != nullptr ? (float) *stored : parameter->convertFrom0to1 (parameter->getDefaultValue());

        if (value != parameters.getRawParameterValue (parameter->paramID)->load())
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

void KorvaloAudioProcessor::copyStateToOtherSlot()
{
    const juce::ScopedLock lock (slotLock);
    takeHostChanges();

    auto live = getParameterTreeForSave();

    if (usingB)
        slotA = live;
    else
        slotB = live;

    slotPresets[usingB ? 0 : 1] = slotPresets[usingB ? 1 : 0];
    ++slotPresetChanges;
}

void KorvaloAudioProcessor::setActiveSlot (bool useSlotB)
{
    const juce::ScopedLock lock (slotLock);
    takeHostChanges();

    if (useSlotB == usingB)
        return;

    // The live state is the working copy of the active slot: keep its edits before leaving it.
    (usingB ? slotB : slotA) = getParameterTreeForSave();
    usingB = useSlotB;
    loadStateFromSlot (useSlotB ? slotB : slotA);
    ++slotPresetChanges;
}

void KorvaloAudioProcessor::migrateLegacyParamIds (juce::ValueTree tree)
{
    static const std::pair<const char*, const char*> legacyPrefixes[] = {
        { "threshB", "thresh" }, { "ratioB", "ratio" }, { "attackB", "attack" }, { "releaseB", "release" },
        { "makeupB", "makeup" }, { "soloB", "solo" }, { "muteB", "mute" }, { "bandOn", "on" }
    };

    for (auto child : tree)
    {
        if (! child.hasType (paramType))
            continue;

        const auto id = child[idProperty].toString();

        for (const auto& [prefix, suffix] : legacyPrefixes)
        {
            if (! id.startsWith (prefix))
                continue;

            if (const auto band = legacyBandNumber (id.substring ((int) std::strlen (prefix))); band > 0)
            {
                child.setProperty (idProperty, bandParamId (band - 1, suffix), nullptr);
                break;
            }
        }
    }
}

juce::ValueTree KorvaloAudioProcessor::convertLegacyParamsTree (juce::ValueTree legacy, const juce::Identifier& parameterTreeType)
{
    if (! legacy.isValid())
        return {};

    if (legacy.hasType (parameterTreeType))
        return legacy.createCopy();

    if (! legacy.hasType (legacyParamsType))
        return {};

    juce::ValueTree converted (parameterTreeType);
    converted.copyPropertiesFrom (legacy, nullptr);

    for (const auto& child : legacy)
        converted.appendChild (child.createCopy(), nullptr);

    return converted;
}
