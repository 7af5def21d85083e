// Level readings the audio thread publishes for the editor, and the dB conversions they use.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

// Levels are dB with a floor of -100; every field is a lock-free atomic so the editor may read
// while the audio thread writes.
struct EngineMeters
{
    std::atomic<float> bandGainDb[6] { { 0.0f }, { 0.0f }, { 0.0f }, { 0.0f }, { 0.0f }, { 0.0f } };
    std::atomic<float> outPeakDb { -100.0f };
    std::atomic<float> outRmsDb { -100.0f };
    std::atomic<float> inPeakDb { -100.0f };
    std::atomic<float> inRmsDb { -100.0f };
    std::atomic<float> maxReductionDb { 0.0f };
    std::atomic<bool> outputClipped { false };
    // Counts the blocks whose levels were published: a reader that sees it stand still knows the host
    // has stopped calling, and that the levels above are no longer live.
    std::atomic<std::uint32_t> publishedBlocks { 0 };
};

static_assert (std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free
                   && std::atomic<std::uint32_t>::is_always_lock_free,
               "the meters are read across threads without locks");

inline constexpr float meterFloorDb = -100.0f;

// Linear level to dB, floored at -100 dB (silence and non-positive levels read -100).
inline float levelToDb (double level) noexcept
{
    if (! (level > 0.0))
        return meterFloorDb;

    const auto db = (float) (20.0 * std::log10 (level));
    return db > meterFloorDb ? db : meterFloorDb;
}

// dB back to linear; the floor itself means silence.
inline float dbToLevel (float db) noexcept
{
    return db <= meterFloorDb ? 0.0f : std::pow (10.0f, 0.05f * db);
}
