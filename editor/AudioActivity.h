// Whether the host still calls the processor. A host that pauses or stalls leaves the last published
// levels and spectra behind; shown as they are they would look live, so the editor decides once per
// frame whether they still are.
#pragma once

#include "ui_kit/ui/Clocks.h"

#include <cstdint>

class AudioActivity
{
public:
    /** Takes the processor's published block count; true while it has stood still for longer than
        stallSeconds. */
    bool update (std::uint32_t publishedBlocks);

    atrium5::ui::SecondsClock clock { atrium5::ui::frameClockSeconds };
    double stallSeconds = 0.25;
    std::uint32_t seenBlocks = 0;
    double lastMovement = -1.0;
    bool stalled = false;
};
