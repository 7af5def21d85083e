/*
 * Builds parameter IDs from zero-based indices, numbered from one: band 0 with "thresh" gives
 * "band1_thresh".
 */
#include "processor/ParameterIds.h"

juce::String xoverParamId (int index)
{
    return "xover" + juce::String (index + 1);
}

juce::String bandParamId (int bandIndex, const char* suffix)
{
    return "band" + juce::String (bandIndex + 1) + "_" + suffix;
}
