// The factory that both wrappers call to create the processor.
#include "processor/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KorvaloAudioProcessor();
}
