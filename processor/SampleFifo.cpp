// Producer, consumer and sizing halves of the sample queue.
#include "processor/SampleFifo.h"

#include <algorithm>
#include <cstring>

// The free space is r - w, plus capacity once w has reached or passed r, and one slot always stays
// empty. For example, with capacity 8, r = 2 and w = 5: freeSpace = -3 + 8 = 5, so at most 4
// samples are copied, 3 into slots 5..7 and 1 into slot 0, and writeIndex becomes (5 + 3 + 1) % 8
// = 1.
void SampleFifo::push (const float* source, int numSamples) noexcept
{
    // Before the first resize there is no storage to write into.
    if (numSamples <= 0 || (int32_t) buffer.size() != capacity || capacity < 2)
        return;

    // Each index is read once, so one consistent pair drives the whole copy even if pull() moves
    // readIndex meanwhile.
    const auto r = readIndex.load();
    const auto w = writeIndex.load();
    auto freeSpace = r - w;

    if (w >= r)
        freeSpace += capacity;

    const auto toCopy = std::min (numSamples, freeSpace - 1);

    if (toCopy <= 0)
        return;

    const auto firstPart = std::min (toCopy, capacity - w);
    std::memcpy (buffer.data() + w, source, (size_t) firstPart * sizeof (float));

    const auto secondPart = std::min (r, toCopy - firstPart);

    if (secondPart > 0)
        std::memcpy (buffer.data(), source + firstPart, (size_t) secondPart * sizeof (float));

    // The new position is published only after both copies, so samples are written before the
    // consumer can see them.
    writeIndex.exchange ((w + firstPart + secondPart) % capacity);
}

// The available count is w - r, plus capacity when the write position has wrapped below r. For
// example, with capacity 8, r = 6 and w = 2: available = -4 + 8 = 4. Two samples come from slots
// 6..7 and two from slots 0..1, and readIndex becomes 10 - 8 = 2.
int SampleFifo::pull (float* dest, int maxSamples)
{
    const std::lock_guard<std::mutex> lock (storageLock);

    if (maxSamples <= 0 || (int32_t) buffer.size() != capacity)
        return 0;

    const auto r = readIndex.load();
    const auto w = writeIndex.load();
    auto available = w - r;

    if (w < r)
        available += capacity;

    const auto toTake = std::min (maxSamples, available);

    if (toTake <= 0)
        return 0;

    const auto firstPart = std::min (toTake, capacity - r);
    std::memcpy (dest, buffer.data() + r, (size_t) firstPart * sizeof (float));

    if (toTake > firstPart)
        std::memcpy (dest + firstPart, buffer.data(), (size_t) (toTake - firstPart) * sizeof (float));

    auto newRead = r + toTake;

    if (newRead >= capacity)
        newRead -= capacity;

    readIndex.exchange (newRead);
    return toTake;
}

// Capacity is at least 2, so resize (1) gives a ring that holds one sample. Both indices are zero
// before and after the storage is replaced.
void SampleFifo::resize (int32_t newCapacity)
{
    const std::lock_guard<std::mutex> lock (storageLock);

    readIndex.exchange (0);
    writeIndex.exchange (0);
    capacity = std::max<int32_t> (2, newCapacity);
    buffer.assign ((size_t) capacity, 0.0f);
    readIndex.exchange (0);
    writeIndex.exchange (0);
}

int32_t SampleFifo::getCapacity()
{
    // Capacity changes under the same lock in resize(), so the value read here matches the storage
    // pull() sees.
    const std::lock_guard<std::mutex> lock (storageLock);
    return capacity;
}
