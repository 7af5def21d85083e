// Construction and destruction of the spectrum and crossover view.
#include "editor/SpectrumCrossoverDisplay.h"

#include "processor/PluginProcessor.h"

SpectrumCrossoverDisplay::SpectrumCrossoverDisplay (KorvaloAudioProcessor& processor)
    : processorRef (processor),
      fftBuffer ((size_t) (2 * fftSize), 0.0f)
{
}

SpectrumCrossoverDisplay::~SpectrumCrossoverDisplay() = default;
