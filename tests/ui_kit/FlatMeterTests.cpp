// The peak/RMS meter driven frame by frame: attack and release, the peak hold, the dB scale as
// pixels, readings beyond the range, the accent tint, repaints, and a screenshot.
#include "KitTestSupport.h"

#include "support/WindowSystemEvents.h"
#include "ui_kit/glass/FlatMeter.h"
#include "ui_kit/glass/GlassPalette.h"

#include <cmath>
#include <limits>
#include <string>

using atrium5::glass::FlatMeter;
namespace palette = atrium5::glass::palette;

namespace
{
void tickTimes (FlatMeter& meter, int count)
{
    for (int i = 0; i < count; ++i)
        meter.tick();
}

/** Holds a level until the bars have settled on it. */
void settle (FlatMeter& meter, float peak, float rms)
{
    meter.peakTarget = peak;
    meter.rmsTarget = rms;
    tickTimes (meter, 200);
}

juce::Image render (FlatMeter& meter) { return kittest::render (meter, juce::Colour (palette::windowBackground)); }

using kittest::channelDistance;

bool sameArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// A 40 x 200 meter: caption 16, value band 14, so the bars run from y0 = 20 for H = 162 pixels;
// the peak bar spans x 2..21.4, the RMS bar x 24.4..38.
constexpr int meterWidth = 40, meterHeight = 200;
constexpr int peakColumn = 11, rmsColumn = 31;
constexpr float barTop = 20.0f, barHeight = 162.0f;
const juce::Rectangle<int> valueBand (0, 186, meterWidth, 14);

class MeterTest : public ::testing::Test
{
protected:
    MeterTest() { meter.setBounds (0, 0, meterWidth, meterHeight); }

    FlatMeter meter { "IN" };
};
} // namespace

//==============================================================================
TEST_F (MeterTest, PeakRisesFastAndFallsByAQuarterOfTheGapPerFrame)
{
    meter.peakTarget = 0.0f;
    meter.tick();
    EXPECT_NEAR (meter.peakShown, -15.0f, 1e-4f);
    meter.tick();
    EXPECT_NEAR (meter.peakShown, -2.25f, 1e-4f);

    settle (meter, 0.0f, -100.0f);
    meter.peakTarget = -100.0f;
    auto previous = meter.peakShown;

    for (int i = 0; i < 10; ++i)
    {
        meter.tick();
        EXPECT_NEAR (meter.peakShown, previous + (-100.0f - previous) * 0.24f, 1e-3f) << "frame " << i;
        previous = meter.peakShown;
    }
}

TEST_F (MeterTest, RmsRisesByHalfTheGapAndFallsSlowly)
{
    meter.rmsTarget = -20.0f;
    meter.tick();
    EXPECT_NEAR (meter.rmsShown, -60.0f, 1e-4f);
    meter.tick();
    EXPECT_NEAR (meter.rmsShown, -40.0f, 1e-4f);

    settle (meter, -100.0f, -20.0f);
    meter.rmsTarget = -100.0f;
    meter.tick();
    EXPECT_NEAR (meter.rmsShown, -20.0f - 80.0f * 0.14f, 1e-3f);
    meter.tick();
    EXPECT_NEAR (meter.rmsShown, -31.2f - 68.8f * 0.14f, 1e-3f);

    // The two bars keep their own ballistics: the peak has not moved.
    EXPECT_FLOAT_EQ (meter.peakShown, -100.0f);
}

TEST_F (MeterTest, TheHoldStaysTwentyFourFramesThenFallsButNotBelowThePeak)
{
    settle (meter, 0.0f, -100.0f);
    const auto held = meter.holdLevel;
    EXPECT_NEAR (held, 0.0f, 1e-3f);

    // The peak falls to -3 dB; the line waits 24 frames.
    meter.peakTarget = -3.0f;

    for (int frame = 1; frame <= 24; ++frame)
    {
        meter.tick();
        EXPECT_EQ (meter.holdLevel, held) << "frame " << frame;
    }

    EXPECT_EQ (meter.holdTicks, 0);

    // Then 0.7 dB per frame ...
    meter.tick();
    EXPECT_NEAR (meter.holdLevel, held - 0.7f, 1e-4f);
    meter.tick();
    EXPECT_NEAR (meter.holdLevel, held - 1.4f, 1e-4f);
    meter.tick();
    EXPECT_NEAR (meter.holdLevel, held - 2.1f, 1e-4f);

    // ... until it meets the shown peak, where it stays.
    meter.tick();
    EXPECT_NEAR (meter.holdLevel, -2.8f, 1e-4f);
    meter.tick();
    EXPECT_NEAR (meter.holdLevel, meter.peakShown, 1e-4f);
    tickTimes (meter, 50);
    EXPECT_NEAR (meter.holdLevel, -3.0f, 1e-3f);
    EXPECT_GE (meter.holdLevel, meter.peakShown);

    // A new peak above the line takes it up at once and restarts the wait.
    meter.peakTarget = 3.0f;
    meter.tick();
    EXPECT_EQ (meter.holdLevel, meter.peakShown);
    EXPECT_EQ (meter.holdTicks, 24);
}

TEST_F (MeterTest, OnlyAMoveToAnotherPixelRowOrANewTextRepaints)
{
    // The first frame always paints, even on silence.
    meter.tick();
    EXPECT_EQ (meter.paintedPeak, -100.0f);
    EXPECT_EQ (meter.paintedRms, -100.0f);
    EXPECT_EQ (meter.paintedHold, -100.0f);

    // On this meter 1 dB is 162 / 66 = 2.45 pixels, and -27 dB lies exactly on the pixel edge
    // y = 101. Levels are set as they stand after the ballistics (targets equal to the shown
    // levels move nothing), with the hold kept in place.
    struct Case
    {
        const char* what;
        float scale;
        float peak, rms, hold;
        float newPeak, newRms, newHold;
        bool repaints;
        bool text = false; // the value's rows change
    };

    const Case cases[] {
        { "nothing moves", 1.0f, -27.0f, -30.0f, -20.0f, -27.0f, -30.0f, -20.0f, false },
        { "the peak falls 0.1 dB within its pixel row", 1.0f, -27.0f, -30.0f, -20.0f, -27.1f, -30.0f, -20.0f, false },
        { "the peak falls 0.3 dB into the next row", 1.0f, -27.0f, -30.0f, -20.0f, -27.3f, -30.0f, -20.0f, true },
        { "0.2 dB stays within a pixel at 1x", 1.0f, -27.0f, -30.0f, -20.0f, -27.2f, -30.0f, -20.0f, false },
        { "0.2 dB crosses a physical pixel at 2x", 2.0f, -27.0f, -30.0f, -20.0f, -27.2f, -30.0f, -20.0f, true },
        { "the RMS falls 0.1 dB", 1.0f, -40.0f, -27.0f, -20.0f, -40.0f, -27.1f, -20.0f, false },
        { "the RMS falls 0.3 dB", 1.0f, -40.0f, -27.0f, -20.0f, -40.0f, -27.3f, -20.0f, true },
        { "the held text changes while its line keeps its row", 1.0f, -40.0f, -40.0f, -26.96f, -40.0f, -40.0f, -26.94f, true, true },
        { "the hold falls 0.02 dB with the same text and row", 1.0f, -40.0f, -40.0f, -26.92f, -40.0f, -40.0f, -26.94f, false },
    };

    for (const auto& c : cases)
    {
        const auto setShown = [this] (float peak, float rms, float hold)
        {
            meter.peakShown = meter.peakTarget = peak;
            meter.rmsShown = meter.rmsTarget = rms;
            meter.holdLevel = hold;
            meter.holdTicks = 10;
        };

        meter.paintScale = c.scale;
        setShown (c.peak, c.rms, c.hold);
        meter.paintedPeak = meter.paintedHold = meter.paintedRms = 1.0e9f;
        meter.tick();
        ASSERT_EQ (meter.paintedPeak, c.peak) << c.what;

        setShown (c.newPeak, c.newRms, c.newHold);

        // What is repainted: a few rows around each edge that moved, and the value's rows when the
        // text changed; never the caption, and never the rest of the bars.
        const auto area = meter.changedArea();
        EXPECT_EQ (area.isEmpty(), ! c.repaints) << c.what;

        if (c.repaints)
        {
            const auto bounds = area.getBounds();
            EXPECT_EQ (bounds.getWidth(), meterWidth) << c.what;
            EXPECT_GE (bounds.getY(), 16) << c.what << " " << bounds.toString();
            EXPECT_EQ (area.containsRectangle (valueBand), c.text) << c.what << " " << bounds.toString();

            if (! c.text)
            {
                EXPECT_LT (bounds.getHeight(), 12) << c.what << " " << bounds.toString();
            }
        }

        meter.tick();

        if (c.repaints)
        {
            EXPECT_EQ (meter.paintedPeak, c.newPeak) << c.what;
            EXPECT_EQ (meter.paintedRms, c.newRms) << c.what;
            EXPECT_EQ (meter.paintedHold, c.newHold) << c.what;
        }
        else
        {
            EXPECT_EQ (meter.paintedPeak, c.peak) << c.what;
            EXPECT_EQ (meter.paintedRms, c.rms) << c.what;
            EXPECT_EQ (meter.paintedHold, c.hold) << c.what;
        }
    }
}

TEST_F (MeterTest, ASteadySignalStopsRepaintingTheWindow)
{
    struct CountingMeter : FlatMeter
    {
        using FlatMeter::FlatMeter;
        void paint (juce::Graphics& g) override
        {
            ++paints;
            lastClip = g.getClipBounds();
            FlatMeter::paint (g);
        }

        int paints = 0;
        juce::Rectangle<int> lastClip;
    } counting ("OUT");

    counting.setBounds (50, 50, meterWidth, meterHeight);
    counting.addToDesktop (0);
    counting.setVisible (true);

    settle (counting, -10.0f, -18.0f);
    ASSERT_TRUE (kittest::pumpUntil ([&] { return counting.paints > 0; }));
    testsupport::deliverWindowSystemEvents (counting);
    kittest::pumpUntil ([] { return false; }, 300);

    const auto paintsWhenSteady = counting.paints;
    tickTimes (counting, 30);
    kittest::pumpUntil ([] { return false; }, 300);
    EXPECT_EQ (counting.paints, paintsWhenSteady);

    counting.peakTarget = -4.0f;
    counting.tick();
    EXPECT_TRUE (kittest::pumpUntil ([&] { return counting.paints > paintsWhenSteady; }));

    // The bars and the held value changed, the caption above them did not.
    EXPECT_GE (counting.lastClip.getY(), 16) << counting.lastClip.toString();

    counting.removeFromDesktop();
}

TEST_F (MeterTest, LevelsMapLinearlyFromMinusSixtyToPlusSix)
{
    struct Case { float level; float top; };

    // 11 dB is 27 pixels of a 162-pixel bar; the ends and everything beyond them clamp.
    for (const auto& c : { Case { 6.0f, 20.0f }, Case { -5.0f, 47.0f }, Case { -16.0f, 74.0f }, Case { -27.0f, 101.0f },
                           Case { -38.0f, 128.0f }, Case { -49.0f, 155.0f }, Case { -60.0f, 182.0f },
                           Case { 8.5f, 20.0f }, Case { -100.0f, 182.0f } })
        EXPECT_FLOAT_EQ (meter.levelTop (c.level, barTop, barHeight), c.top) << c.level << " dB";

    // The drawn bars start on those rows: the row above is bare track, the row itself is lit.
    const juce::Colour trackColour (palette::track);

    for (const auto& c : { Case { 6.0f, 20.0f }, Case { -5.0f, 47.0f }, Case { -27.0f, 101.0f }, Case { -49.0f, 155.0f } })
    {
        meter.peakShown = c.level;
        meter.rmsShown = c.level;
        meter.holdLevel = -100.0f; // the hold line out of the way, on the bottom edge
        const auto image = render (meter);
        const auto row = (int) c.top;

        for (const auto column : { peakColumn, rmsColumn })
        {
            EXPECT_GT (channelDistance (image.getPixelAt (column, row), trackColour), 12) << c.level << " dB, x " << column;
            EXPECT_GT (channelDistance (image.getPixelAt (column, 180), trackColour), 12) << c.level << " dB, x " << column;

            if (row > 20)
            {
                EXPECT_LE (channelDistance (image.getPixelAt (column, row - 1), trackColour), 2) << c.level << " dB, x " << column;
            }
        }
    }
}

TEST_F (MeterTest, TheHoldLineSitsOnItsLevelAndPinsAtTheTopWhenOver)
{
    const juce::Colour hold (palette::meterHold);
    struct Case { float level; int row; };

    // The line is 1.6 pixels thick, centred on the level's row boundary.
    for (const auto& c : { Case { -27.0f, 101 }, Case { 8.5f, 20 }, Case { 40.0f, 20 }, Case { -100.0f, 182 } })
    {
        meter.holdLevel = c.level;
        const auto image = render (meter);

        for (const auto column : { 3, peakColumn, rmsColumn, 37 })
        {
            const auto brightest = juce::jmax (image.getPixelAt (column, c.row - 1).getBrightness(),
                                               image.getPixelAt (column, c.row).getBrightness());
            EXPECT_GT (brightest, hold.getBrightness() * 0.6f) << c.level << " dB, x " << column;
        }

        EXPECT_LT (image.getPixelAt (peakColumn, c.row - 4).getBrightness(), 0.3f) << c.level << " dB";
    }
}

TEST_F (MeterTest, OverTheTopTheBarIsFullAndTheTextKeepsTheHeldValue)
{
    settle (meter, 12.0f, 9.0f);
    EXPECT_NEAR (meter.holdLevel, 12.0f, 1e-3f);
    const auto over = render (meter);

    // Both bars lit from their top row.
    EXPECT_GT (channelDistance (over.getPixelAt (peakColumn, 20), juce::Colour (palette::track)), 40);
    EXPECT_GT (channelDistance (over.getPixelAt (rmsColumn, 21), juce::Colour (palette::track)), 12);

    // Bars and line look the same as at exactly +6 dB; only the reading tells the difference.
    FlatMeter atTop ("IN");
    atTop.setBounds (meter.getBounds());
    atTop.peakShown = 6.0f;
    atTop.rmsShown = 6.0f;
    atTop.holdLevel = 6.0f;
    meter.rmsShown = 6.0f;
    const auto top = render (atTop);
    const auto overNow = render (meter);

    EXPECT_TRUE (sameArea (overNow, top, { 0, 16, meterWidth, 170 }));
    EXPECT_FALSE (sameArea (overNow, top, valueBand));
}

TEST_F (MeterTest, MinusNinetyAndBelowReadMinusInf)
{
    const auto valueImage = [this] (float hold)
    {
        meter.holdLevel = hold;
        return render (meter);
    };

    const auto silent = valueImage (-100.0f);
    EXPECT_TRUE (sameArea (valueImage (-90.0f), silent, valueBand));
    EXPECT_TRUE (sameArea (valueImage (-250.0f), silent, valueBand));
    EXPECT_FALSE (sameArea (valueImage (-89.9f), silent, valueBand));
    EXPECT_FALSE (sameArea (valueImage (-12.0f), silent, valueBand));

    // One decimal: 8.54 and 8.46 both read 8.5; 8.6 does not.
    const auto eightFive = valueImage (8.5f);
    EXPECT_TRUE (sameArea (valueImage (8.54f), eightFive, valueBand));
    EXPECT_TRUE (sameArea (valueImage (8.46f), eightFive, valueBand));
    EXPECT_FALSE (sameArea (valueImage (8.6f), eightFive, valueBand));
}

TEST_F (MeterTest, AFillOfOnePixelOrLessIsNotDrawn)
{
    // -59.6 dB lies 0.98 pixels above the bottom of the bar, -59.0 dB 2.45 pixels.
    meter.holdLevel = -100.0f;
    meter.rmsShown = -100.0f;
    const auto empty = render (meter);
    const juce::Rectangle<int> peakBar (2, 20, 19, 162);

    meter.peakShown = -59.6f;
    EXPECT_TRUE (sameArea (render (meter), empty, peakBar));

    meter.peakShown = -59.0f;
    EXPECT_FALSE (sameArea (render (meter), empty, peakBar));
}

TEST_F (MeterTest, TheAccentTintsAQuarterOfTheWayTheShortWayRoundTheHueCircle)
{
    EXPECT_FALSE (meter.showScale);
    const auto withoutScale = render (meter);

    const juce::Colour base (0xff86d4f2), accent (palette::accent);
    meter.setColour (accent);
    EXPECT_TRUE (meter.showScale);

    // The accent's hue (about 9 degrees) lies 188 degrees below the bars' blue (about 197) but only
    // 172 degrees above it: a quarter of the short way is about 240 degrees, not 150.
    EXPECT_NEAR (meter.barColour.getHue() * 360.0f, 239.8f, 1.0f);
    EXPECT_NEAR (meter.barColour.getSaturation(),
                 base.getSaturation() + 0.25f * (accent.getSaturation() - base.getSaturation()), 0.01f);
    EXPECT_NEAR (meter.barColour.getBrightness(),
                 base.getBrightness() + 0.25f * (accent.getBrightness() - base.getBrightness()), 0.01f);
    EXPECT_EQ (meter.barColour.getAlpha(), 255);

    const auto tinted = meter.barColour;
    meter.setColour (accent);
    EXPECT_EQ (meter.barColour, tinted) << "the tint is taken from the bars' own blue, not compounded";

    // A translucent colour still gives opaque bars; the bars' own colour tints to itself.
    meter.setColour (juce::Colour (0x4086d4f2));
    EXPECT_EQ (meter.barColour.getAlpha(), 255);
    meter.setColour (base);
    EXPECT_LE (channelDistance (meter.barColour, base), 1);

    // The scale lines at -12, -24 and -48 dB appear on the empty bars.
    const auto withScale = render (meter);

    for (const auto level : { -12.0f, -24.0f, -48.0f })
    {
        const auto row = (int) std::floor (meter.levelTop (level, barTop, barHeight));
        EXPECT_FALSE (sameArea (withScale, withoutScale, { 2, row - 1, 36, 3 })) << level << " dB";
    }

    EXPECT_TRUE (sameArea (withScale, withoutScale, { 2, 70, 36, 10 })) << "nothing between the scale lines";
}

TEST_F (MeterTest, ALevelThatIsNotANumberDoesNotJamTheMeter)
{
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
    {
        FlatMeter fresh ("IN");
        fresh.setBounds (meter.getBounds());
        fresh.peakTarget = bad;
        fresh.rmsTarget = bad;
        tickTimes (fresh, 3);
        render (fresh);

        settle (fresh, -6.0f, -12.0f);
        EXPECT_NEAR (fresh.peakShown, -6.0f, 1e-3f) << bad;
        EXPECT_NEAR (fresh.rmsShown, -12.0f, 1e-3f) << bad;
        EXPECT_TRUE (std::isfinite (fresh.holdLevel)) << bad;
    }
}

TEST_F (MeterTest, ANewMeterIsEmptyTakesNoInputAndNamesItself)
{
    EXPECT_EQ (meter.getTitle(), "IN level meter");
    EXPECT_EQ (meter.getDescription(), "Peak and RMS level in dB");
    EXPECT_FALSE (meter.getWantsKeyboardFocus());

    bool clicks = true, childClicks = true;
    meter.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);

    EXPECT_FLOAT_EQ (meter.peakShown, -100.0f);
    EXPECT_FLOAT_EQ (meter.holdLevel, -100.0f);

    // Component's own colour ids still reach the component.
    meter.setColour (1234, juce::Colours::red);
    EXPECT_EQ (meter.findColour (1234), juce::Colours::red);
    EXPECT_FALSE (meter.showScale);
}

TEST_F (MeterTest, ScreenshotOfAQuietAndALoudMeter)
{
    struct Sheet : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (palette::windowBackground)); }
    } sheet;
    sheet.setBounds (0, 0, 150, 220);

    FlatMeter input ("INPUT"), output ("OUTPUT"), fresh ("NEW");
    input.setBounds (6, 10, 40, 200);
    output.setBounds (56, 10, 40, 200);
    fresh.setBounds (106, 10, 40, 200);

    for (auto* m : { &input, &output, &fresh })
        sheet.addAndMakeVisible (m);

    output.setColour (juce::Colour (palette::accent));

    settle (input, -9.0f, -20.0f);
    settle (output, 2.0f, -4.0f);
    output.peakTarget = -14.0f; // falling away from the held peak
    tickTimes (output, 6);

    const auto image = kittest::snapshot (sheet, "flat-meters.png");

    // Each bar starts on its level's row in the picture: bare track just above it, lit just below.
    const juce::Colour trackColour (palette::track);
    const auto litFrom = [&] (FlatMeter& m, int column, float level)
    {
        const auto top = juce::roundToInt (m.levelTop (level, barTop, barHeight)) + m.getY();
        const auto x = m.getX() + column;
        EXPECT_LE (channelDistance (image.getPixelAt (x, top - 3), trackColour), 2) << m.getName() << " " << level;
        EXPECT_GT (channelDistance (image.getPixelAt (x, top + 3), trackColour), 12) << m.getName() << " " << level;
    };

    litFrom (input, peakColumn, -9.0f);
    litFrom (input, rmsColumn, -20.0f);
    litFrom (output, rmsColumn, -4.0f);
    litFrom (output, peakColumn, output.peakShown);

    // The loud meter's hold line stays at the +2 dB it held, above its falling peak.
    const auto holdRow = (int) output.levelTop (2.0f, barTop, barHeight) + output.getY();
    EXPECT_GT (juce::jmax (image.getPixelAt (output.getX() + 3, holdRow - 1).getBrightness(),
                           image.getPixelAt (output.getX() + 3, holdRow).getBrightness()),
               juce::Colour (palette::meterHold).getBrightness() * 0.6f);
    EXPECT_LT (output.peakShown, 0.0f);

    // The new meter shows bare track from top to bottom.
    for (const auto column : { peakColumn, rmsColumn })
        for (const auto row : { 30, 100, 180 })
            EXPECT_LE (channelDistance (image.getPixelAt (fresh.getX() + column, fresh.getY() + row), trackColour), 2) << row;
}

// What a tick repaints, painted over the picture before it, gives the picture a whole paint gives:
// the texts skipped outside the repainted rows and the outline kept from paint to paint change no
// pixel, also after a resize and at another pixel scale.
TEST_F (MeterTest, ARepaintOfTheChangedAreaDrawsWhatAWholePaintDraws)
{
    meter.setColour (juce::Colour (0xffe5533a)); // shows the scale and its outline

    const auto paint = [this] (juce::Image& image, float scale, const juce::RectangleList<int>& area)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (area);
        g.fillAll (juce::Colour (palette::windowBackground));
        meter.paintEntireComponent (g, true);
    };

    struct Levels
    {
        const char* what;
        float peak, rms, hold;
    };

    const Levels steps[] {
        { "a jump: bars and held text", -6.0f, -20.0f, -6.0f },
        { "a fall: bars only", -8.0f, -21.0f, -6.0f },
        { "the hold line moves", -8.0f, -21.0f, -70.0f },
        { "the held text alone (the line stays at the scale's foot)", -8.0f, -21.0f, -75.0f },
        { "the RMS bar down to a fill of about three pixels, whose foot is rounded less", -8.0f, -58.3f, -75.0f },
        { "the RMS bar down to a fill of a few pixels", -8.0f, -59.0f, -75.0f },
        { "the RMS fill gone", -8.0f, -100.0f, -75.0f },
        { "the RMS fill back, and the peak up a pixel", -7.5f, -58.0f, -75.0f },
        { "the peak down two pixels, the RMS within its pixel row", -8.5f, -58.04f, -75.0f },
    };

    for (const auto scale : { 1.0f, 2.0f })
    {
        for (const auto height : { meterHeight, meterHeight - 37 })
        {
            meter.setSize (meterWidth, height);
            const auto setShown = [this] (float peak, float rms, float hold)
            {
                meter.peakShown = peak;
                meter.rmsShown = rms;
                meter.holdLevel = hold;
                meter.paintedPeak = peak;
                meter.paintedRms = rms;
                meter.paintedHold = hold;
            };

            // A whole paint of this meter, or of a new one showing the same (nothing kept from before).
            const auto whole = [&] (FlatMeter& m)
            {
                juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) meterWidth * scale),
                                   juce::roundToInt ((float) height * scale), true);
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.fillAll (juce::Colour (palette::windowBackground));
                m.paintEntireComponent (g, true);
                return image;
            };

            setShown (-30.0f, -34.0f, -30.0f);
            auto part = whole (meter);

            for (const auto& step : steps)
            {
                meter.peakShown = step.peak;
                meter.rmsShown = step.rms;
                meter.holdLevel = step.hold;
                const auto area = meter.changedArea();
                ASSERT_FALSE (area.isEmpty()) << step.what;
                ASSERT_LT (area.getBounds().getHeight(), height) << step.what;
                setShown (step.peak, step.rms, step.hold);

                paint (part, scale, area);

                FlatMeter fresh { "IN" };
                fresh.setColour (juce::Colour (0xffe5533a));
                fresh.setSize (meterWidth, height);
                fresh.peakShown = step.peak;
                fresh.rmsShown = step.rms;
                fresh.holdLevel = step.hold;
                EXPECT_TRUE (sameArea (part, whole (fresh), part.getBounds()))
                    << step.what << " at scale " << scale << ", height " << height << ", area " << area.getBounds().toString();
            }
        }
    }
}
