// Four float lanes in one vector register, written with the GCC/Clang vector extensions so that the
// same code builds for SSE and NEON, plus the few lane maths the engine's vector loops need.
#pragma once

#include <cstdint>

using Lanes = float __attribute__ ((vector_size (16)));
using LaneMask = int32_t __attribute__ ((vector_size (16)));

inline Lanes splat (float x) noexcept { return Lanes {} + x; }

inline Lanes select (LaneMask condition, Lanes ifTrue, Lanes ifFalse) noexcept
{
    return (Lanes) (((LaneMask) ifTrue & condition) | ((LaneMask) ifFalse & ~condition));
}

// Lanes 0..3 from a, 4..7 from b.
template <int l0, int l1, int l2, int l3>
inline Lanes shuffle (Lanes a, Lanes b) noexcept
{
   #if defined (__clang__)
    return __builtin_shufflevector (a, b, l0, l1, l2, l3);
   #else
    return __builtin_shuffle (a, b, LaneMask { l0, l1, l2, l3 });
   #endif
}

// The right channel's lanes (the odd ones) of `before`, the left channel's of `now`.
inline Lanes keepRightLanes (Lanes now, Lanes before) noexcept { return shuffle<0, 5, 2, 7> (now, before); }

// Everything within 1e-8 of zero (and NaN) becomes 0, as JUCE's filters snap their states.
inline void snapToZero (Lanes& x) noexcept
{
    const auto keep = (x < -1.0e-8f) | (x > 1.0e-8f);
    x = (Lanes) ((LaneMask) x & keep);
}

inline Lanes laneMax (Lanes a, Lanes b) noexcept { return select (a > b, a, b); }
inline Lanes laneMin (Lanes a, Lanes b) noexcept { return select (a < b, a, b); }

// log2 of a positive normal number, within about 1e-7: the exponent from the bits, the mantissa
// centred on 1 and an atanh series in (m - 1) / (m + 1).
inline Lanes fastLog2 (Lanes x) noexcept
{
    const auto bits = (LaneMask) x;
    auto exponent = ((bits >> 23) & 0xff) - 127;
    auto mantissa = (Lanes) ((bits & 0x7fffff) | 0x3f800000);

    const auto high = mantissa > 1.41421356f;
    mantissa = select (high, mantissa * 0.5f, mantissa);
    exponent -= high; // a true mask is -1

    const auto z = (mantissa - 1.0f) / (mantissa + 1.0f);
    const auto z2 = z * z;
    auto series = splat (0.41219858f); // 2 / (7 ln 2)
    series = series * z2 + 0.57707801f; // 2 / (5 ln 2)
    series = series * z2 + 0.96179669f; // 2 / (3 ln 2)
    series = series * z2 + 2.88539008f; // 2 / ln 2
    return __builtin_convertvector (exponent, Lanes) + z * series;
}

// 2^x within about 1e-8 relative for |x| < 126, and exactly 1 for x = 0: the nearest integer goes
// into the exponent bits, a Taylor polynomial covers the rest (|f| <= 0.5).
inline Lanes fastExp2 (Lanes x) noexcept
{
    x = laneMin (laneMax (x, splat (-126.0f)), splat (126.0f));
    constexpr auto roundingShift = 12582912.0f; // 1.5 x 2^23: adding it rounds to an integer
    const auto shifted = x + roundingShift;
    const auto whole = (LaneMask) shifted - (LaneMask) splat (roundingShift);
    const auto f = (x - (shifted - roundingShift)) * 0.69314718f;

    auto p = splat (1.0f / 5040.0f);
    p = p * f + 1.0f / 720.0f;
    p = p * f + 1.0f / 120.0f;
    p = p * f + 1.0f / 24.0f;
    p = p * f + 1.0f / 6.0f;
    p = p * f + 0.5f;
    p = p * f + 1.0f;
    p = p * f + 1.0f;
    return p * (Lanes) ((whole + 127) << 23);
}
