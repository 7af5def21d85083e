// A juce::Slider with the kit's feel: reset click, fine drag, drag snapping, and wheel or arrow-key
// runs held open as one drag notification (so one host gesture and one undo step) until idle.
#pragma once

#include "ui_kit/ui/Clocks.h"
#include "ui_kit/ui/Feel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace atrium5::ui
{

class FeelSlider : public juce::Slider,
                   public juce::Timer
{
public:
    FeelSlider() = default;
    ~FeelSlider() override;

    std::function<void()> onGestureStart;
    Feel feel;
    WheelAccumulator wheel;
    int stepIdleMs = 400;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details) override;
    bool keyPressed (const juce::KeyPress& key) override;

    void startedDragging() override;
    void stoppedDragging() override;
    double snapValue (double attemptedValue, DragMode dragMode) override;

    /** The idle check of a held step run; the timer runs it every 60 ms. */
    void timerCallback() override;

    void endStepGesture();
    bool beginInteraction (bool endStepFirst);
    void stepBy (int steps, bool fine);

    bool isStepRunOpen() const noexcept { return stepGesture != nullptr; }

    /** True from the drag-start notice to the drag-end notice: the listeners may hold a host gesture. */
    bool isDragNoticeOpen() const noexcept { return dragNoticeOpen; }

    /** Replaces the clock the step idle time is measured with. */
    void setClock (MillisecondClock newClock);

    /** Silences startedDragging for its lifetime, so the slider's own handlers announce interactions once. */
    class ScopedQuietStart
    {
    public:
        explicit ScopedQuietStart (FeelSlider& s);
        ~ScopedQuietStart();

    private:
        juce::Component::SafePointer<FeelSlider> slider;
        bool previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedQuietStart)
    };

private:
    juce::Point<float> virtualMouse;
    juce::Point<float> lastMouse;
    bool fineDrag = false;
    std::unique_ptr<juce::Slider::ScopedDragNotification> stepGesture;
    bool inStepStart = false;
    bool inGestureCallback = false;
    bool quietStart = false;
    bool dragNoticeOpen = false;
    juce::uint32 lastStepMs = 0;
    juce::Time lastWheelTime;
    MillisecondClock clock { systemMilliseconds };

    static constexpr int timerPeriodMs = 60;

    bool isFineKeyHeld (const juce::MouseEvent& e) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeelSlider)
};

} // namespace atrium5::ui
