// The magnitudes of a real block's frequency bins, bit for bit those of juce::dsp::FFT's
// frequency-only transform where JUCE uses its own portable engine (no IPP, FFTW or vDSP), in a
// fraction of its time: the spectra, and so every pixel of their curves, stay as they were.
#pragma once

#include <memory>
#include <vector>

namespace juce::dsp
{
class FFT;
}

class MagnitudeTransform
{
public:
    // Orders 2 to 16: blocks of 4 to 65536 samples.
    explicit MagnitudeTransform (int order);
    ~MagnitudeTransform();

    int getSize() const noexcept { return size; }

    // Reads getSize() samples from data, which holds twice as many floats as JUCE's transform asks,
    // and writes the magnitudes of bins 0 to getSize() / 2 over its start.
    void perform (float* data) noexcept;

private:
    struct Level
    {
        int radix, length;
        // The twiddles each of the length butterflies of a group uses, one run per radix step.
        std::vector<float> twiddleRe, twiddleIm;
    };

    void butterflies (const Level& level) noexcept;

    int size;
    std::vector<Level> levels; // the innermost first
    std::vector<int> inputIndex;
    std::vector<float> re, im;

    // Where a value overflows, JUCE's complex products take the compiler's infinity rules, which this
    // transform does not follow: such a block goes through JUCE's own transform.
    std::unique_ptr<juce::dsp::FFT> portable;
};
