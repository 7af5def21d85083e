// Chooses, once per editor window, the rendering engine that draws it: software unless the user
// opts in to the native renderer through the environment.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace atrium5::ui
{

struct RendererSelection
{
    /** What a window offers: the editor's peer on screen, anything with the same three calls in tests. */
    struct Engines
    {
        virtual ~Engines() = default;
        virtual juce::StringArray getAvailable() = 0;
        virtual int getCurrent() = 0;
        virtual void setCurrent (int index) = 0;
    };

    juce::String availableEngines;
    juce::String currentEngine;
    int currentIndex = -1;
    bool nativeRequested = false;
    bool nativeSelected = false;
    bool applied = false;

    /** Makes the choice for the component's window; false when already made or not yet on screen. */
    bool applyOnce (juce::Component& component);

    /** Makes the choice on a given set of engines; false when already made. */
    bool applyOnce (Engines& engines);

private:
    void reset();
    void choose (Engines& engines);
};

/** An environment variable read as the C atol function reads it: leading digits count, else 0. */
long environmentInteger (const char* variableName);

} // namespace atrium5::ui
