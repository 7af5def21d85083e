// Entry points and contracts of the fuzz targets (see FuzzContracts.h).
#include "fuzz/FuzzContracts.h"

#include "support/ScopedUserDataFolder.h"

#include "presets/PresetFormat.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "ui_kit/ui/SettingsFileGuard.h"
#include "ui_kit/ui/SharedSettingsFile.h"
#include "untrusted/NumberText.h"
#include "untrusted/XmlGate.h"
#include "updates/UpdateReply.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>


namespace fuzzcontracts
{
namespace
{
juce::String describe (const juce::String& context, const juce::String& id, const juce::String& problem, float value)
{
    return context + ": " + id + " " + problem + " (" + juce::String (value, 9) + ")";
}

// Every parameter finite, inside its range and on its grid, in the host's view and the engine's.
void checkParameters (KorvaloAudioProcessor& processor, const juce::String& context, const Failure& fail)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        const auto normalised = ranged->getValue();

        if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
            fail (describe (context, ranged->paramID, "has a normalised value outside 0..1", normalised).toStdString());

        const auto& range = ranged->getNormalisableRange();
        const auto raw = processor.parameters.getRawParameterValue (ranged->paramID)->load();

        if (! std::isfinite (raw) || raw < range.start || raw > range.end)
            fail (describe (context, ranged->paramID, "is outside its range", raw).toStdString());
        else if (range.snapToLegalValue (raw) != raw)
            fail (describe (context, ranged->paramID, "is off its grid", raw).toStdString());
    }
}

juce::MemoryBlock saveState (KorvaloAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

// A state with edits in both slots, so that a change anywhere shows in the saved blob.
void giveALivedState (KorvaloAudioProcessor& processor)
{
    const auto set = [&processor] (const char* id, float normalised)
    { processor.parameters.getParameter (id)->setValueNotifyingHost (normalised); };

    set ("band1_thresh", 0.3f);
    set ("xover3", 0.45f);
    processor.copyStateToOtherSlot();
    processor.setActiveSlot (true);
    set ("mix", 0.7f);
    set ("band6_solo", 1.0f);
    processor.setActiveSlot (false);
}

// The reading of the blob's header that the processor does: the XML text, or nothing when the gate
// (the judge of the text here) refuses it.
std::optional<std::string_view> stateTextOf (const std::uint8_t* data, std::size_t size)
{
    // The header is the four-byte tag, then a little-endian text length at bytes 4 to 7, then the
    // text. A blob of 8 bytes or fewer has no text and is refused.
    if (data == nullptr || size <= 8 || std::memcmp (data, "VC2!", 4) != 0)
        return std::nullopt;

    const auto length = (int) juce::ByteOrder::littleEndianInt (data + 4);

    // A length read as zero or negative, including one past INT_MAX that wraps on the cast, gives
    // no text.
    if (length <= 0)
        return std::nullopt;

    const auto* text = reinterpret_cast<const char*> (data + 8);
    // The text is cut at whichever comes first: the stated length, the blob's end or the first
    // null byte. With size 20 and length 100, only the 12 bytes after the header are looked at.
    const auto available = std::min (size - 8, (std::size_t) length);
    const auto textSize = (std::size_t) (std::find (text, text + available, '\0') - text);

    if (textSize == 0 || ! morlen::untrusted::isSafeXmlText (text, textSize))
        return std::nullopt;

    return std::string_view (text, textSize);
}

// The "PARAM" entries of the live parameter tree of a state text, as the reader sees them: with
// element names that match to the letter (XmlElement's own name lookups ignore case, the reader's
// tree types do not). No entries when the text does not parse, has no live tree, or has an older ID
// that could be rewritten to a current one.
struct LiveTree
{
    std::unique_ptr<juce::XmlElement> root;
    std::vector<const juce::XmlElement*> entries;
};

LiveTree liveTreeWithCurrentIds (std::string_view stateText)
{
    // The tree keeps the parsed root alive, since every pointer in entries points into it.
    LiveTree tree { juce::parseXML (juce::String::fromUTF8 (stateText.data(), (int) stateText.size())), {} };

    if (tree.root == nullptr)
        return tree;

    // getTagName is compared with == here, matching case as the reader does, unlike
    // getChildByName.
    const auto firstChildNamed = [] (const juce::XmlElement& parent, const char* name) -> const juce::XmlElement*
    {
        for (auto* child : parent.getChildIterator())
            if (child->getTagName() == name)
                return child;

        return nullptr;
    };

    // The live tree is either the root itself or the first PARAMETERS child of the state root; any
    // other root gives no entries.
    const auto* live = tree.root->getTagName() == "PARAMETERS" ? tree.root.get()
                       : tree.root->getTagName() == "ATRIUM5_KVO_STATE" ? firstChildNamed (*tree.root, "PARAMETERS") : nullptr;

    if (live == nullptr)
        return tree;

    std::vector<const juce::XmlElement*> entries;

    for (auto* entry : live->getChildIterator())
    {
        if (entry->getTagName() != "PARAM")
            continue;

        // One entry with an older prefix is enough to return the tree before its entries are set,
        // so that text yields no expected values at all.
        for (const auto* prefix : { "threshB", "ratioB", "attackB", "releaseB", "makeupB", "soloB", "muteB", "bandOn" })
            if (entry->getStringAttribute ("id").startsWith (prefix))
                return tree;

        entries.push_back (entry);
    }

    tree.entries = std::move (entries);
    return tree;
}

// The parameters that the live tree of a state text names only with a "value" holding no digit,
// which no reading can take for a number.
std::vector<juce::String> parametersNamedOnlyWithoutNumbers (std::string_view stateText, juce::AudioProcessor& processor)
{
    // A parameter is listed only if every entry naming it has a digitless value. With entries
    // "abc" and "x" it is listed; with "abc" and "1", or with one entry lacking a value, it is
    // not.
    const auto tree = liveTreeWithCurrentIds (stateText);
    std::vector<juce::String> ids;

    for (auto* parameter : processor.getParameters())
    {
        // The reference cast throws if a parameter carries no ID, which would end the fuzz input
        // there.
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID&> (*parameter).paramID;
        int named = 0, withoutNumber = 0;

        for (const auto* entry : tree.entries)
        {
            if (entry->getStringAttribute ("id") != id)
                continue;

            ++named;

            if (entry->hasAttribute ("value") && ! entry->getStringAttribute ("value").containsAnyOf ("0123456789"))
                ++withoutNumber;
        }

        if (named > 0 && named == withoutNumber)
            ids.push_back (id);
    }

    return ids;
}

// A "value" as a writer of numbers gives it, read by the C library instead of the program's reader.
bool isNumberText (const juce::String& text)
{
    // Only signs, digits, points and exponent letters are allowed, and at most 64 characters, so
    // words such as "nan" or "inf" are refused before strtod could accept them.
    if (text.isEmpty() || text.length() > 64 || ! text.containsOnly ("-+.eE0123456789"))
        return false;

    const auto utf8 = text.toStdString();
    char* end = nullptr;
    const auto value = std::strtod (utf8.c_str(), &end);

    // Read again, it must be the same number to JUCE's reader: "0e400" is 0 to one and infinity to the other.
    return end == utf8.c_str() + utf8.size() && std::isfinite (value) && (float) text.getDoubleValue() == (float) value;
}

// Every "value" in the live tree and the slots of a saved state, where it is not a number.
void checkSavedValues (const juce::MemoryBlock& blob, const Failure& fail)
{
    // The text starts after the 8-byte header and leaves out the blob's last byte.
    const auto root = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9));

    if (root == nullptr)
    {
        fail ("a saved state does not parse");
        return;
    }

    for (auto* tree : root->getChildIterator())
    {
        // Each child of the root is either a PARAMETERS tree itself, or a slot whose first child
        // element is taken as its parameters.
        auto* parameters = tree->hasTagName ("PARAMETERS") ? tree : tree->getFirstChildElement();

        if (parameters == nullptr)
            continue;

        for (auto* entry : parameters->getChildIterator())
            if (entry->hasAttribute ("value") && ! isNumberText (entry->getStringAttribute ("value")))
                fail (("a saved state holds the value '" + entry->getStringAttribute ("value").substring (0, 80) + "'").toStdString());
    }
}

// Where two saved blobs part, with some text around it.
std::string firstDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    const auto* x = static_cast<const char*> (a.getData());
    const auto* y = static_cast<const char*> (b.getData());
    std::size_t at = 0;

    // at ends at the first differing byte, or at the shorter blob's size when one is a prefix of
    // the other.
    while (at < a.getSize() && at < b.getSize() && x[at] == y[at])
        ++at;

    // The excerpt starts up to 60 bytes before the difference and runs 160 bytes, clipped to each
    // blob. With at = 100 both excerpts cover bytes 40 to 200.
    const auto from = at > 60 ? at - 60 : 0;
    const auto excerpt = [from] (const char* text, std::size_t size)
    { return std::string (text + std::min (from, size), text + std::min (from + 160, size)); };

    return "at byte " + std::to_string (at) + ":\n  " + excerpt (x, a.getSize()) + "\n  " + excerpt (y, b.getSize());
}

// What each parameter that the live tree of a state text names with a number (or with no "value",
// its default) must hold after the load: that number as the parameter takes it, read by the
// program's whole-text check and by no other reader.
std::vector<std::pair<juce::String, float>> parametersNamedWithNumbers (std::string_view stateText, KorvaloAudioProcessor& processor)
{
    const auto tree = liveTreeWithCurrentIds (stateText);
    std::vector<std::pair<juce::String, float>> expected;

    for (auto* parameter : processor.getParameters())
    {
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        std::optional<float> last;

        // Entries are read in order and each match overwrites last, so the final entry for an ID
        // decides. An entry whose value fails to parse leaves whatever an earlier entry set.
        for (const auto* entry : tree.entries)
        {
            if (entry->getStringAttribute ("id") != ranged.paramID)
                continue;

            if (! entry->hasAttribute ("value"))
                last = ranged.convertFrom0to1 (ranged.getDefaultValue());
            else if (const auto number = morlen::untrusted::parseStoredNumber (entry->getStringAttribute ("value")))
                last = ranged.convertFrom0to1 (ranged.convertTo0to1 ((float) *number));
        }

        if (last.has_value())
            expected.emplace_back (ranged.paramID, *last);
    }

    return expected;
}

// Values are compared as bit patterns, so a move between 0 and -0 counts as a change and a NaN
// matches an identical NaN.
std::vector<std::uint32_t> valueBits (juce::AudioProcessor& processor)
{
    std::vector<std::uint32_t> bits;

    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        std::uint32_t b;
        // memcpy copies the float's bytes into an integer of the same size without breaking
        // aliasing rules.
        std::memcpy (&b, &value, sizeof (b));
        bits.push_back (b);
    }

    return bits;
}

// Tells this process's scratch folders from those of fuzzing jobs running beside it.
juce::String processTag()
{
    // The tag is drawn once per process and then reused, so every scratch folder of one run shares
    // it.
    static const auto tag = juce::String::toHexString (juce::Random().nextInt64());
    return tag;
}

// A folder of this process below the temporary folder, emptied for every input.
juce::File scratchFolder (const char* purpose)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile (juce::String ("korvalo-fuzz-") + purpose + "-" + processTag());
    // Deleting first and then creating gives each input an empty folder, whatever an earlier input
    // left there.
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

} // namespace

void stateReader (const std::uint8_t* data, std::size_t size, const Failure& fail)
{
    KorvaloAudioProcessor processor;
    // Both slots are edited first, so that a load which wrongly resets or mixes them shows in the
    // saved blob.
    giveALivedState (processor);
    const auto before = saveState (processor);
    const auto valuesBefore = valueBits (processor);

    // The processor takes an int size, so a larger input is passed as INT_MAX bytes.
    processor.setStateInformation (data, (int) std::min (size, (std::size_t) INT_MAX));

    const auto stateText = stateTextOf (data, size);

    // When the gate refuses the header or text, the whole saved state must be byte for byte what
    // it was.
    if (! stateText.has_value() && saveState (processor) != before)
        fail ("a blob that the XML gate refuses changed the state");

    // A damaged value changes nothing: the parameter keeps the value it had.
    if (stateText.has_value())
    {
        const auto valuesAfter = valueBits (processor);

        // The index comes from the parameter itself, since valueBits lists the values in
        // getParameters order.
        for (const auto& id : parametersNamedOnlyWithoutNumbers (*stateText, processor))
            if (const auto index = (std::size_t) processor.parameters.getParameter (id)->getParameterIndex();
                valuesAfter[index] != valuesBefore[index])
                fail ((id + " changed on a value that is no number").toStdString());

        for (const auto& [id, value] : parametersNamedWithNumbers (*stateText, processor))
            if (const auto held = processor.parameters.getRawParameterValue (id)->load(); held != value)
                fail (describe ("after the load", id, "is not the number its entry holds, " + juce::String (value, 9) + ", but", held).toStdString());
    }

    checkParameters (processor, "after the load", fail);

    // The slot is switched and switched back, then copied, with every parameter checked after each
    // step, so a damaged value hidden in the inactive slot surfaces too.
    const auto startedOnB = processor.usingB.load();
    processor.setActiveSlot (! startedOnB);
    checkParameters (processor, "after switching slots", fail);
    processor.setActiveSlot (startedOnB);
    checkParameters (processor, "after switching back", fail);
    processor.copyStateToOtherSlot();
    checkParameters (processor, "after copying to the other slot", fail);

    // The state the processor writes must hold only number text and must load back into exactly
    // the same bytes.
    const auto saved = saveState (processor);
    checkSavedValues (saved, fail);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    if (const auto again = saveState (processor); again != saved)
        fail ("a state the processor saved does not load back as it was: " + firstDifference (saved, again));
}

void presetReader (const std::uint8_t* data, std::size_t size, const Failure& fail)
{
    using namespace morlen::presets;
    const std::string_view text (reinterpret_cast<const char*> (data), size);

    Preset preset;

    // An accepted preset must survive writing and reading again. Only the name and the counts of
    // params and extras are compared.
    if (parsePreset (text, "Kvo1", preset).wasOk())
    {
        std::string written;
        Preset again;

        if (! serializePreset (preset, written).wasOk())
            fail ("an accepted preset cannot be written back");
        else if (! parsePreset (written, "Kvo1", again).wasOk())
            fail ("a written preset cannot be read back");
        else if (again.name != preset.name || again.params.size() != preset.params.size()
                 || again.extras.size() != preset.extras.size())
            fail ("a preset read back differs from the one written");
    }

    const auto folder = scratchFolder ("presets");
    const auto file = folder.getChildFile ("Fuzz.mlpreset");
    // The raw input becomes the only file in the manager's preset folder, so the manager's own
    // loading path reads it.
    file.replaceWithData (data, size);

    KorvaloAudioProcessor processor;
    giveALivedState (processor);
    auto config = processor.buildPresetManagerConfig();
    config.presetFolders = { folder.getFullPathName().toStdString() };
    PresetManager manager (std::move (config));

    const auto before = valueBits (processor);
    const auto result = manager.loadPreset ({ "Fuzz", file.getFullPathName().toStdString() });

    // A refused preset must leave every parameter's bits as they were; an accepted one only needs
    // legal values.
    if (! result.wasOk() && valueBits (processor) != before)
        fail ("a refused preset changed a parameter");

    checkParameters (processor, "after the preset load", fail);
    folder.deleteRecursively();
}

void updateReply (const std::uint8_t* data, std::size_t size, const Failure& fail)
{
    using namespace morlen::updates;

    juce::MemoryInputStream input (data, size, false);
    // The flag is never set, so reading stops only at the stream's end or at the cap in
    // readCappedBody.
    const std::atomic<bool> cancelled { false };
    const auto body = readCappedBody (input, cancelled);
    const auto result = parseUpdateReply (body, "Kvo1", "2.1.12");

    // A reply too deeply nested or with an unreadable number must give no field at all.
    const auto refused = isNestedDeeperThan (body, maxReplyNesting) || hasUnreadableNumber (body);

    if (result.latest.length() > maxVersionLength)
        fail ("a version longer than any release's would be shown");

    // All three fields are checked the same way: empty when refused, free of '<', and already
    // trimmed.
    for (const auto* field : { &result.latest, &result.page, &result.download })
    {
        if (refused && field->isNotEmpty())
            fail ("a refused reply still gave a field");

        if (field->containsChar ('<'))
            fail ("a field that the settings file would parse as XML");

        if (*field != field->trim())
            fail ("a field with white space around it");
    }
}

void settingsFile (const std::uint8_t* data, std::size_t size, const Failure& fail)
{
    using atrium5::ui::detail::SharedSettingsFile;

    const auto home = scratchFolder ("settings");
    // The scoped folder redirects the user data folder to the scratch folder while this object
    // lives, so the settings file below is made there.
    const testsupport::ScopedUserDataFolder scopedHome (home.getFullPathName().toStdString());
    const auto file = SharedSettingsFile::makeStorageOptions().getDefaultFile();
    const auto setAside = atrium5::ui::detail::setAsideFileFor (file);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);

    morlen::untrusted::XmlLimits limits;
    limits.maxBytes = (std::size_t) atrium5::ui::detail::maxSettingsFileBytes;
    // The gate gets the settings file's own byte limit, so an oversized file also counts as one
    // that must be refused.
    const auto mustRefuse = ! morlen::untrusted::isSafeXmlText (reinterpret_cast<const char*> (data), size, limits);

    {
        const auto settings = SharedSettingsFile::get();

        // A set-aside file means the input was refused: it must hold the exact input bytes, and
        // both flags must read true.
        if (setAside.existsAsFile())
        {
            juce::MemoryBlock kept;

            if (! setAside.loadFileAsData (kept) || kept != juce::MemoryBlock (data, size))
                fail ("the set-aside file does not hold the refused bytes");

            if (! SharedSettingsFile::getBool (settings, "showTooltips") || ! SharedSettingsFile::getBool (settings, "checkForUpdates"))
                fail ("a refused file did not read as defaults");
        }
        else if (mustRefuse)
        {
            fail ("a file that the XML gate refuses was opened");
        }

        // From here on, the file was either accepted or set aside; either way it must take new
        // values.
        auto* user = settings->getUserSettings();

        if (user == nullptr)
        {
            fail ("no settings after opening the file");
            home.deleteRecursively();
            return;
        }

        // As the editors write: each change saved at once, a failure with its reason.
        for (const auto& [key, value] : { std::pair<const char*, juce::var> { "showTooltips", false },
                                          std::pair<const char*, juce::var> { "updates.Kvo1.latest", "9.9.9" } })
            if (const auto saved = settings->store (key, value); saved.failed())
                fail ("the settings could not be saved: " + saved.getErrorMessage().toStdString());
    }

    {
        // A second handle, taken after the first left scope at the brace, must read back both
        // values stored through the first.
        const auto settings = SharedSettingsFile::get();

        if (SharedSettingsFile::getBool (settings, "showTooltips")
            || settings->getUserSettings()->getValue ("updates.Kvo1.latest") != "9.9.9")
            fail ("a value written after opening the file did not read back");
    }

    home.deleteRecursively();
}

void parameterText (const std::uint8_t* data, std::size_t size, const Failure& fail)
{
    // The processor is made once and shared by every input of this target.
    static const auto processor = std::make_unique<KorvaloAudioProcessor>();

    // Byte 0 picks the parameter, byte 1 its starting value and the rest is the text, so fewer
    // than two bytes give nothing to test.
    if (size < 2)
        return;

    const auto& parameters = processor->getParameters();
    // The modulo wraps byte 0 onto the parameter list: with 40 parameters, byte 45 picks the
    // parameter at index 5.
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) (data[0] % (std::uint8_t) parameters.size())]);

    if (parameter == nullptr)
        return;

    const auto* textBytes = reinterpret_cast<const char*> (data + 2);
    // The text is capped at 4096 bytes.
    const auto textSize = (int) std::min (size - 2, (std::size_t) 4096);

    // Hosts hand over juce::Strings, which always hold valid text.
    if (! juce::CharPointer_UTF8::isValidString (textBytes, textSize) || std::memchr (textBytes, 0, (std::size_t) textSize) != nullptr)
        return;

    // The start is byte 1 over 255, so byte 51 gives 0.2 normalised.
    parameter->setValueNotifyingHost ((float) data[1] / 255.0f);
    const auto current = parameter->getValue();
    const auto text = juce::String::fromUTF8 (textBytes, textSize);
    const auto value = parameter->getValueForText (text);

    if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
        fail ((parameter->paramID + " read '" + text + "' as " + juce::String (value, 9)).toStdString());

    // A text with no digit can only be one of the parameter's words; anything else keeps the value.
    const auto trimmed = text.trim();
    // The words off and max, or any of the parameter's value strings matched ignoring case, count
    // as words.
    const auto isWord = trimmed.equalsIgnoreCase ("off") || trimmed.equalsIgnoreCase ("max")
                        || parameter->getAllValueStrings().contains (trimmed, true);
    const auto nonFinite = juce::StringArray { "nan", "-nan", "inf", "-inf", "+inf", "infinity", "1e39", "-1e39" }.contains (trimmed, true);

    // Boolean parameters are exempt. For the rest, a digitless text that is no word, or a
    // non-finite spelling, must read as the current value.
    if (! parameter->isBoolean() && ((! isWord && ! trimmed.containsAnyOf ("0123456789")) || nonFinite) && value != current)
        fail ((parameter->paramID + " changed on the text '" + text + "'").toStdString());

    // The value is clamped into 0..1, with a non-finite one set to 0, before the values are
    // checked.
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, std::isfinite (value) ? value : 0.0f));
    checkParameters (*processor, "after the text '" + text + "'", fail);
}

const std::vector<Target>& allTargets()
{
    // The table is built on the first call and pairs each target's name with its entry point.
    static const std::vector<Target> targets {
        { "state_reader", stateReader },
        { "preset_reader", presetReader },
        { "update_reply", updateReply },
        { "settings_file", settingsFile },
        { "parameter_text", parameterText },
    };

    return targets;
}
} // namespace fuzzcontracts
