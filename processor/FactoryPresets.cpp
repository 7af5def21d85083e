// The values of the six factory presets.
#include "processor/FactoryPresets.h"

#include "processor/ParameterIds.h"

namespace
{
// Builds the presets in a fixed order; each one lists only the parameter IDs and plain values it
// sets, so "Default", with an empty list, leaves every parameter at its default.
std::vector<FactoryPreset> makeFactoryPresets()
{
    // The band and crossover numbers below count from 1, as the presets are written; the ID
    // helpers take 0-based indices, so band (5, "thresh") asks bandParamId (4, "thresh").
    const auto band = [] (int number, const char* suffix) { return bandParamId (number - 1, suffix); };
    const auto xover = [] (int number) { return xoverParamId (number - 1); };

    // Built before the return because its values come from a loop rather than being written out.
    FactoryPreset masteringGentle { "Mastering Gentle", {} };

    // Grouped by parameter, bands 1 to 6 within each group.
    const std::pair<const char*, float> gentleValues[] = {
        { "thresh", -22.0f }, { "ratio", 2.0f }, { "knee", 8.0f },
        { "attack", 30.0f }, { "release", 250.0f }, { "detector", 0.0f }
    };

    // Each parameter's value goes to every band, one entry per band per suffix; the detector value
    // 0 selects RMS, as BandSettings numbers it.
    for (const auto& [suffix, value] : gentleValues)
        for (int b = 1; b <= numBands; ++b)
            masteringGentle.values.emplace_back (band (b, suffix), value);

    // The vector's order is the presets' order, with "Mastering Gentle" fourth.
    return {
        { "Default", {} },
        { "Vocal De-Ess",
          { { band (5, "thresh"), -30.0f },
            { band (5, "ratio"), 6.0f },
            { band (5, "attack"), 0.5f },
            { band (5, "release"), 60.0f },
            { band (5, "detHpfHz"), 200.0f },
            { band (6, "thresh"), -28.0f },
            { band (6, "ratio"), 8.0f },
            { band (6, "attack"), 0.3f },
            { band (6, "release"), 50.0f },
            { band (6, "detHpfHz"), 200.0f },
            { xover (4), 5000.0f },
            { xover (5), 9000.0f } } },
        { "Bass Tightener",
          { { xover (1), 100.0f },
            { xover (2), 300.0f },
            { band (1, "thresh"), -26.0f },
            { band (1, "ratio"), 5.0f },
            { band (1, "attack"), 15.0f },
            { band (1, "release"), 180.0f },
            { band (1, "makeup"), 2.0f },
            { band (1, "detHpfHz"), 30.0f },
            { band (2, "thresh"), -22.0f },
            { band (2, "ratio"), 3.5f },
            { band (2, "release"), 150.0f } } },
        masteringGentle,
        { "Presence Control",
          { { band (4, "thresh"), -26.0f },
            { band (4, "ratio"), 3.0f },
            { band (4, "attack"), 5.0f },
            { band (4, "release"), 120.0f },
            { band (5, "thresh"), -24.0f },
            { band (5, "ratio"), 3.0f },
            { band (5, "attack"), 5.0f },
            { band (5, "release"), 120.0f } } },
        { "Pumpy Multi",
          { { band (1, "thresh"), -28.0f },
            { band (1, "ratio"), 8.0f },
            { band (1, "attack"), 8.0f },
            { band (1, "release"), 90.0f },
            { band (1, "makeup"), 3.0f },
            { band (2, "thresh"), -24.0f },
            { band (2, "ratio"), 6.0f },
            { band (2, "release"), 110.0f },
            { "harmOut", 0.25f } } },
    };
}
} // namespace

const std::vector<FactoryPreset>& getFactoryPresets()
{
    // A function-local static: built once, safely, by whichever thread asks first.
    static const std::vector<FactoryPreset> presets = makeFactoryPresets();
    // Every caller gets a reference to the same list, which lives until the process ends, so
    // nothing is copied per call.
    return presets;
}
