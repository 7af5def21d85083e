// The full-window overlay that lists every shortcut row under its section heading, key names drawn
// as small chips, in a scrolling card that Escape or a click outside closes.
#pragma once

#include "ui_kit/ui/ShortcutList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace atrium5::ui
{

class ShortcutSheet : public juce::Component,
                      public juce::SettableTooltipClient
{
public:
    /** The scrolled list: section headings, key chips and descriptions of a copy of the rows. */
    class ListComponent : public juce::Component
    {
    public:
        ListComponent() = default;

        /** One space-separated piece of a keys text as the list lays it out. */
        struct KeysToken
        {
            juce::String text;
            bool chip = false; // drawn as a key chip rather than as plain words
            float width = 0.0f;
        };

        /** How a keys text is cut into plain words and chips; "CMD + click" is chip, plain "+", plain "click". */
        static std::vector<KeysToken> layoutKeys (const juce::String& keysText);

        /** The width the tokens of a keys text take, a 4 px gap after each included. */
        static float keysWidth (const juce::String& keysText);

        /** Rows, headings and their gaps, for the rows held now. */
        int getContentHeight() const;

        /** The keys column that fits the widest keys text held now, kept within 110..240. */
        int measureKeysColumnWidth() const;

        void paint (juce::Graphics&) override;

        std::vector<ShortcutEntry> entries;
        int keysColumnWidth = 150;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListComponent)
    };

    /** A hidden-content sheet that wants the keyboard focus; its owner sizes it, fills `list.entries`,
        lays it out and shows it. */
    ShortcutSheet();
    ~ShortcutSheet() override;

    /** Makes the sheet invisible, then tells `onClose`. */
    void hide();

    /** The card as the last layout placed it, in the sheet's coordinates. */
    juce::Rectangle<int> getCardBounds() const noexcept { return card; }

    juce::Viewport& getViewport() noexcept { return viewport; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void parentSizeChanged() override;

    std::function<void()> onClose;

private:
    juce::Rectangle<int> card;
    juce::Viewport viewport;

public:
    ListComponent list;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShortcutSheet)
};

} // namespace atrium5::ui
