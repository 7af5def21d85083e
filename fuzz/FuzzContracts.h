// The entry points of the fuzz targets and the contract each one checks. The libFuzzer targets and
// the replay test of the normal build call the same functions, so a corpus file means the same in both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fuzzcontracts
{
// Called once for every broken promise; the fuzz targets abort, the replay test records a failure.
using Failure = std::function<void (const std::string& what)>;
using Entry = void (*) (const std::uint8_t* data, std::size_t size, const Failure& fail);

// Each expects a juce::MessageManager owned by the calling thread.

// setStateInformation, then both A/B switches, a copy and a save that must load back unchanged.
// Input: the blob. A blob the XML gate refuses must leave the state as it was, a parameter that the
// live tree names only with values that are no number keeps its value, and the save holds only numbers.
void stateReader (const std::uint8_t* data, std::size_t size, const Failure& fail);

// parsePreset on the text, then the same bytes as a preset file loaded by the preset manager.
// A refused preset changes no parameter; an accepted one leaves every parameter legal.
void presetReader (const std::uint8_t* data, std::size_t size, const Failure& fail);

// The update service's reply body read and parsed as the checker does. A refused reply gives no
// field, and no field holds XML, white space around it or a version longer than any release's.
void updateReply (const std::uint8_t* data, std::size_t size, const Failure& fail);

// The bytes as the user's UI settings file, opened, written and read back through the shared instance.
void settingsFile (const std::uint8_t* data, std::size_t size, const Failure& fail);

// Input: one byte choosing the parameter, one setting its value first, then the host's text.
void parameterText (const std::uint8_t* data, std::size_t size, const Failure& fail);

struct Target
{
    const char* name; // also the folder of its corpus, fuzz/corpus/<name>
    Entry entry;
};

const std::vector<Target>& allTargets();
} // namespace fuzzcontracts
