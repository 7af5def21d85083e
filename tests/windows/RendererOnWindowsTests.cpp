// The renderer choice on a real Windows window: JUCE 7.0.5 offers no native engine there, so the
// choice runs and the window draws with the software renderer even when the native one is asked for.
#include "support/ScopedEnvironment.h"
#include "ui_kit/ui/RendererSelection.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

using atrium5::ui::RendererSelection;
using testsupport::ScopedEnvironment;

TEST (WindowsRenderer, NativeRequestFindsNoEngineAndStaysOnSoftware)
{
    for (const auto& enable : { std::optional<std::string>(), std::optional<std::string> ("1") })
    {
        const ScopedEnvironment native ("ATRIUM5_ENABLE_NATIVE_RENDERER", enable);
        const ScopedEnvironment software ("ATRIUM5_FORCE_SOFTWARE_RENDERER", std::nullopt);

        juce::Component window;
        window.setBounds (0, 0, 200, 100);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);

        RendererSelection selection;
        ASSERT_TRUE (selection.applyOnce (window));
        EXPECT_EQ (selection.availableEngines, "Software Renderer");
        EXPECT_EQ (selection.currentEngine, "Software Renderer");
        EXPECT_EQ (selection.currentIndex, 0);
        EXPECT_EQ (selection.nativeRequested, enable.has_value());
        EXPECT_FALSE (selection.nativeSelected);

        window.removeFromDesktop();
    }
}
