// Renderer choice from "ATRIUM5_ENABLE_NATIVE_RENDERER" and "ATRIUM5_FORCE_SOFTWARE_RENDERER".
#include "ui_kit/ui/RendererSelection.h"

#include <cstdlib>

namespace atrium5::ui
{

// Skips C whitespace and one sign, then reads digits up to the first non-digit; an unset or
// non-numeric variable gives 0, and " -12abc" gives -12.
long environmentInteger (const char* variableName)
{
    const char* text = std::getenv (variableName);

    if (text == nullptr)
        return 0;

    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;

    const auto negative = *text == '-';

    if (*text == '-' || *text == '+')
        ++text;

    // Saturates instead of overflowing: only whether the number is zero matters to the callers.
    long value = 0;

    for (; *text >= '0' && *text <= '9'; ++text)
        value = value > 100000000L ? value : value * 10 + (*text - '0');

    return negative ? -value : value;
}

namespace
{
    // Forwards the three Engines calls to the window's live peer, so choose works the same on
    // screen as with the test engines.
    struct PeerEngines final : public RendererSelection::Engines
    {
        explicit PeerEngines (juce::ComponentPeer& p) : peer (p) {}

        juce::StringArray getAvailable() override   { return peer.getAvailableRenderingEngines(); }
        int getCurrent() override                   { return peer.getCurrentRenderingEngine(); }
        void setCurrent (int index) override        { peer.setCurrentRenderingEngine (index); }

        juce::ComponentPeer& peer;
    };
}

void RendererSelection::reset()
{
    availableEngines = {};
    currentEngine = {};
    currentIndex = -1;
    nativeRequested = false;
    nativeSelected = false;
}

void RendererSelection::choose (Engines& engines)
{
    const auto names = engines.getAvailable();
    availableEngines = names.joinIntoString (", ");

    const auto force = environmentInteger ("ATRIUM5_FORCE_SOFTWARE_RENDERER") != 0;
    // Forcing software wins: with both variables set, native is not requested and the software
    // renderer is chosen.
    const auto enable = ! force && environmentInteger ("ATRIUM5_ENABLE_NATIVE_RENDERER") != 0;
    nativeRequested = enable;

    // Native prefers Direct2D, then CoreGraphics; when neither is offered, nothing is switched and
    // the current engine stays.
    if (enable)
    {
        auto index = names.indexOf ("Direct2D");

        if (index < 0)
            index = names.indexOf ("CoreGraphics Renderer");

        if (index >= 0)
        {
            engines.setCurrent (index);
            nativeSelected = true;
        }
    }
    else if (const auto index = names.indexOf ("Software Renderer"); index >= 0)
    {
        engines.setCurrent (index);
    }

    // Records what the engines report as current, not the index asked for; an index outside the
    // names list is reported as "unknown".
    currentIndex = engines.getCurrent();
    currentEngine = juce::isPositiveAndBelow (currentIndex, names.size()) ? names[currentIndex] : juce::String ("unknown");
}

bool RendererSelection::applyOnce (juce::Component& component)
{
    if (applied)
        return false;

    // Clears the fields before each attempt, so a retry after an earlier failed attempt starts
    // fresh.
    reset();

    auto* peer = component.getPeer();

    // Not yet on screen: applied stays false, so a later call tries again.
    if (peer == nullptr)
        return false;

    PeerEngines engines (*peer);
    choose (engines);

    // Switching engines may recreate the window's peer; the choice only counts once it is back.
    applied = component.getPeer() != nullptr;
    return applied;
}

bool RendererSelection::applyOnce (Engines& engines)
{
    if (applied)
        return false;

    reset();
    choose (engines);
    // With given engines there is no peer to lose, so the choice counts at once.
    applied = true;
    return true;
}

} // namespace atrium5::ui
