// One libFuzzer target: KORVALO_FUZZ_TARGET names the entry point of FuzzContracts that it runs.
// A broken contract aborts, so libFuzzer keeps the input as a crash.
#include "fuzz/FuzzContracts.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
fuzzcontracts::Entry findEntry()
{
    for (const auto& target : fuzzcontracts::allTargets())
        if (std::strcmp (target.name, KORVALO_FUZZ_TARGET) == 0)
            return target.entry;

    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The fuzzing thread owns the message manager, as the message thread does in a host.
    juce::initialiseJuce_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto entry = findEntry();

    entry (data, size, [] (const std::string& what)
    {
        std::fprintf (stderr, "Broken contract of %s: %s\n", KORVALO_FUZZ_TARGET, what.c_str());
        std::abort();
    });

    return 0;
}
