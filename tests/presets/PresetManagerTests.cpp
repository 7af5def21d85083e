// The preset manager on a temporary APPDATA: save, list, load, rename and delete, the hooks around
// every load, and which parameters presets cover.
#include "presets/PresetManager.h"

#include "presets/PresetNames.h"
#include "presets/PresetTestSupport.h"
#include "processor/PluginProcessor.h"
#include "support/SilentProcessor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <thread>

using namespace morlen::presets;
using namespace presets_test;

// What the active slot was loaded from and the program, readable in a failure.
void PrintTo (const KorvaloAudioProcessor::LoadedFrom& loadedFrom, std::ostream* out)
{
    *out << "{ slot program " << loadedFrom.slotPreset.program << ", user preset \"" << loadedFrom.slotPreset.userPreset
         << "\", current program " << loadedFrom.program << " }";
}

namespace
{
// Copies the float's bytes into an integer, so comparisons are exact to the bit and tell apart
// values that compare equal as floats, such as 0 and -0. memcpy is the defined way to read a
// float's representation.
std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

// Gives the base-class view of a parameter, so getValue and setValue resolve to the
// normalised-value virtuals of juce::AudioProcessorParameter, whatever the derived type exposes.
juce::AudioProcessorParameter& asBase (juce::AudioProcessorParameter* parameter) { return *parameter; }

// A processor with the awkward parameters a preset must cope with.
class ProbeProcessor : public testsupport::SilentProcessor
{
public:
    // A parameter of the plain base type with no parameter ID. collectParameters leaves it out, as
    // the expected ID list further down shows.
    struct Anonymous : public juce::AudioProcessorParameter
    {
        float getValue() const override { return value; }
        void setValue (float newValue) override { value = newValue; }
        float getDefaultValue() const override { return 0.0f; }
        juce::String getName (int) const override { return "Anonymous"; }
        juce::String getLabel() const override { return {}; }
        float getValueForText (const juce::String&) const override { return 0.0f; }
        float value = 0.0f;
    };

    // Each parameter probes one rule. "good" is kept. "has space" has a space in its ID and is
    // left out. "excluded" is named in the config's exclusion list. "bypass" is the processor's
    // bypass parameter. The anonymous one has no ID. Stepped, skewed, choice and nudged are kept
    // and must come back exactly.
    ProbeProcessor()
    {
        // addParameter gives ownership to the processor. The raw pointers kept in the members only
        // let the tests reach each parameter.
        addParameter (good = new juce::AudioParameterFloat ({ "good", 1 }, "Good", 0.0f, 1.0f, 0.3f));
        addParameter (spaced = new juce::AudioParameterFloat ({ "has space", 1 }, "Spaced", 0.0f, 1.0f, 0.3f));
        addParameter (excluded = new juce::AudioParameterFloat ({ "excluded", 1 }, "Excluded", 0.0f, 1.0f, 0.3f));
        addParameter (bypass = new juce::AudioParameterBool ({ "bypass", 1 }, "Bypass", false));
        addParameter (anonymous = new Anonymous());
        addParameter (stepped = new juce::AudioParameterInt ({ "stepped", 1 }, "Stepped", -12, 12, 0));
        addParameter (skewed = new juce::AudioParameterFloat ({ "skewed", 1 }, "Skewed",
                                                              juce::NormalisableRange<float> (20.0f, 20000.0f, 0.1f, 0.25f), 1000.0f));
        addParameter (choice = new juce::AudioParameterChoice ({ "choice", 1 }, "Choice", juce::StringArray { "A", "B", "C" }, 1));
        addParameter (nudged = new juce::AudioParameterFloat ({ "nudged", 1 }, "Nudged", nudgedRange(), 0.0f));
    }

    // Ten steps whose normalised values sit a hair below the step, so feeding getValue back in
    // lands one step lower: only a neighbour a few float steps up returns the same value.
    static juce::NormalisableRange<float> nudgedRange()
    {
        // from0to1 floors, to0to1 subtracts 5e-8 and snap rounds to a whole step. For example,
        // plain 3 maps to about 0.29999996, and converting that back gives floor(2.9999996) = 2,
        // one step lower.
        return { 0.0f, 10.0f,
                 [] (float, float, float x) { return std::floor (x * 10.0f); },
                 [] (float, float, float plain) { return juce::jmax (0.0f, plain / 10.0f - 5.0e-8f); },
                 [] (float, float, float plain) { return juce::jlimit (0.0f, 10.0f, std::round (plain)); } };
    }

    // Names the bypass parameter to the host. Presets leave this parameter out.
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass; }

    const juce::String getName() const override { return "Probe"; }

    juce::AudioParameterFloat* good = nullptr;
    juce::AudioParameterFloat* spaced = nullptr;
    juce::AudioParameterFloat* excluded = nullptr;
    juce::AudioParameterBool* bypass = nullptr;
    Anonymous* anonymous = nullptr;
    juce::AudioParameterInt* stepped = nullptr;
    juce::AudioParameterFloat* skewed = nullptr;
    juce::AudioParameterChoice* choice = nullptr;
    juce::AudioParameterFloat* nudged = nullptr;
};

// Collects values in getParameters order, so two snapshots compare position by position.
std::vector<std::uint32_t> allValueBits (juce::AudioProcessor& processor)
{
    std::vector<std::uint32_t> bits;
    for (auto* parameter : processor.getParameters())
        bits.push_back (bitsOf (parameter->getValue()));
    return bits;
}

// Uses setValueNotifyingHost so that listeners see the reset as they would see a host change.
void setAllToDefaults (juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

// Sets a normalised 0–1 value by ID. In these tests, mix at 0.25 reads back as plain 0.5 and mix
// at 1.0 as plain 2.0.
void setNormalised (KorvaloAudioProcessor& processor, const juce::String& id, float value)
{
    processor.parameters.getParameter (id)->setValueNotifyingHost (value);
}

// Reads the plain value from the parameter state's atomic.
float plainValue (KorvaloAudioProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// A Korvalo processor and its preset manager on a fresh APPDATA, with every hook call recorded.
struct ManagerFixture : public ::testing::Test
{
    // Declaration order matters. APPDATA points at the temporary folder before the processor
    // exists, and before SetUp builds the manager, so presets land in "folder". Destruction runs
    // in reverse, so APPDATA is restored only after the manager and processor are gone.
    TempFolder appData;
    ScopedEnvironment environment { "APPDATA", appData.path.string() };
    // The per-user path derived from APPDATA for the product "Korvalo".
    fs::path folder = appData.path / "Morlen Audio" / "Presets" / "Korvalo";
    KorvaloAudioProcessor processor;
    std::vector<std::string> hookCalls;
    std::unique_ptr<PresetManager> manager;

    void SetUp() override
    {
        // Starts from the processor's own configuration, so the tests exercise its real hooks and
        // settings.
        auto config = processor.buildPresetManagerConfig();

        // Wrap the processor's own hooks so the test sees when they run and what they see.
        config.beforeLoad = [this, hook = std::move (config.beforeLoad)]
        {
            hookCalls.push_back ("before mix=" + juce::String (plainValue (processor, "mix"), 2).toStdString());
            hook();
        };
        config.afterLoad = [this, hook = std::move (config.afterLoad)]
        {
            hook();
            hookCalls.push_back ("after mix=" + juce::String (plainValue (processor, "mix"), 2).toStdString());
        };

        manager = std::make_unique<PresetManager> (std::move (config));
        // Set after construction, these callbacks log list changes and successful loads in the
        // same log as the hooks.
        manager->onPresetsChanged = [this] { hookCalls.push_back ("changed"); };
        manager->onPresetLoaded = [this] (const juce::String& name) { hookCalls.push_back ("loaded " + name.toStdString()); };
    }

    PresetEntry entryFor (const std::string& name)
    {
        // Looks up an entry by the name stored in the file, using a fresh scan. On a miss, the
        // failure is recorded but the test continues with an empty entry.
        for (auto& entry : manager->getLibrary().scan())
            if (entry.name == name)
                return entry;

        ADD_FAILURE() << "no preset called " << name;
        return {};
    }

    std::vector<std::string> listedNames()
    {
        // Names in scan order, so comparisons also check the sort.
        std::vector<std::string> names;
        for (auto& entry : manager->getLibrary().scan())
            names.push_back (entry.name);
        return names;
    }
};
} // namespace

TEST_F (ManagerFixture, SaveListLoadRenameDelete)
{
    setNormalised (processor, "mix", 0.25f);
    // Leading and trailing spaces are trimmed. The trimmed name becomes current and names the
    // file.
    ASSERT_EQ (manager->savePreset ("  Warm Bus ", false).code, ResultCode::ok);
    EXPECT_EQ (manager->currentPresetName, "Warm Bus");
    EXPECT_EQ (folderContents (folder), (std::vector<std::string> { "Warm Bus.mlpreset" }));
    // The file must start with exactly these header lines. "params 92" is the number of parameter
    // entries a Korvalo preset holds.
    EXPECT_EQ (readBytes (folder / "Warm Bus.mlpreset").rfind ("MORLEN-PRESET 1\nproduct Kvo1\nname Warm Bus\nparams 92\n", 0), 0u);

    ASSERT_EQ (manager->savePreset ("Other", false).code, ResultCode::ok);
    EXPECT_EQ (listedNames(), (std::vector<std::string> { "Other", "Warm Bus" }));
    // Each save reports one change of the list and no load.
    EXPECT_EQ (hookCalls, (std::vector<std::string> { "changed", "changed" }));

    // Loading restores the value and brackets the change with the hooks.
    hookCalls.clear();
    // Normalised 1.0 is plain 2.0, the value the "before" hook records.
    setNormalised (processor, "mix", 1.0f);
    ASSERT_EQ (manager->loadPreset (entryFor ("Warm Bus")).code, ResultCode::ok);
    EXPECT_FLOAT_EQ (plainValue (processor, "mix"), 0.5f);
    // The before hook sees the old value, the after hook sees the loaded one, and onPresetLoaded
    // fires last with the preset's name.
    EXPECT_EQ (hookCalls, (std::vector<std::string> { "before mix=2.00", "after mix=0.50", "loaded Warm Bus" }));
    EXPECT_EQ (manager->currentPresetName, "Warm Bus");

    // Renaming the current preset moves its file and its name.
    hookCalls.clear();
    // A rename reports only a change of the list, never a load.
    ASSERT_EQ (manager->renamePreset (entryFor ("Warm Bus"), "Bright").code, ResultCode::ok);
    EXPECT_EQ (folderContents (folder), (std::vector<std::string> { "Bright.mlpreset", "Other.mlpreset" }));
    EXPECT_EQ (manager->currentPresetName, "Bright");
    EXPECT_EQ (hookCalls, (std::vector<std::string> { "changed" }));

    // Renaming another preset leaves the current name alone; an existing name is refused.
    const auto clash = manager->renamePreset (entryFor ("Other"), "bright");
    EXPECT_EQ (clash.code, ResultCode::alreadyExists);
    EXPECT_EQ (clash.message, "A preset called \"Bright\" already exists.");
    ASSERT_EQ (manager->renamePreset (entryFor ("Other"), "Second").code, ResultCode::ok);
    EXPECT_EQ (manager->currentPresetName, "Bright");

    // A change of letter case alone rewrites the one file in place.
    ASSERT_EQ (manager->renamePreset (entryFor ("Bright"), "BRIGHT").code, ResultCode::ok);
    EXPECT_EQ (folderContents (folder), (std::vector<std::string> { "Bright.mlpreset", "Second.mlpreset" }));
    EXPECT_EQ (listedNames(), (std::vector<std::string> { "BRIGHT", "Second" }));
    EXPECT_EQ (manager->currentPresetName, "BRIGHT");

    // Loading the case-renamed preset still restores plain 0.5.
    setNormalised (processor, "mix", 1.0f);
    ASSERT_EQ (manager->loadPreset (entryFor ("BRIGHT")).code, ResultCode::ok);
    EXPECT_FLOAT_EQ (plainValue (processor, "mix"), 0.5f);

    // Deleting another preset keeps the current name; deleting the current one clears it.
    const auto second = entryFor ("Second");
    ASSERT_EQ (manager->deletePreset (second).code, ResultCode::ok);
    EXPECT_EQ (manager->currentPresetName, "BRIGHT");
    ASSERT_EQ (manager->deletePreset (entryFor ("BRIGHT")).code, ResultCode::ok);
    EXPECT_TRUE (manager->currentPresetName.isEmpty());
    EXPECT_TRUE (folderContents (folder).empty());

    // The entry saved earlier now names a missing file, which counts as not in the library.
    const auto again = manager->deletePreset (second);
    EXPECT_EQ (again.code, ResultCode::notInLibrary);
    EXPECT_EQ (again.message, "That is not one of this plugin's presets.");
}

TEST_F (ManagerFixture, ExistingNamesAskToReplaceWhateverTheirLetterCase)
{
    setNormalised (processor, "mix", 0.25f);
    ASSERT_EQ (manager->savePreset ("Bass", false).code, ResultCode::ok);

    setNormalised (processor, "mix", 0.75f);
    // Saving 0.75 under "bass" is refused. The current name stays "Bass".
    const auto refused = manager->savePreset ("bass", false);
    EXPECT_EQ (refused.code, ResultCode::alreadyExists);
    EXPECT_EQ (refused.message, "A preset called \"Bass\" already exists.");
    EXPECT_EQ (manager->currentPresetName, "Bass");

    // Replacing keeps one file, which now holds the new name and values.
    ASSERT_EQ (manager->savePreset ("bass", true).code, ResultCode::ok);
    EXPECT_EQ (folderContents (folder), (std::vector<std::string> { "Bass.mlpreset" }));
    EXPECT_EQ (listedNames(), (std::vector<std::string> { "bass" }));

    setNormalised (processor, "mix", 0.0f);
    ASSERT_EQ (manager->loadPreset (entryFor ("bass")).code, ResultCode::ok);
    // The normalised 0.75 saved by the replacement reads back as plain 1.5.
    EXPECT_FLOAT_EQ (plainValue (processor, "mix"), 1.5f);
}

TEST_F (ManagerFixture, LetterCaseBeyondAsciiIsOneNameAsOnTheFileSystem)
{
    struct Case
    {
        const char* saved;
        const char* renamed;
    };

    const Case cases[] {
        { "Apfel", "apfel" },
        { "\xc3\x84pfel", "\xc3\xa4pfel" },                   // Äpfel, äpfel
        { "\xc3\x89lan", "\xc3\xa9lan" },                     // Élan, élan
        { "\xd0\x9b\xd0\xb5\xd1\x82\xd0\xbe", "\xd0\xbb\xd0\xb5\xd1\x82\xd0\xbe" }, // Лето, лето
        { "\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1", "\xcf\x89\xce\xbc\xce\xad\xce\xb3\xce\xb1" }, // Ωμέγα, ωμέγα
    };

    // Each round ends by deleting its preset, so every case starts from an empty folder.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.saved);
        ASSERT_EQ (manager->savePreset (juce::String::fromUTF8 (c.saved), false).code, ResultCode::ok);
        const auto fileName = std::string (c.saved) + ".mlpreset";

        // The other case of the name is the same preset: saving it asks to replace.
        const auto refused = manager->savePreset (juce::String::fromUTF8 (c.renamed), false);
        EXPECT_EQ (refused.code, ResultCode::alreadyExists);
        // The refusal names the preset as it was saved, not as it was typed.
        EXPECT_EQ (refused.message, "A preset called \"" + std::string (c.saved) + "\" already exists.");

        // Renaming to it rewrites the one file in place.
        const auto renamed = manager->renamePreset (entryFor (c.saved), juce::String::fromUTF8 (c.renamed));
        EXPECT_EQ (renamed.code, ResultCode::ok) << renamed.message;
        EXPECT_EQ (folderContents (folder), (std::vector<std::string> { fileName }));
        EXPECT_EQ (listedNames(), (std::vector<std::string> { c.renamed }));
        EXPECT_EQ (manager->currentPresetName.toStdString(), c.renamed);

        ASSERT_EQ (manager->deletePreset (entryFor (c.renamed)).code, ResultCode::ok);
    }

    // Letters that differ beyond their case stay two presets.
    ASSERT_EQ (manager->savePreset (juce::String::fromUTF8 ("\xc3\x84pfel"), false).code, ResultCode::ok);
    EXPECT_EQ (manager->savePreset ("Apfel", false).code, ResultCode::ok);
    EXPECT_EQ (listedNames().size(), 2u);
}

TEST_F (ManagerFixture, EveryParameterLoadsBackBitForBit)
{
    // A fixed seed makes the five rounds use the same values on every run.
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (int round = 0; round < 5; ++round)
    {
        // Every host parameter gets a random normalised value.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (unit (random));

        const auto saved = allValueBits (processor);
        // replace is true, so rounds after the first overwrite the same file.
        ASSERT_EQ (manager->savePreset ("Random", true).code, ResultCode::ok);

        // Defaults first, so the load itself must set every value.
        setAllToDefaults (processor);
        ASSERT_EQ (manager->loadPreset (entryFor ("Random")).code, ResultCode::ok);
        EXPECT_EQ (allValueBits (processor), saved) << "round " << round;
    }
}

TEST_F (ManagerFixture, MissingUnknownAndOutOfRangeValues)
{
    // Moves two parameters off their defaults. The preset written below leaves both of them out.
    setNormalised (processor, "outputTrim", 0.9f);
    setNormalised (processor, "band2_ratio", 0.9f);

    Preset preset;
    preset.productCode = "Kvo1";
    preset.name = "Hand Made";
    // mix at 2.0 and lookaheadMs at -1.0 lie outside the range. noSuchParameter belongs to no
    // parameter and is ignored.
    preset.params = { { "mix", 2.0f }, { "lookaheadMs", -1.0f }, { "noSuchParameter", 0.5f } };
    std::string text;
    // Goes through serializePreset, so the file is well formed and only its values are unusual.
    ASSERT_EQ (serializePreset (preset, text).code, ResultCode::ok);
    writeBytes (folder / "Hand Made.mlpreset", text);

    ASSERT_EQ (manager->loadPreset (entryFor ("Hand Made")).code, ResultCode::ok);

    auto* parameters = &processor.parameters;
    // Out-of-range values end at the nearest end of the normalised range, here 1 and 0.
    EXPECT_EQ (parameters->getParameter ("mix")->getValue(), 1.0f);
    EXPECT_EQ (parameters->getParameter ("lookaheadMs")->getValue(), 0.0f);

    // Parameters absent from the file go back to their defaults, whether or not they were moved
    // beforehand.
    for (const auto* id : { "outputTrim", "band2_ratio", "xover3", "band6_thresh" })
        EXPECT_EQ (parameters->getParameter (id)->getValue(), parameters->getParameter (id)->getDefaultValue()) << id;
}

TEST_F (ManagerFixture, LoadingWithLinkAllOnCopiesNothingBetweenBands)
{
    processor.setLinkAll (true);

    const float thresholds[numBands] = { -30.0f, -12.0f, -45.0f, -6.0f, -20.0f, -60.0f };
    setAllToDefaults (processor);
    // Link is off while each band gets its own threshold, so the bands can hold different values.
    processor.setLinkAll (false);

    for (int band = 0; band < numBands; ++band)
        processor.setParameterPlainValue (bandParamId (band, "thresh"), thresholds[band]);

    // Only band 2 gets a ratio of 8.
    processor.setParameterPlainValue (bandParamId (2, "ratio"), 8.0f);
    processor.setLinkAll (true);
    // Link is switched back on before saving, so the preset is saved and loaded with link-all
    // active.
    ASSERT_EQ (manager->savePreset ("Spread", false).code, ResultCode::ok);

    setAllToDefaults (processor);
    processor.setLinkAll (true);
    // Cleared here, so the check at the end shows that the load itself asks the engine to reset.
    processor.engine.resetRequested = false;

    ASSERT_EQ (manager->loadPreset (entryFor ("Spread")).code, ResultCode::ok);

    for (int band = 0; band < numBands; ++band)
    {
        // Each band keeps its saved threshold, and lastBandThresholds agrees band by band.
        EXPECT_FLOAT_EQ (plainValue (processor, bandParamId (band, "thresh")), thresholds[band]) << band;
        EXPECT_FLOAT_EQ (processor.lastBandThresholds[band], thresholds[band]) << band;
        // The other bands keep the ratio of 4 they had when saved.
        EXPECT_FLOAT_EQ (plainValue (processor, bandParamId (band, "ratio")), band == 2 ? 8.0f : 4.0f) << band;
    }

    // After the load, link-all is still on, the restoring flag is cleared again and an engine
    // reset has been requested.
    EXPECT_TRUE (processor.linkAll);
    EXPECT_FALSE (processor.restoringState);
    EXPECT_TRUE (processor.engine.resetRequested);
}

// A factory program or a user preset is one undo step of its own between the user's edits around it.
// UNDO, as the editor's button does it: what is still pending first goes into the step before.
TEST_F (ManagerFixture, ProgramsAndUserPresetsAreUndoStepsOfTheirOwn)
{
    using LoadedFrom = KorvaloAudioProcessor::LoadedFrom;
    auto& history = processor.undoManager;

    // A preset that differs from every program below in many values.
    processor.setCurrentProgram (3);
    setNormalised (processor, "mix", 0.3f);
    setNormalised (processor, "harmOs", 1.0f);
    ASSERT_TRUE (manager->savePreset ("Warm", false).wasOk());

    // Returns an action that switches to a factory program, so each case can name its start and
    // its load the same way.
    const auto program = [this] (int index) { return [this, index] { processor.setCurrentProgram (index); }; };
    const auto userPreset = [this] { ASSERT_EQ (manager->loadPreset (entryFor ("Warm")).code, ResultCode::ok); };

    // A value typed into a value box: its own transaction and one gesture, not yet in the history.
    const auto typeValue = [this] (const juce::String& id, float plain)
    {
        auto& parameter = *processor.parameters.getParameter (id);
        // Opens a fresh transaction, so the typed value becomes an undo step of its own once
        // recorded.
        processor.undoManager.beginNewTransaction();
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
        parameter.endChangeGesture();
    };
    const auto step = [this] (bool forward)
    {
        // Pending changes are recorded before undo or redo, so they join the step before and are
        // not lost. Returns whether a step was taken.
        processor.recordPendingChanges();
        return forward ? processor.undoManager.redo() : processor.undoManager.undo();
    };

    struct Case
    {
        const char* what;
        std::function<void()> start, load;
        LoadedFrom loadedFrom;
    };

    // loadedFrom reads { { slot program, user preset }, current program }. A user preset gives
    // slot program -1 with its name, while the current program stays at 0. A program gives its
    // index in both places. Reloading program 5 over an edited program 5 is still a step of its
    // own.
    const Case cases[] = {
        { "Default, then Pumpy Multi", program (0), program (5), { { 5, {} }, 5 } },
        { "Default, then a user preset", program (0), userPreset, { { -1, "Warm" }, 0 } },
        { "a user preset, then Vocal De-Ess", userPreset, program (1), { { 1, {} }, 1 } },
        { "Pumpy Multi, then Pumpy Multi again", program (5), program (5), { { 5, {} }, 5 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.start();
        // Clearing the history after the start leaves the three steps undone below as the only
        // ones.
        history.clearUndoHistory();
        const auto started = allValueBits (processor);
        const auto startedFrom = processor.getLoadedFrom();

        typeValue ("band1_thresh", -30.0f);
        const auto edited = allValueBits (processor);
        c.load();
        const auto loaded = allValueBits (processor);
        // The load must change the values, or undoing it could not be told apart from doing
        // nothing.
        ASSERT_NE (loaded, edited);
        ASSERT_EQ (processor.getLoadedFrom(), c.loadedFrom);

        // Host automation after the load, which the parameter state writes into the history too.
        std::thread ([this] { setNormalised (processor, "outputTrim", 0.8f); }).join();
        const auto automated = allValueBits (processor);
        ASSERT_TRUE (step (false));
        EXPECT_EQ (allValueBits (processor), loaded) << "what came after the load is no part of it";

        ASSERT_TRUE (step (false));
        EXPECT_EQ (allValueBits (processor), edited) << "the load alone is undone";
        EXPECT_EQ (processor.getLoadedFrom(), startedFrom) << "and the box names what it named before";

        ASSERT_TRUE (step (false));
        EXPECT_EQ (allValueBits (processor), started) << "then the edit before it";
        // Three undos empty the history, because the start happened before it was cleared.
        EXPECT_FALSE (history.canUndo());

        // Redo replays the same three steps forward, and the loaded-from record follows each one.
        ASSERT_TRUE (step (true));
        EXPECT_EQ (allValueBits (processor), edited);
        EXPECT_EQ (processor.getLoadedFrom(), startedFrom);
        ASSERT_TRUE (step (true));
        EXPECT_EQ (allValueBits (processor), loaded) << "REDO reapplies the load exactly";
        EXPECT_EQ (processor.getLoadedFrom(), c.loadedFrom);
        ASSERT_TRUE (step (true));
        EXPECT_EQ (allValueBits (processor), automated);
        EXPECT_FALSE (history.canRedo());
    }
}

TEST_F (ManagerFixture, FailedLoadsChangeNothingAndLeaveTheHooksBalanced)
{
    // An empty file already holds the name. Saving with replace overwrites it with a real preset.
    writeBytes (folder / "Good.mlpreset", "");
    ASSERT_EQ (manager->savePreset ("Good", true).code, ResultCode::ok);
    const auto good = entryFor ("Good");

    auto damaged = readBytes (good.path);
    // Flips a bit 30 bytes from the end, ahead of the trailing checksum line. The header still
    // reads, but the load fails as damaged.
    damaged[damaged.size() - 30] ^= 1;
    writeBytes (folder / "Damaged.mlpreset", damaged);

    Preset foreign;
    foreign.productCode = "Zzz9";
    foreign.name = "Foreign";
    std::string text;
    ASSERT_EQ (serializePreset (foreign, text).code, ResultCode::ok);
    writeBytes (folder / "Foreign.mlpreset", text);
    // One byte over 1048576, which makes the file too large.
    writeBytes (folder / "Huge.mlpreset", std::string (1048577, 'a'));
    // Valid preset content outside the folder and in a subfolder, so only the location can cause
    // the refusal.
    writeBytes (appData.path / "Outside.mlpreset", readBytes (good.path));
    fs::create_directories (folder / "sub");
    writeBytes (folder / "sub" / "Deep.mlpreset", readBytes (good.path));

    struct Case
    {
        std::string path;
        ResultCode code;
        std::string message;
    };

    const std::vector<Case> cases {
        { (folder / "Damaged.mlpreset").string(), ResultCode::damaged, "The preset file is damaged." },
        { (folder / "Foreign.mlpreset").string(), ResultCode::wrongPlugin, "This preset belongs to a different plugin." },
        { (folder / "Huge.mlpreset").string(), ResultCode::tooLarge, "That file is too large to be a preset." },
        { (folder / "Gone.mlpreset").string(), ResultCode::notInLibrary, "That is not one of this plugin's presets." },
        { (appData.path / "Outside.mlpreset").string(), ResultCode::notInLibrary, "That is not one of this plugin's presets." },
        { (folder / "sub" / "Deep.mlpreset").string(), ResultCode::notInLibrary, "That is not one of this plugin's presets." },
        { (folder / ".." / "Korvalo" / "Good.mlpreset").string(), ResultCode::notInLibrary, "That is not one of this plugin's presets." },
    };

    // Sets every parameter to 0.5, a state that any applied change would alter.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (0.5f);

    const auto before = allValueBits (processor);
    hookCalls.clear();

    for (const auto& c : cases)
    {
        // The entry's name says "Good", but its path decides what is loaded or refused.
        const auto result = manager->loadPreset ({ "Good", c.path });
        EXPECT_EQ (result.code, c.code) << c.path;
        EXPECT_EQ (result.message, c.message) << c.path;
    }

    // No hook ran, so every refusal happens before the before-load hook and nothing is left
    // half-applied.
    EXPECT_TRUE (hookCalls.empty());
    EXPECT_EQ (allValueBits (processor), before);
    EXPECT_FALSE (processor.restoringState);
    // The current name is still "Good" from the save.
    EXPECT_EQ (manager->currentPresetName, "Good");

    // From another thread nothing is applied either.
    Result fromWorker;
    // A load from a worker thread is refused with its own code. It applies nothing and runs no
    // hooks.
    std::thread worker ([&] { fromWorker = manager->loadPreset (good); });
    worker.join();
    EXPECT_EQ (fromWorker.code, ResultCode::notOnMessageThread);
    EXPECT_EQ (fromWorker.message, "Presets must be loaded from the plugin window.");
    EXPECT_TRUE (hookCalls.empty());
    EXPECT_EQ (allValueBits (processor), before);
}

TEST_F (ManagerFixture, SaveFailures)
{
    // "..." has no letter or number.
    const auto invalid = manager->savePreset ("...", false);
    EXPECT_EQ (invalid.code, ResultCode::invalidName);
    EXPECT_EQ (invalid.message, "Please use letters or numbers in the name.");

    // A control byte gets its own message.
    const auto control = manager->savePreset ("a\x01", false);
    EXPECT_EQ (control.message, "Preset names cannot contain control characters.");

    // The preset folder cannot be created: a file is in its way.
    writeBytes (folder, "blocking file");
    const auto blocked = manager->savePreset ("Blocked", false);
    EXPECT_EQ (blocked.code, ResultCode::writeFailed);
    EXPECT_EQ (blocked.message, "Could not write the preset. Check the presets folder and free space.");
    EXPECT_EQ (readBytes (folder), "blocking file");
    EXPECT_TRUE (manager->currentPresetName.isEmpty());

    // With configured folders, the first that takes the file wins.
    TempFolder other;
    // The blocked folder is tried first. The save lands in "second", and "third" is never created.
    manager->config.presetFolders = { folder.string(), (other.path / "second").string(), (other.path / "third").string() };
    ASSERT_EQ (manager->savePreset ("Fallback", false).code, ResultCode::ok);
    EXPECT_EQ (folderContents (other.path), (std::vector<std::string> { "second" }));
    EXPECT_EQ (folderContents (other.path / "second"), (std::vector<std::string> { "Fallback.mlpreset" }));

    // No folder at all: a product name that cannot be a folder's, or (away from Windows, where the
    // shell always has a folder) no per-user folder in the environment.
    manager->config.presetFolders.clear();
    // An empty folder list falls back to the default folder, which a product name with a colon
    // cannot name.
    manager->config.productName = "Kor:valo";
    const auto nowhere = manager->savePreset ("Nowhere", false);
    EXPECT_EQ (nowhere.code, ResultCode::noPresetFolder);
    EXPECT_EQ (nowhere.message, "Could not find a place to keep presets.");

#if ! defined (_WIN32)
    // With all three variables removed, no per-user folder can be derived.
    ScopedEnvironment noAppData ("APPDATA", std::nullopt);
    ScopedEnvironment noXdg ("XDG_DATA_HOME", std::nullopt);
    ScopedEnvironment noHome ("HOME", std::nullopt);
    manager->config.productName = "Korvalo";
    EXPECT_EQ (manager->savePreset ("Nowhere", false).code, ResultCode::noPresetFolder);
#endif
}

TEST_F (ManagerFixture, FailedDeleteAndRenameAreReportedAndLoseNoFile)
{
    ASSERT_EQ (manager->savePreset ("Keep", false).code, ResultCode::ok);
    const auto entry = entryFor ("Keep");
    const auto original = readBytes (folder / "Keep.mlpreset");
    hookCalls.clear();

    const auto expectNothingChanged = [&]
    {
        EXPECT_EQ (folderContents (folder), (std::vector<std::string> { "Keep.mlpreset" })) << "no file lost or left behind";
        EXPECT_EQ (readBytes (folder / "Keep.mlpreset"), original);
        EXPECT_EQ (manager->currentPresetName, "Keep");
        EXPECT_TRUE (hookCalls.empty());
    };

    // system() supplies the real calls, and single members are replaced below to break one step.
    // The manager keeps a pointer to calls, which lives until the end of the test.
    auto calls = FileSystemCalls::system();
    manager->fileSystem = &calls;

    // A removal that the system refuses is named as a refused write is; other failures are not.
    const struct
    {
        const char* what;
        int error;
        const char* message;
    } deleteFailures[] = {
#if defined (_WIN32)
        { "access denied", ERROR_ACCESS_DENIED, "Could not delete the preset: access to the preset file or its folder was denied." },
        { "held open by another program", ERROR_SHARING_VIOLATION, "Could not delete the preset." },
#else
        { "folder refuses changes", EACCES, "Could not delete the preset: access to the preset file or its folder was denied." },
        { "folder not the user's to change", EPERM, "Could not delete the preset: access to the preset file or its folder was denied." },
        { "read-only file system", EROFS, "Could not delete the preset: access to the preset file or its folder was denied." },
        { "disk error", EIO, "Could not delete the preset." },
#endif
    };

    for (const auto& failure : deleteFailures)
    {
        SCOPED_TRACE (std::string ("deleting, ") + failure.what);
#if defined (_WIN32)
        // The comma operator sets the error code and returns false, as a failing system call
        // would.
        calls.removeFile = [error = failure.error] (const wchar_t*) { return SetLastError ((DWORD) error), false; };
#else
        // Sets errno and returns -1, the POSIX failure convention.
        calls.removeFile = [error = failure.error] (const char*) { errno = error; return -1; };
#endif
        const auto deleted = manager->deletePreset (entry);
        EXPECT_EQ (deleted.code, ResultCode::writeFailed);
        EXPECT_EQ (deleted.message, failure.message);
        expectNothingChanged();
    }

    // Each step of the whole-file write failing in turn, for a new name and for a change of case.
    // A refusal of access is named; other failures keep the general message.
    struct Failure
    {
        const char* what;
        std::function<void (FileSystemCalls&)> breakCall;
        const char* message;
    };

    // The general message and the denied-access message expected from a failed rename.
    const char* const general = "Could not rename the preset.";
    const char* const denied = "Could not rename the preset: access to the preset file or its folder was denied.";

#if defined (_WIN32)
    // On Windows the steps are: create the temporary file, write, flush, move into place. A
    // sharing violation on the move is retried, with sleeping stubbed out to keep the test quick.
    // An access refusal, with openForDeletion refused as well, must fail at once without sleeping.
    const Failure failures[] = {
        { "no temporary file", [] (FileSystemCalls& c) { c.createNewFile = [] (const wchar_t*) { return SetLastError (ERROR_PATH_NOT_FOUND), FileSystemCalls::invalidHandle(); }; }, general },
        { "folder refuses new files", [] (FileSystemCalls& c) { c.createNewFile = [] (const wchar_t*) { return SetLastError (ERROR_ACCESS_DENIED), FileSystemCalls::invalidHandle(); }; }, denied },
        { "disk full", [] (FileSystemCalls& c) { c.writeFile = [] (FileSystemCalls::Handle, const void*, unsigned long, unsigned long&) { return SetLastError (ERROR_DISK_FULL), false; }; }, general },
        { "flush fails", [] (FileSystemCalls& c) { c.flushFile = [] (FileSystemCalls::Handle) { return SetLastError (ERROR_IO_DEVICE), false; }; }, general },
        { "move into place held up", [] (FileSystemCalls& c)
          {
              c.moveFile = [] (const wchar_t*, const wchar_t*, unsigned long) { return SetLastError (ERROR_SHARING_VIOLATION), false; };
              c.sleepFor = [] (int) {};
          }, general },
        { "move into place refused", [] (FileSystemCalls& c)
          {
              c.moveFile = [] (const wchar_t*, const wchar_t*, unsigned long) { return SetLastError (ERROR_ACCESS_DENIED), false; };
              c.openForDeletion = [] (const wchar_t*) { return SetLastError (ERROR_ACCESS_DENIED), false; };
              c.sleepFor = [] (int) { ADD_FAILURE() << "waited for a refusal"; };
          }, denied },
    };
#else
    // On POSIX, EACCES on open is reported as denied access, while ENOSPC, EIO and EXDEV keep the
    // general message. EPERM on the rename counts as denied and must not wait.
    const Failure failures[] = {
        { "folder refuses new files", [] (FileSystemCalls& c) { c.openFile = [] (const char*, int, int) { errno = EACCES; return -1; }; }, denied },
        { "disk full", [] (FileSystemCalls& c) { c.writeFile = [] (int, const void*, std::size_t) -> long { errno = ENOSPC; return -1; }; }, general },
        { "flush fails", [] (FileSystemCalls& c) { c.syncFile = [] (int) { errno = EIO; return -1; }; }, general },
        { "rename into place fails", [] (FileSystemCalls& c) { c.renameFile = [] (const char*, const char*) { errno = EXDEV; return -1; }; }, general },
        { "rename into place refused", [] (FileSystemCalls& c)
          {
              c.renameFile = [] (const char*, const char*) { errno = EPERM; return -1; };
              c.sleepFor = [] (int) { ADD_FAILURE() << "waited for a refusal"; };
          }, denied },
    };
#endif

    for (const auto& failure : failures)
    {
        // "Moved" needs a new file and "KEEP" rewrites the same one. Both go through the same
        // write steps, so each failure is checked for both.
        for (const auto* newName : { "Moved", "KEEP" })
        {
            SCOPED_TRACE (std::string (failure.what) + ", renaming to " + newName);
            // Going back to the real calls each time keeps exactly one step broken per case.
            calls = FileSystemCalls::system();
            failure.breakCall (calls);

            const auto renamed = manager->renamePreset (entry, newName);
            EXPECT_EQ (renamed.code, ResultCode::writeFailed);
            EXPECT_EQ (renamed.message, failure.message);
            expectNothingChanged();
        }
    }

    // Saving over a preset whose folder refuses changes says so too.
    calls = FileSystemCalls::system();
#if defined (_WIN32)
    // Replacing an existing preset when the new file cannot be created gives the denied-access
    // message worded for writing.
    calls.createNewFile = [] (const wchar_t*) { return SetLastError (ERROR_ACCESS_DENIED), FileSystemCalls::invalidHandle(); };
#else
    calls.openFile = [] (const char*, int, int) { errno = EROFS; return -1; };
#endif
    const auto saved = manager->savePreset ("Keep", true);
    EXPECT_EQ (saved.code, ResultCode::writeFailed);
    EXPECT_EQ (saved.message, "Could not write the preset: access to the preset file or its folder was denied.");
    expectNothingChanged();
}

// A read-only preset is left exactly as it is by every operation, on a system that would let each
// of them through (a folder that the user may change, an administrator) too.
TEST_F (ManagerFixture, ReadOnlyPresetIsNotReplacedRenamedOrDeletedAndTheMessageSaysWhy)
{
    ASSERT_EQ (manager->savePreset ("Keep", false).code, ResultCode::ok);
    const auto file = folder / "Keep.mlpreset";
    const auto original = readBytes (file);

    auto calls = FileSystemCalls::system();
#if defined (_WIN32)
    refuseReadOnlyTargetsAsWindowsDoes (calls);
#endif
    std::vector<int> sleeps;
    // Records every wait. None may happen, because waiting does not change a read-only file.
    calls.sleepFor = [&] (int ms) { sleeps.push_back (ms); };
    manager->fileSystem = &calls;
    // A new mix value, so a replacing save that went through would change the file's bytes.
    setNormalised (processor, "mix", 0.75f);

#if defined (_WIN32)
    const fs::perms modes[] = { fs::perms::none }; // the read-only mark is one attribute here
#else
    // Each mode lacks the owner's write bit and gives group and others different read bits.
    const fs::perms modes[] = { fs::perms (0444), fs::perms (0400), fs::perms (0440) };
#endif

    for (const auto mode : modes)
    {
        SCOPED_TRACE ("mode " + std::to_string ((int) mode));
#if defined (_WIN32)
        ASSERT_TRUE (SetFileAttributesW (file.c_str(), FILE_ATTRIBUTE_READONLY));
#else
        fs::permissions (file, mode);
#endif
        hookCalls.clear();

        // Replacing is refused with a message that names the read-only file.
        const auto saved = manager->savePreset ("Keep", true);
        EXPECT_EQ (saved.code, ResultCode::writeFailed);
        EXPECT_EQ (saved.message, "Could not write the preset: its file is read-only.");

        // Both the case-only rename and the rename to a new name are refused.
        for (const auto* newName : { "KEEP", "Moved" })
        {
            SCOPED_TRACE (std::string ("renaming to ") + newName);
            const auto renamed = manager->renamePreset (entryFor ("Keep"), newName);
            EXPECT_EQ (renamed.code, ResultCode::writeFailed);
            EXPECT_EQ (renamed.message, "Could not rename the preset: its file is read-only.");
        }

        const auto deleted = manager->deletePreset (entryFor ("Keep"));
        EXPECT_EQ (deleted.code, ResultCode::writeFailed);
        EXPECT_EQ (deleted.message, "Could not delete the preset: its file is read-only.");

        EXPECT_TRUE (sleeps.empty()) << "no waiting for a refusal that waiting cannot cure";
        EXPECT_EQ (folderContents (folder), (std::vector<std::string> { "Keep.mlpreset" })) << "no file added, left or lost";
        EXPECT_EQ (readBytes (file), original);
        EXPECT_EQ (manager->currentPresetName, "Keep");
        EXPECT_TRUE (hookCalls.empty());
#if defined (_WIN32)
        // The read-only attribute is still set after every operation. It is cleared afterwards.
        EXPECT_NE (GetFileAttributesW (file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
        SetFileAttributesW (file.c_str(), FILE_ATTRIBUTE_NORMAL);
#else
        // The mode is exactly as it was set.
        EXPECT_EQ (fs::status (file).permissions(), mode);
#endif
    }
}

#if ! defined (_WIN32)
TEST_F (ManagerFixture, ReplacedPresetKeepsItsPermissions)
{
    ASSERT_EQ (manager->savePreset ("Private", false).code, ResultCode::ok);
    const auto file = folder / "Private.mlpreset";

    for (const auto mode : { fs::perms (0600), fs::perms (0660), fs::perms (0666) })
    {
        SCOPED_TRACE ("mode " + std::to_string ((int) mode));
        fs::permissions (file, mode);
        const auto before = readBytes (file);

        // Derives a different mix for each mode so every save changes the bytes: 0600 is 384,
        // giving 0.384; 0660 gives 0.432; 0666 gives 0.438.
        setNormalised (processor, "mix", (float) (int) mode / 1000.0f);
        ASSERT_EQ (manager->savePreset ("Private", true).code, ResultCode::ok);
        EXPECT_NE (readBytes (file), before);
        // The replaced file keeps its exact mode, group and other bits included.
        EXPECT_EQ (fs::status (file).permissions(), mode);

        ASSERT_EQ (manager->renamePreset (entryFor ("Private"), "PRIVATE").code, ResultCode::ok);
        EXPECT_EQ (fs::status (file).permissions(), mode) << "a change of case rewrites the same file";

        // A rename to a new name makes a new file that carries the old file's mode. Renaming back
        // restores "Private" for the next mode.
        ASSERT_EQ (manager->renamePreset (entryFor ("PRIVATE"), "Moved").code, ResultCode::ok);
        EXPECT_EQ (folderContents (folder), (std::vector<std::string> { "Moved.mlpreset" }));
        EXPECT_EQ (fs::status (folder / "Moved.mlpreset").permissions(), mode) << "a new name is a new file with the old one's mode";
        ASSERT_EQ (manager->renamePreset (entryFor ("Moved"), "Private").code, ResultCode::ok);
        EXPECT_EQ (fs::status (file).permissions(), mode);
    }

    EXPECT_EQ (folderContents (folder), (std::vector<std::string> { "Private.mlpreset" }));
}
#endif

TEST (PresetManagerParameters, CoversOnlyParametersAPresetCanHold)
{
    TempFolder temp;
    ProbeProcessor processor;

    PresetManagerConfig config;
    config.processor = &processor;
    config.pluginCode = "Prb1";
    config.productName = "Probe";
    config.excludedParameterIds = { "excluded" };
    config.presetFolders = { temp.path.string() };
    // The extra's value ends in a newline, which must survive the round trip through the file.
    config.addExtras = [] (Preset& preset) { preset.extras.push_back ({ "colour", "teal\n" }); };

    std::string appliedExtra;
    config.applyExtras = [&] (const Preset& preset) { appliedExtra = preset.extras.at (0).value; };
    // choice is skipped on load, although it is still saved.
    config.skipParameterOnLoad = [] (const std::string& id) { return id == "choice"; };

    PresetManager manager (std::move (config));

    std::vector<std::string> ids;
    // Returns, in processor order, only the parameters with a usable ID that are neither excluded
    // nor the bypass parameter.
    for (auto* parameter : manager.collectParameters())
        ids.push_back (parameter->paramID.toStdString());
    EXPECT_EQ (ids, (std::vector<std::string> { "good", "stepped", "skewed", "choice", "nudged" }));

    // capturePreset keeps the name as given, spaces and all.
    const auto captured = manager.capturePreset ("  untrimmed");
    EXPECT_EQ (captured.name, "  untrimmed");
    EXPECT_EQ (captured.productCode, "Prb1");
    ASSERT_EQ (captured.extras.size(), 1u);

    // Stepped, skewed and nudged values come back exactly; a skipped parameter is left alone.
    processor.stepped->setValueNotifyingHost (processor.stepped->convertTo0to1 (7));
    processor.skewed->setValueNotifyingHost (0.123456f);
    processor.choice->setValueNotifyingHost (1.0f);
    asBase (processor.nudged).setValueNotifyingHost (0.35f);
    const auto nudgedValue = asBase (processor.nudged).getValue();
    // Asserts that legalising would move the nudged value, so the exact round trip checked below
    // cannot pass by accident.
    ASSERT_NE (legaliseNormalisedValue (*processor.nudged, nudgedValue), nudgedValue);
    const auto steppedBits = bitsOf (asBase (processor.stepped).getValue());
    const auto skewedBits = bitsOf (asBase (processor.skewed).getValue());

    ASSERT_EQ (manager.savePreset ("Probe", false).code, ResultCode::ok);

    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    // choice's default index is 1. Setting index 0 makes a skipped load visible.
    processor.choice->setValueNotifyingHost (0.0f);

    ASSERT_EQ (manager.loadPreset ({ "Probe", (temp.path / "Probe.mlpreset").string() }).code, ResultCode::ok);
    EXPECT_EQ (bitsOf (asBase (processor.stepped).getValue()), steppedBits);
    EXPECT_EQ (bitsOf (asBase (processor.skewed).getValue()), skewedBits);
    // choice stays at index 0. Its saved value, normalised 1.0 (index 2), was skipped.
    EXPECT_EQ (processor.choice->getIndex(), 0);
    // nudged comes back bit for bit even though legalising its value would have moved it.
    EXPECT_EQ (bitsOf (asBase (processor.nudged).getValue()), bitsOf (nudgedValue));
    EXPECT_EQ (appliedExtra, "teal\n");
    EXPECT_EQ (manager.currentPresetName, "Probe");

    // The file holds no entry for the excluded, spaced, anonymous or bypass parameters.
    const auto text = readBytes (temp.path / "Probe.mlpreset");
    // "params 5" counts the five collected parameters.
    EXPECT_NE (text.find ("params 5\n"), std::string::npos);
    EXPECT_EQ (text.find ("bypass"), std::string::npos);
}

TEST (PresetManagerParameters, LegalisedValueIsWhatTheParameterReports)
{
    // A float range with an interval of 1 and a skew of 0.3.
    juce::AudioParameterFloat skewed ({ "s", 1 }, "S", juce::NormalisableRange<float> (20.0f, 20000.0f, 1.0f, 0.3f), 440.0f);

    for (const auto x : { -0.5f, 0.0f, 0.001f, 0.3333f, 0.77f, 1.0f, 1.5f })
    {
        // The parameter stores the clamped value, while legalise receives the raw one, including
        // -0.5 and 1.5. Both must agree with what getValue reports.
        asBase (&skewed).setValue (juce::jlimit (0.0f, 1.0f, x));
        EXPECT_EQ (legaliseNormalisedValue (skewed, x), asBase (&skewed).getValue()) << x;
    }
}

TEST (PresetManagerLifetime, DestructionClosesOpenDialogs)
{
    juce::Component dialog;
    std::shared_ptr<bool> alive;

    {
        // A manager with an empty config. Its open-dialog list is filled by hand.
        PresetManager manager ({}, nullptr);
        // Enters the modal state without taking keyboard focus.
        dialog.enterModalState (false);
        manager.openDialogs.push_back (&dialog);

        // A dialog deleted before the manager stays in the list, and the manager's destruction
        // must cope with it.
        auto closedAlready = std::make_unique<juce::Component>();
        manager.openDialogs.push_back (closedAlready.get());
        closedAlready.reset();

        // A copy of the shared flag outlives the manager and reads false once the manager is
        // destroyed.
        alive = manager.alive;
        EXPECT_TRUE (*alive);
        EXPECT_TRUE (dialog.isCurrentlyModal());
    }

    EXPECT_FALSE (*alive);
    // Destroying the manager took the dialog out of its modal state.
    EXPECT_FALSE (dialog.isCurrentlyModal());
}
