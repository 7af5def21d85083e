// The editor's per-frame decision whether the host still calls the processor.
#include "editor/AudioActivity.h"

#include <cmath>

bool AudioActivity::update (std::uint32_t publishedBlocks)
{
    const auto now = clock();

    // A clock that gave no number or ran backwards proves nothing: the waiting starts again.
    if (! std::isfinite (now))
        return stalled = false;

    if (lastMovement < 0.0 || publishedBlocks != seenBlocks || now < lastMovement)
    {
        seenBlocks = publishedBlocks;
        lastMovement = now;
    }

    stalled = now - lastMovement > stallSeconds;
    return stalled;
}
