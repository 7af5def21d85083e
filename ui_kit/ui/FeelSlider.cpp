// The kit's slider: JUCE's slider with the shared feel added on top.
#include "ui_kit/ui/FeelSlider.h"

namespace atrium5::ui
{

FeelSlider::~FeelSlider()
{
    // Releasing the held notification closes any host gesture the attachment opened for the run.
    stopTimer();
    // Moving the notification out before the base slider is gone lets it end while the slider
    // still exists.
    stepGesture.reset();
    onGestureStart = nullptr;
}

// Saves the current flag and sets it. The destructor puts the saved value back only if the slider
// still exists, so nested scopes unwind to the outer setting.
FeelSlider::ScopedQuietStart::ScopedQuietStart (FeelSlider& s)
    : slider (&s), previous (s.quietStart)
{
    s.quietStart = true;
}

FeelSlider::ScopedQuietStart::~ScopedQuietStart()
{
    if (auto* s = slider.getComponent())
        s->quietStart = previous;
}

void FeelSlider::setClock (MillisecondClock newClock)
{
    // A null clock puts systemMilliseconds back.
    clock = newClock != nullptr ? std::move (newClock) : MillisecondClock (systemMilliseconds);
}

bool FeelSlider::isFineKeyHeld (const juce::MouseEvent& e) const
{
    return (e.mods.getRawFlags() & hostModifierKeys().fine.getRawFlags()) != 0;
}

// While inGestureCallback is set, mouseDown, mouseDoubleClick and stepBy return at once, so
// onGestureStart cannot re-enter. If the slider is deleted along the way the flag is left alone.
// The result is false as well when the callback disabled the slider.
bool FeelSlider::beginInteraction (bool endStepFirst)
{
    if (inGestureCallback)
        return false;

    juce::Component::SafePointer<FeelSlider> safeThis (this);
    inGestureCallback = true;

    if (endStepFirst)
        endStepGesture();

    if (safeThis == nullptr)
        return false;

    if (onGestureStart != nullptr)
    {
        auto callback = onGestureStart;
        callback();
    }

    if (safeThis == nullptr)
        return false;

    inGestureCallback = false;
    return isEnabled();
}

void FeelSlider::endStepGesture()
{
    stopTimer();

    if (stepGesture != nullptr)
    {
        // Move it out first: the listeners told of the end may call back in here.
        auto ending = std::move (stepGesture);
        ending.reset();
    }
}

void FeelSlider::mouseDown (const juce::MouseEvent& e)
{
    if (inGestureCallback)
        return;

    juce::Component::SafePointer<FeelSlider> safeThis (this);

    if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
    {
        // Other buttons end any step run and go to JUCE's default handling.
        endStepGesture();

        if (safeThis != nullptr)
            juce::Slider::mouseDown (e);

        return;
    }

    if (! beginInteraction (true))
        return;

    // Keeps startedDragging from ending the run or calling onGestureStart a second time, since
    // beginInteraction already did both.
    ScopedQuietStart quiet (*this);

    if (isDoubleClickReturnEnabled() && hasResetModifiers (e))
    {
        // The notification brackets the single setValue as one host gesture and ends when the
        // pointer is destroyed on return.
        auto notification = std::make_unique<juce::Slider::ScopedDragNotification> (*this);

        if (safeThis == nullptr)
        {
            // A drag-start listener deleted the slider: ending the notification would touch the dead
            // slider. Whoever owned it ends the gesture it began (see isDragNoticeOpen).
            notification.release();
            return;
        }

        setValue (getDoubleClickReturnValue(), juce::sendNotificationSync);

        if (safeThis == nullptr)
            notification.release();

        return;
    }

    // The virtual position starts at the real one; mouseDrag moves it by scaled deltas.
    virtualMouse = lastMouse = e.position;
    fineDrag = isFineKeyHeld (e);
    juce::Slider::mouseDown (e);
}

void FeelSlider::mouseDrag (const juce::MouseEvent& e)
{
    fineDrag = isFineKeyHeld (e);

    const auto scale = fineDrag ? (float) feel.fineDragScale : 1.0f;
    // For example, with fineDragScale 0.1, a real move of 50 px moves the virtual point 5 px.
    // Pressing or releasing the fine key mid-drag changes the scale from that point on, without a
    // jump.
    virtualMouse += (e.position - lastMouse) * scale;
    lastMouse = e.position;

    if (isEnabled())
        juce::Slider::mouseDrag (e.withNewPosition (virtualMouse));
}

void FeelSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Component::SafePointer<FeelSlider> safeThis (this);
    // Released at the virtual position, so JUCE's final value matches the scaled drag.
    juce::Slider::mouseUp (e.withNewPosition (virtualMouse));

    if (safeThis != nullptr)
        fineDrag = false;
}

void FeelSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (inGestureCallback)
        return;

    if (! e.mods.isLeftButtonDown())
    {
        if (isEnabled())
            juce::Slider::mouseDoubleClick (e);

        return;
    }

    if (beginInteraction (true))
    {
        ScopedQuietStart quiet (*this);
        juce::Slider::mouseDoubleClick (e);
    }
}

void FeelSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    const auto style = getSliderStyle();
    const auto multiValue = style == TwoValueHorizontal || style == TwoValueVertical
                         || style == ThreeValueHorizontal || style == ThreeValueVertical;

    if (! isEnabled() || ! isScrollWheelEnabled() || multiValue)
    {
        // Disabled sliders, wheel-off sliders and multi-value styles keep JUCE's own wheel
        // handling.
        juce::Slider::mouseWheelMove (e, details);
        return;
    }

    // Some platforms deliver the same wheel event twice.
    if (e.eventTime == lastWheelTime)
        return;

    lastWheelTime = e.eventTime;

    // A held button or an empty range consumes the event without stepping.
    if (e.mods.isAnyMouseButtonDown() || getMaximum() <= getMinimum())
        return;

    const auto steps = wheel.consume (details, e.eventTime.toMilliseconds());

    if (steps != 0)
    {
        juce::Component::SafePointer<FeelSlider> safeThis (this);

        // An open text box is closed with its typed text kept before the wheel steps the value.
        for (auto* child : getChildren())
            if (auto* valueBox = dynamic_cast<juce::Label*> (child); valueBox != nullptr && valueBox->isBeingEdited())
                valueBox->hideEditor (false);

        if (safeThis != nullptr)
            stepBy (steps, e.mods.isShiftDown());
    }
    else if (stepGesture != nullptr)
    {
        // No whole step yet, but the idle timer is pushed back.
        lastStepMs = clock(); // a slow smooth scroll keeps the run open
    }
}

bool FeelSlider::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    // Arrow keys step; Shift selects the fine step.
    if (const auto direction = arrowKeyStep (key); direction != 0)
    {
        stepBy (direction, key.getModifiers().isShiftDown());
        return true;
    }

    return juce::Slider::keyPressed (key);
}

void FeelSlider::startedDragging()
{
    // Before any listener hears of the start, so that an owner deleted by one can still tell.
    dragNoticeOpen = true;

    if (quietStart)
        return;

    juce::Component::SafePointer<FeelSlider> safeThis (this);

    // Skipped while stepBy is opening its run's own notification, so the run does not end itself.
    if (! inStepStart)
        endStepGesture();

    if (safeThis != nullptr && onGestureStart != nullptr)
    {
        auto callback = onGestureStart;
        callback();
    }
}

void FeelSlider::stoppedDragging()
{
    dragNoticeOpen = false;
}

double FeelSlider::snapValue (double attemptedValue, DragMode dragMode)
{
    // Values that JUCE sets without dragging, and fine drags, are never snapped.
    if (dragMode == notDragging || fineDrag)
        return attemptedValue;

    return applySnap (attemptedValue, feel);
}

void FeelSlider::stepBy (int steps, bool fine)
{
    if (inGestureCallback || ! isEnabled())
        return;

    // Only the first step of a run asks beginInteraction; later steps join the open run.
    if (stepGesture == nullptr && ! beginInteraction (false))
        return;

    juce::Component::SafePointer<FeelSlider> safeThis (this);
    ScopedQuietStart quiet (*this);

    lastStepMs = clock();

    if (stepGesture == nullptr)
    {
        inStepStart = true;
        // The notification is kept in stepGesture across events, so a run of wheel or key steps is
        // one host gesture until endStepGesture or the idle timer closes it.
        auto notification = std::make_unique<juce::Slider::ScopedDragNotification> (*this);

        if (safeThis == nullptr)
        {
            // A listener deleted the slider: ending the notification would touch the dead slider.
            notification.release();
            return;
        }

        inStepStart = false;
        stepGesture = std::move (notification);
    }

    if (! isTimerRunning())
        startTimer (timerPeriodMs);

    if (safeThis == nullptr)
        return;

    auto value = getValue();
    const auto direction = steps > 0 ? 1 : -1;

    for (auto remaining = std::abs ((long long) steps); remaining > 0; --remaining)
    {
        const auto before = value;

        if (feel.stepMode == StepMode::normalised)
        {
            const auto size = fine ? feel.fineStep : feel.normalStep;

            if (size <= 0.0)
                continue;

            // Normalised steps use the slider's own proportion mapping, so a skewed range steps
            // evenly along its travel. For example, a proportion of 0.23 with step 0.05 goes up to
            // 0.25.
            const auto proportion = nextGridStep (valueToProportionOfLength (value) / size, direction) * size;
            value = proportionOfLengthToValue (juce::jlimit (0.0, 1.0, proportion));
        }
        else
        {
            value = stepValue (value, direction, feel, fine, getMinimum(), getMaximum());
        }

        // A step that changes nothing ends the loop early.
        if (value == before) // pinned at an end: more steps change nothing
            break;
    }

    // All steps of one event are sent as a single value change.
    setValue (value, juce::sendNotificationSync);
}

void FeelSlider::timerCallback()
{
    // Unsigned subtraction handles the clock wrapping around; for example, lastStepMs 4294967290
    // and clock 10 give 16 ms.
    if ((juce::uint32) (clock() - lastStepMs) >= (juce::uint32) stepIdleMs)
        endStepGesture();
}

} // namespace atrium5::ui
