// Tooltips drawn as dark rounded cards, with a short title before " — " set in bold.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace atrium5::ui
{

class GlassTooltipLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The laid-out tooltip text: a title of 1..47 characters before " — " in bold bright text,
        the rest (from the separator on) regular, wrapped by word at the given width. */
    static juce::TextLayout layoutTooltipText (const juce::String& text, float maxWidth);

    // juce::TooltipWindow::LookAndFeelMethods
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
};

/** A tooltip window that lives inside its parent rather than on the desktop, drawn with its own
    glass tooltip look. */
class GlassTooltipWindow : public juce::TooltipWindow
{
public:
    GlassTooltipWindow (juce::Component* parent, int delayMs);
    ~GlassTooltipWindow() override;

private:
    GlassTooltipLookAndFeel tooltipLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassTooltipWindow)
};

} // namespace atrium5::ui
