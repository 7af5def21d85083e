// A tiny processor with real parameters and an undo manager of its own, a listener that counts
// host gestures, a hand-driven clock, and helpers to fake mouse events and save snapshots.
#pragma once

#include "support/GuiTestSupport.h"
#include "support/HostLog.h"
#include "support/SilentProcessor.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>


namespace kittest
{

class TestProcessor final : public testsupport::SilentProcessor
{
public:
    TestProcessor()
        : SilentProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo())),
          state (*this, &undoManager, "PARAMETERS", createLayout())
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // Plain number text, as the product's own parameters have.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain",
                                                                 juce::NormalisableRange<float> (-60.0f, 0.0f, 0.5f), -12.0f));
        // A skewed frequency range.
        juce::NormalisableRange<float> frequencyRange (20.0f, 20000.0f);
        frequencyRange.setSkewForCentre (1000.0f);
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "freq", 1 }, "Frequency",
                                                                 frequencyRange, 1000.0f));
        // Text that carries its unit.
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "trim", 1 }, "Trim", juce::NormalisableRange<float> (-24.0f, 24.0f, 0.1f), 0.0f,
            juce::AudioParameterFloatAttributes()
                .withLabel ("dB")
                .withStringFromValueFunction ([] (float v, int) { return juce::String (v, 1) + " dB"; })));
        // A plain 0..1 range for proportion arithmetic.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mix", 1 }, "Mix",
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f), 0.3f));
        return layout;
    }

    juce::RangedAudioParameter& param (const juce::String& id) { return *state.getParameter (id); }

    float plain (const juce::String& id)
    {
        auto& p = param (id);
        return p.convertFrom0to1 (p.getValue());
    }

    /** Writes pending parameter changes into the state tree now (recording their undo actions),
        instead of waiting for the state's own timer. */
    void flushToTree() { state.copyState(); }

    const juce::String getName() const override { return "Kit test"; }

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState state;
};

using GestureCounter = testsupport::HostLog;

/** Lets the message loop run (timers included) until a condition holds or a generous limit passes. */
template <typename Condition>
bool pumpUntil (Condition condition, int limitMs = 5000)
{
    return testsupport::pumpUntil (condition, limitMs);
}

/** A millisecond clock the test moves by hand. */
struct ManualClock
{
    juce::uint32 now = 100000;
    std::function<juce::uint32()> function() { return [this] { return now; }; }
};

inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods,
                                    juce::int64 timeMs = 1000, bool wasDragged = false)
{
    const auto time = juce::Time (timeMs);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, time, position, time, 1, wasDragged);
}

inline juce::MouseWheelDetails notch (float deltaY)
{
    juce::MouseWheelDetails w {};
    w.deltaY = deltaY;
    w.isSmooth = false;
    return w;
}

constexpr auto leftButton = juce::ModifierKeys::leftButtonModifier;

/** Writes an image as a PNG of the given file name under the build folder. */
inline void savePng (const juce::Image& image, const juce::String& name)
{
    testsupport::writePng (image, juce::File (KORVALO_UI_KIT_SNAPSHOT_DIR), name);
}

/** Renders a component into a PNG under the build folder and hands back the image. */
inline juce::Image snapshot (juce::Component& c, const juce::String& fileName)
{
    auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    savePng (image, fileName);
    return image;
}

/** A component painted over a plain background, as a window would show it. */
inline juce::Image render (juce::Component& c, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    c.paintEntireComponent (g, false);
    return image;
}

/** The largest difference of one colour channel. */
inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

/** How many pixels of an image differ clearly from a colour. */
inline int pixelsDifferingFrom (const juce::Image& image, juce::Colour colour, int tolerance = 40)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);

            if (std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                    + std::abs (p.getBlue() - colour.getBlue()) > tolerance)
                ++count;
        }

    return count;
}

// A 64-bit FNV-1a hash of 32-bit words: golden values of what JUCE's own geometry code gives,
// recorded once, for code that must give the same bit for bit.
struct WordHash
{
    juce::uint64 value = 14695981039346656037ull;

    void add (juce::uint32 word) noexcept { value = (value ^ word) * 1099511628211ull; }
};

struct NamedPath
{
    const char* name;
    juce::Path path;
};

} // namespace kittest
