// Korvalo's engine against LSP's six-band stereo compressor (Debian's lsp-plugins-lv2, loaded with lilv)
// on the same signal, timed in interleaved rounds on one core. Not part of the normal build: configure
// with -DKORVALO_BENCH_LSP=ON.
//
// Usage: korvalo_lsp_comparison [rounds] [seconds of audio per engine and round]
// Prints one line per round and the medians: real-time factors (seconds of audio per CPU second) and
// Korvalo / LSP ratios.
#include "../BenchSupport.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
// Measures the CPU time of the calling thread only, so time spent descheduled or in other threads
// is not counted.
double cpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// Takes the vector by value, so sorting leaves the caller's copy untouched. An empty input gives
// 0, and an even count averages the two middle values: {1, 3, 5, 7} gives 4.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

// Backs the LV2 URID map feature. Ids are handed out in order of first request, starting at 1,
// because 0 is the "unmapped" value in LV2.
struct UridMap
{
    std::map<std::string, LV2_URID> ids;

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<UridMap*> (handle)->ids;
        const auto found = ids.find (uri);

        if (found != ids.end())
            return found->second;

        // The size is read before the insert: the first URI gets 1, the second gets 2, and a
        // repeated URI returns its earlier id from the lookup above.
        const auto id = (LV2_URID) ids.size() + 1;
        ids.emplace (uri, id);
        return id;
    }
};

// LSP's mb_compressor_stereo set up like Korvalo's defaults: six bands split at 120, 350, 1000, 3500 and
// 10000 Hz (Linkwitz-Riley "Modern" mode), every band compressing with a peak detector at -18 dB, ratio 4,
// attack 10 ms, release 120 ms. Its spectrum analysers are off, so it does no work Korvalo leaves to
// the editor.
class LspCompressor
{
public:
    LspCompressor()
    {
        // Loads every LV2 bundle lilv can find on the system, then looks the plugin up by its URI.
        world = lilv_world_new();
        lilv_world_load_all (world);
        auto* uri = lilv_new_uri (world, "http://lsp-plug.in/plugins/lv2/mb_compressor_stereo");
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);

        // Failure ends the program with a message rather than throwing, because nothing can be
        // compared without the plugin.
        if (plugin == nullptr)
        {
            std::fprintf (stderr, "mb_compressor_stereo not found: install lsp-plugins-lv2\n");
            std::exit (1);
        }

        // The plugin may keep these pointers, so every feature, option and the values they point
        // to are members that live as long as the instance.
        mapFeatureData = { &urids, &UridMap::map };
        const auto atomInt = UridMap::map (&urids, LV2_ATOM__Int);
        const auto atomFloat = UridMap::map (&urids, LV2_ATOM__Float);
        // The options point at blockLength and rateValue rather than holding the values, which is
        // why these are members.
        blockLength = bench::blockSize;
        rateValue = (float) bench::rate;
        options[0] = { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&urids, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &blockLength };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&urids, LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &blockLength };
        options[2] = { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&urids, "http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float), atomFloat, &rateValue };
        // An all-zero entry ends the options array.
        options[3] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        mapFeature = { LV2_URID__map, &mapFeatureData };
        optionsFeature = { LV2_OPTIONS__options, options };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        // The features list ends with a null pointer.
        const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (plugin, bench::rate, features);

        if (instance == nullptr)
        {
            std::fprintf (stderr, "could not instantiate mb_compressor_stereo\n");
            std::exit (1);
        }

        // Keyed by port symbol. A symbol the plugin lacks is never matched, and any port not
        // listed keeps its default.
        const std::map<std::string, float> settings {
            { "mode", 1.0f }, { "ife_l", 0.0f }, { "ofe_l", 0.0f }, { "ife_r", 0.0f }, { "ofe_r", 0.0f },
            { "cbe_1", 1.0f }, { "sf_1", 120.0f }, { "cbe_2", 1.0f }, { "sf_2", 350.0f },
            { "cbe_3", 1.0f }, { "sf_3", 1000.0f }, { "cbe_4", 1.0f }, { "sf_4", 3500.0f },
            { "cbe_5", 1.0f }, { "sf_5", 10000.0f }, { "cbe_6", 0.0f }, { "cbe_7", 0.0f },
        };

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        // Sized to every port, so controls[p] belongs to port p. The vector is not resized after
        // this point, because the plugin holds pointers into it.
        controls.assign (numPorts, 0.0f);
        std::vector<float> defaults (numPorts, 0.0f);
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
        auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        auto* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);

        // Atom buffers are uint64_t so that they start on the 8-byte boundary atoms need.
        atomIn.assign (1024, 0);
        atomOut.assign (1 << 16, 0);
        sequenceType = UridMap::map (&urids, LV2_ATOM__Sequence);
        chunkType = UridMap::map (&urids, LV2_ATOM__Chunk);

        for (uint32_t p = 0; p < numPorts; ++p)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, p);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            const auto isInput = lilv_port_is_a (plugin, port, inputClass);

            if (lilv_port_is_a (plugin, port, audioClass))
            {
                // Any audio port that is not in_l, in_r or out_l is connected to out[1].
                auto* buffer = symbol == "in_l" ? in[0] : symbol == "in_r" ? in[1] : symbol == "out_l" ? out[0] : out[1];
                lilv_instance_connect_port (instance, p, buffer);
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                controls[p] = std::isnan (defaults[p]) ? 0.0f : defaults[p];

                if (isInput)
                {
                    if (const auto found = settings.find (symbol); found != settings.end())
                        controls[p] = found->second;

                    // Per band: ratio 4, peak detector, -18 dB, attack 10 ms, release 120 ms, downward.
                    const auto band = [&] (const char* prefix) { return symbol.rfind (prefix, 0) == 0; };

                    if (band ("cr_")) controls[p] = 4.0f;
                    if (band ("scm_")) controls[p] = 0.0f;
                    // 0.125893 is -18 dB as linear gain: 10^(-18 / 20).
                    if (band ("al_")) controls[p] = 0.125893f;
                    if (band ("at_")) controls[p] = 10.0f;
                    if (band ("rt_")) controls[p] = 120.0f;
                    if (band ("cm_")) controls[p] = 0.0f;
                    if (band ("ce_")) controls[p] = 1.0f;
                }

                lilv_instance_connect_port (instance, p, &controls[p]);
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                lilv_instance_connect_port (instance, p, isInput ? atomIn.data() : atomOut.data());
            }
            else
            {
                // Ports of any other class are connected to nothing.
                lilv_instance_connect_port (instance, p, nullptr);
            }
        }

        lilv_node_free (audioClass);
        lilv_node_free (controlClass);
        lilv_node_free (inputClass);
        lilv_node_free (atomClass);
        lilv_instance_activate (instance);
    }

    // The instance is deactivated and freed before the world that loaded its plugin.
    ~LspCompressor()
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
        lilv_world_free (world);
    }

    // Copies block number `block` of the source into the plugin's input buffers, then runs one
    // block.
    void runBlock (const juce::AudioBuffer<float>& source, int block)
    {
        for (int c = 0; c < 2; ++c)
            std::memcpy (in[c], source.getReadPointer (c, block * bench::blockSize), sizeof (float) * bench::blockSize);

        // The atom ports must be reset before every run: the input becomes an empty sequence, and
        // the output becomes a chunk announcing how much space the plugin may write into.
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atomIn.data());
        sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
        sequence->atom.type = sequenceType;
        auto* output = reinterpret_cast<LV2_Atom*> (atomOut.data());
        output->size = (uint32_t) atomOut.size() - sizeof (LV2_Atom);
        output->type = chunkType;

        lilv_instance_run (instance, bench::blockSize);
    }

    const float* output (int channel) const { return out[channel]; }

private:
    UridMap urids;
    LV2_URID_Map mapFeatureData {};
    LV2_Feature mapFeature {}, optionsFeature {}, boundedFeature {};
    LV2_Options_Option options[4] {};
    int32_t blockLength = 0;
    float rateValue = 0.0f;
    LV2_URID sequenceType = 0, chunkType = 0;

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    std::vector<float> controls;
    std::vector<uint64_t> atomIn, atomOut;
    float in[2][bench::blockSize] {};
    float out[2][bench::blockSize] {};
};

// The source's length in blocks. Timing loops read block i % 94, so runs of any length cycle over
// the same audio.
constexpr int sourceBlocks = 94;

// Seconds of audio per CPU second for one engine, over the given number of blocks.
double timeBlocks (const std::function<void (int)>& runBlock, int numBlocks)
{
    const auto start = cpuSeconds();

    for (int i = 0; i < numBlocks; ++i)
        runBlock (i % sourceBlocks);

    const auto elapsed = cpuSeconds() - start;
    return (double) numBlocks * bench::blockSize / bench::rate / elapsed;
}

// Mean square expressed as power in dB. The 1e-30 keeps log10 finite on silence, which reads -300
// dB.
double rmsDb (const float* samples, int n)
{
    double sum = 0.0;

    for (int i = 0; i < n; ++i)
        sum += (double) samples[i] * samples[i];

    return 10.0 * std::log10 (sum / n + 1.0e-30);
}
} // namespace

int main (int argc, char** argv)
{
    // A non-numeric argument reads as 0 and is raised to 1 round; with no argument there are 11
    // rounds.
    const auto rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 11;
    // At least 0.1 s of audio per engine and round; the block count below truncates.
    const auto seconds = argc > 2 ? std::max (0.1, std::atof (argv[2])) : 1.0;
    const auto blocksPerRound = (int) (seconds * bench::rate / bench::blockSize);

    // Denormals are flushed on this thread for all three engines alike.
    const juce::ScopedNoDenormals noDenormals;
    const auto source = bench::makeSixBandSource (bench::blockSize * sourceBlocks);

    EngineSettings defaults;
    const auto harmonics4x = bench::harmonicsAt4x();

    DspEngine engineDefaults, engine4x;
    engineDefaults.prepare (bench::rate, bench::blockSize);
    engine4x.prepare (bench::rate, bench::blockSize);
    juce::AudioBuffer<float> block (2, bench::blockSize);
    LspCompressor lsp;

    // The returned lambdas hold references to the engine, settings, block and source. All four are
    // locals of main and outlive every call.
    const auto korvaloBlock = [&] (DspEngine& engine, const EngineSettings& settings)
    {
        return [&engine, &settings, &block, &source] (int index)
        {
            // Both Korvalo engines process into the same block buffer, each starting from a fresh
            // copy of the source.
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, source, c, index * bench::blockSize, bench::blockSize);

            engine.processInChunks (block, settings);
        };
    };

    const auto runDefaults = korvaloBlock (engineDefaults, defaults);
    const auto run4x = korvaloBlock (engine4x, harmonics4x);
    const auto runLsp = [&] (int index) { lsp.runBlock (source, index); };

    // Past every ramp and attack; then check that both sides really compress.
    for (int i = 0; i < 200; ++i)
    {
        runDefaults (i % sourceBlocks);
        run4x (i % sourceBlocks);
        runLsp (i % sourceBlocks);
    }

    // Block 0 is run once more so that `block` and the LSP output both hold processed block 0,
    // matched against the source's first block.
    runDefaults (0);
    const auto korvaloOutDb = rmsDb (block.getReadPointer (0), bench::blockSize);
    runLsp (0);
    const auto lspOutDb = rmsDb (lsp.output (0), bench::blockSize);
    const auto inDb = rmsDb (source.getReadPointer (0), bench::blockSize);
    std::printf ("level of the first block, left: in %.1f dB, Korvalo out %.1f dB, LSP out %.1f dB\n", inDb,
                 korvaloOutDb, lspOutDb);

    std::vector<double> rtDefaults, rt4x, rtLsp, ratioDefaults, ratio4x;
    std::printf ("round  korvalo-defaults  korvalo-harmonics-4x  lsp-six-bands  (real-time factors)\n");

    // Each round runs defaults, LSP, 4x, LSP. LSP's two runs are averaged so each Korvalo run sits
    // next to one, which evens out drift within the round.
    for (int r = 0; r < rounds; ++r)
    {
        const auto a = timeBlocks (runDefaults, blocksPerRound);
        const auto l1 = timeBlocks (runLsp, blocksPerRound);
        const auto b = timeBlocks (run4x, blocksPerRound);
        const auto l2 = timeBlocks (runLsp, blocksPerRound);
        const auto l = 0.5 * (l1 + l2);
        rtDefaults.push_back (a);
        rt4x.push_back (b);
        rtLsp.push_back (l);
        // A ratio above 1 means Korvalo runs faster than LSP. Per-round ratios get their own
        // median rather than dividing the medians.
        ratioDefaults.push_back (a / l);
        ratio4x.push_back (b / l);
        std::printf ("%5d  %16.1f  %20.1f  %13.1f\n", r + 1, a, b, l);
    }

    std::printf ("median real-time factor: Korvalo defaults %.1f, Korvalo harmonics 4x %.1f, LSP %.1f\n",
                 median (rtDefaults), median (rt4x), median (rtLsp));
    std::printf ("median ratio to LSP: defaults %.2fx, harmonics 4x %.2fx\n", median (ratioDefaults), median (ratio4x));
    return 0;
}
