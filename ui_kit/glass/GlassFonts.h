// Every font of the kit, the editor and the display, built from the embedded typeface so that
// text measures the same on every machine; letters it lacks come from a system face that has them.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace atrium5::glass
{

/** The kit's typeface at a height, in its regular or bold style. */
juce::Font makeFont (float height, bool bold);

/** The typeface behind makeFont: the embedded face of the weight, with the system's faces for the
    letters it lacks. */
juce::Typeface::Ptr kitTypeface (bool bold);

/** True for the default sans-serif placeholder and the embedded family's name. */
bool isKitFamily (const juce::String& typefaceName);

/** A font JUCE made for one of its widgets (the default sans-serif or the kit's family) moved onto the
    kit's typeface at the same height, weight, width and kerning; any other font as it is. */
juce::Font withKitTypeface (const juce::Font& font);

} // namespace atrium5::glass
