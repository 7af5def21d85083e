// Every font of the kit, the editor and the display, built from the embedded typeface so that
// text measures the same on every machine.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace atrium5::glass
{

/** The kit's typeface at a height, in its regular or bold style. */
juce::Font makeFont (float height, bool bold);

} // namespace atrium5::glass
