// Every committed fuzz corpus file through its target's entry point and contract, in the normal
// build: each case a fuzzer once found stays covered on every run. KORVALO_FUZZ_CORPUS in the
// environment points the test at another corpus root (a fuzzer's working corpus, say).
#include "fuzz/FuzzContracts.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdlib>

namespace
{
juce::File corpusRoot()
{
    if (const auto* root = std::getenv ("KORVALO_FUZZ_CORPUS"))
        return juce::File (root);

    return juce::File (KORVALO_FUZZ_CORPUS);
}

class CorpusReplay : public ::testing::TestWithParam<fuzzcontracts::Target>
{
};

TEST_P (CorpusReplay, EveryFileKeepsTheContract)
{
    const auto& target = GetParam();
    const auto folder = corpusRoot().getChildFile (target.name);
    auto files = folder.findChildFiles (juce::File::findFiles, false);
    files.sort();

    ASSERT_FALSE (files.isEmpty()) << "no corpus in " << folder.getFullPathName();

    double slowestMs = 0.0;
    juce::String slowest;

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));

        const auto start = std::chrono::steady_clock::now();
        target.entry (static_cast<const std::uint8_t*> (data.getData()), data.getSize(),
                      [] (const std::string& what) { ADD_FAILURE() << what; });
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

        if (ms > slowestMs)
        {
            slowestMs = ms;
            slowest = file.getFileName();
        }
    }

    // Reported, not asserted: a hang shows as the test's time-out.
    std::cout << target.name << ": " << files.size() << " files, slowest " << slowest << " in " << slowestMs << " ms\n";
}

INSTANTIATE_TEST_SUITE_P (Fuzz, CorpusReplay, ::testing::ValuesIn (fuzzcontracts::allTargets()),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
