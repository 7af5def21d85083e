// The editor's spectrum and crossover view: for now its analysis of the engine's sample queues.
#pragma once

#include "processor/SampleFifo.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class KorvaloAudioProcessor;

// One smoothed spectrum (PRE or POST) and the samples gathered for its next analysis steps.
struct SpectrumTrace
{
    static constexpr int numBands = 192;
    static constexpr int reservedSamples = 16384;
    static constexpr float floorDb = -60.0f;

    SpectrumTrace();

    // Drained from the queue and not yet analysed, oldest first.
    std::vector<float> pendingSamples;

    // Band i covers 20 x 1000^(i/192) Hz to 20 x 1000^((i+1)/192) Hz.
    float bandsDb[numBands];
};

class SpectrumCrossoverDisplay : public juce::Component,
                                 public juce::SettableTooltipClient
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int hopSize = fftSize / 2;

    // Largest piece taken from a queue at once; it travels through a stack buffer.
    static constexpr int pullPieceSize = 1024;

    explicit SpectrumCrossoverDisplay (KorvaloAudioProcessor& processor);
    ~SpectrumCrossoverDisplay() override;

    // Message thread, once per frame: drains the queue into the trace, then runs every analysis
    // step the gathered samples allow.
    void analyseFifo (SampleFifo& fifo, SpectrumTrace& trace);

    // One step on the first fftSize pending samples; does nothing while fewer are pending.
    void analyseBlock (SpectrumTrace& trace);

    KorvaloAudioProcessor& processorRef;

    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true };
    std::vector<float> fftBuffer;
    SpectrumTrace preSpectrum;
    SpectrumTrace postSpectrum;

    // Largest band change in dB since the repaint policy last decayed it.
    float spectrumActivity = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumCrossoverDisplay)
};
