// Finds an installed face that has a letter: fontconfig's choice on Linux, the system's UI faces (then
// every installed family) on Windows. The faces it creates are kept for the next letters.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>

namespace atrium5::glass
{

class SystemFallbackFaces
{
public:
    /** A face that draws the letter in the given weight, or null when none is installed. */
    juce::Typeface::Ptr find (juce::juce_wchar character, bool bold);

private:
    juce::Typeface::Ptr findInstalled (juce::juce_wchar character, bool bold);

    /** The face created earlier under a key, or a new one from `create` kept under it. */
    template <typename Create>
    juce::Typeface::Ptr cached (const juce::String& key, Create&& create);

    std::map<juce::String, juce::Typeface::Ptr> faces;
    juce::CriticalSection lock;
};

} // namespace atrium5::glass
