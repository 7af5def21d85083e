// JUCE's portable engine runs a recursive radix-4 (and, for odd orders, radix-2) decimation in time
// on interleaved complex numbers. The same butterflies run here level by level on separate real and
// imaginary rows with each level's twiddles laid out in order, which the compiler turns into vector
// code. Every sum and product is the one JUCE's engine forms, in the same precision: complex products
// are ac - bd and ad + bc, as the compiler's own complex multiplication gives them for finite values.
#include "editor/MagnitudeTransform.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>

MagnitudeTransform::MagnitudeTransform (int order)
    : size (1 << juce::jlimit (2, 16, order)),
      re ((size_t) size),
      im ((size_t) size),
      portable (std::make_unique<juce::dsp::FFT> (juce::jlimit (2, 16, order)))
{
    // The forward twiddles as JUCE's engine works them out: a quarter from cosines and sines in double
    // precision, the rest by symmetry.
    const auto inverseFactor = -2.0 * juce::MathConstants<double>::pi / (double) size;
    const auto quarter = size / 4, half = size / 2;
    std::vector<std::complex<float>> twiddles ((size_t) size);

    const auto fromPhase = [inverseFactor] (int i)
    {
        const auto phase = i * inverseFactor;
        return std::complex<float> ((float) std::cos (phase), (float) std::sin (phase));
    };

    if (size <= 4)
    {
        for (int i = 0; i < size; ++i)
            twiddles[(size_t) i] = fromPhase (i);
    }
    else
    {
        for (int i = 0; i < quarter; ++i)
            twiddles[(size_t) i] = fromPhase (i);

        for (int i = quarter; i < half; ++i)
        {
            const auto other = twiddles[(size_t) (i - quarter)];
            twiddles[(size_t) i] = { other.imag(), -other.real() };
        }

        twiddles[(size_t) half] = { -1.0f, 0.0f };

        for (int i = half; i < size; ++i)
            twiddles[(size_t) i] = std::conj (twiddles[(size_t) (half - (i - half))]);
    }

    // Radix 4 while it divides, then 2: the outermost level first, as the engine factors the size.
    std::vector<int> radices;

    for (auto n = size; n > 1;)
    {
        const auto radix = n % 4 == 0 ? 4 : 2;
        radices.push_back (radix);
        n /= radix;
    }

    // Level i's groups take their inputs every product-of-outer-radices samples; an output position's
    // digits (one per level, weighted by the level's length) are its input's digits reversed.
    inputIndex.assign ((size_t) size, 0);
    auto stride = 1, length = size;

    for (const auto radix : radices)
    {
        length /= radix;

        for (int position = 0; position < size; ++position)
            inputIndex[(size_t) position] += ((position / length) % radix) * stride;

        Level level { radix, length, {}, {} };

        for (int q = 1; q < radix; ++q)
        {
            for (int k = 0; k < length; ++k)
            {
                const auto twiddle = twiddles[(size_t) (q * k * stride)];
                level.twiddleRe.push_back (twiddle.real());
                level.twiddleIm.push_back (twiddle.imag());
            }
        }

        levels.insert (levels.begin(), std::move (level));
        stride *= radix;
    }
}

MagnitudeTransform::~MagnitudeTransform() = default;

namespace
{
// One group's butterflies; the rows of a group never overlap, which lets the compiler run several
// butterflies at once.
void radix2 (float* __restrict r0, float* __restrict i0, float* __restrict r1, float* __restrict i1,
             const float* __restrict tr, const float* __restrict ti, int length) noexcept
{
    for (int k = 0; k < length; ++k)
    {
        const auto sr = r1[k] * tr[k] - i1[k] * ti[k];
        const auto si = r1[k] * ti[k] + i1[k] * tr[k];
        r1[k] = r0[k] - sr;
        i1[k] = i0[k] - si;
        r0[k] = r0[k] + sr;
        i0[k] = i0[k] + si;
    }
}

void radix4 (float* __restrict r0, float* __restrict i0, float* __restrict r1, float* __restrict i1,
             float* __restrict r2, float* __restrict i2, float* __restrict r3, float* __restrict i3,
             const float* __restrict tr, const float* __restrict ti, int length) noexcept
{
    const auto* t1r = tr;
    const auto* t1i = ti;
    const auto* t2r = tr + length;
    const auto* t2i = ti + length;
    const auto* t3r = tr + 2 * length;
    const auto* t3i = ti + 2 * length;

    for (int k = 0; k < length; ++k)
    {
        const auto s0r = r1[k] * t1r[k] - i1[k] * t1i[k];
        const auto s0i = r1[k] * t1i[k] + i1[k] * t1r[k];
        const auto s1r = r2[k] * t2r[k] - i2[k] * t2i[k];
        const auto s1i = r2[k] * t2i[k] + i2[k] * t2r[k];
        const auto s2r = r3[k] * t3r[k] - i3[k] * t3i[k];
        const auto s2i = r3[k] * t3i[k] + i3[k] * t3r[k];

        const auto s3r = s0r + s2r, s3i = s0i + s2i;
        const auto s4r = s0r - s2r, s4i = s0i - s2i;
        const auto s5r = r0[k] - s1r, s5i = i0[k] - s1i;

        const auto x0r = r0[k] + s1r, x0i = i0[k] + s1i;
        r2[k] = x0r - s3r;
        i2[k] = x0i - s3i;
        r0[k] = x0r + s3r;
        i0[k] = x0i + s3i;

        r1[k] = s5r + s4i;
        i1[k] = s5i - s4r;
        r3[k] = s5r - s4i;
        i3[k] = s5i + s4r;
    }
}
// What the complex magnitude of JUCE's transform gives. With glibc, whose hypotf it calls, that is
// the square root of the sum of the squares in double, rounded to float, for finite values: the same
// steps without a call per bin.
float magnitude (float real, float imag) noexcept
{
   #if defined (__GLIBC__)
    const auto r = (double) real, i = (double) imag;
    return (float) std::sqrt (r * r + i * i);
   #else
    return std::abs (std::complex<float> (real, imag));
   #endif
}
} // namespace

void MagnitudeTransform::butterflies (const Level& level) noexcept
{
    const auto m = level.length;
    const auto* tr = level.twiddleRe.data();
    const auto* ti = level.twiddleIm.data();

    for (int group = 0; group < size; group += level.radix * m)
    {
        auto* r = re.data() + group;
        auto* i = im.data() + group;

        if (level.radix == 2)
            radix2 (r, i, r + m, i + m, tr, ti, m);
        else
            radix4 (r, i, r + m, i + m, r + 2 * m, i + 2 * m, r + 3 * m, i + 3 * m, tr, ti, m);
    }
}

void MagnitudeTransform::perform (float* data) noexcept
{
    for (int i = 0; i < size; ++i)
    {
        re[(size_t) i] = data[inputIndex[(size_t) i]];
        im[(size_t) i] = 0.0f;
    }

    for (const auto& level : levels)
        butterflies (level);

    // Finite values never take those rules; a value that overflowed reaches some bin of the lower
    // half, as every output of a level depends on each of its inputs, and stays infinite or NaN there.
    auto finite = true;

    for (int bin = 0; bin <= size / 2; ++bin)
    {
        re[(size_t) bin] = magnitude (re[(size_t) bin], im[(size_t) bin]);
        finite = finite && std::isfinite (re[(size_t) bin]);
    }

    if (! finite)
    {
        portable->performFrequencyOnlyForwardTransform (data, true);
        return;
    }

    std::copy_n (re.begin(), size / 2 + 1, data);
}
