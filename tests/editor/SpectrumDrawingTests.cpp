// What the spectrum display draws, read back from rendered pixels and drawn text: a screenshot with
// the engine running, handle and chip colours at known points, gain bars and readouts at their
// thresholds, threshold and crossover labels, the cached background across pixel scales and accents.
#include "DisplayTestSupport.h"
#include "EditorTestSupport.h"

#include "ui_kit/DrawnText.h"
#include "ui_kit/glass/GlassPalette.h"

using displaytest::DisplayWindow;
using editortest::writeSnapshot;

namespace
{
namespace palette = atrium5::glass::palette;

using editortest::colourDistance;

bool hasRun (const std::vector<kittest::DrawnRun>& runs, const juce::String& text)
{
    return std::any_of (runs.begin(), runs.end(), [&] (const auto& r) { return r.text == text; });
}

const kittest::DrawnRun* findRun (const std::vector<kittest::DrawnRun>& runs, const juce::String& text)
{
    for (const auto& r : runs)
        if (r.text == text)
            return &r;

    return nullptr;
}
} // namespace

class SpectrumDrawing : public DisplayWindow
{
protected:
    juce::Image render (float scale = 1.0f)
    {
        return display->createComponentSnapshot (display->getLocalBounds(), true, scale);
    }

    // A second and a half of music-like signal through the real engine: noise with a falling
    // slope, a bass line and a loud 3 kHz tone that band 5 compresses.
    void runSignal()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (7);
        float lowPassed = 0.0f;
        double phase = 0.0;

        for (int block = 0; block < 140; ++block)
        {
            for (int i = 0; i < 512; ++i)
            {
                const auto t = (double) (block * 512 + i) / 48000.0;
                lowPassed += 0.08f * (random.nextFloat() * 2.0f - 1.0f - lowPassed);
                phase += 2.0 * juce::MathConstants<double>::pi * 3000.0 / 48000.0;
                const auto s = 0.5f * lowPassed + 0.01f * (random.nextFloat() - 0.5f)
                             + 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 80.0 * t)
                             + 0.25f * (float) std::sin (phase);
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }

            processor.processBlock (buffer, midi);

            // The frame tick drains the queues about every 10 ms.
            display->analyseFifo (processor.engine.inputFifo, display->preSpectrum);
            display->analyseFifo (processor.engine.outputFifo, display->postSpectrum);
        }
    }
};

TEST_F (SpectrumDrawing, ScreenshotWithSignalShowsHandlesChipsBarsAndLabelsWhereTheyBelong)
{
    // Band 5 (2.5 to 10 kHz) holds the loud 3 kHz tone and compresses it.
    setPlain (xoverParamId (3), 2500.0f);
    setPlain (bandParamId (4, "thresh"), -30.0f);
    setPlain (bandParamId (3, "solo"), 1.0f);
    setPlain (bandParamId (5, "mute"), 1.0f);
    setPlain (bandParamId (2, "on"), 0.0f);
    runSignal();

    display->gainReadoutDb[1] = 6.0f;
    display->gainReadoutText[1] = "-6.0";
    display->gainReadoutDb[4] = -3.0f;
    display->gainReadoutText[4] = "+3.0 LIFT";
    display->selectBand (1);
    move ({ (float) xOfHz (1000.0), 250.0f }); // hover crossover 3
    ASSERT_EQ (display->hoverKind, DisplayTarget::crossover);

    const auto image = render();
    writeSnapshot (image, "spectrum-display.png");

    // The PRE and POST traces are not flat: the signal reached the analysis.
    EXPECT_GT (*std::max_element (std::begin (display->postSpectrum.bandsDb), std::end (display->postSpectrum.bandsDb)), -30.0f);

    // Resting handles in textMuted at (x, 8); the hovered one larger, in 0xffff7d57.
    for (int k = 0; k < 5; ++k)
    {
        SCOPED_TRACE (k);
        const auto x = (int) xOfHz (xover (k));
        const auto expected = k == 2 ? juce::Colour (0xffff7d57) : juce::Colour (palette::textMuted);
        EXPECT_LT (colourDistance (image.getPixelAt (x, 8), expected), 12);

        // 7 px across when active (down to y 11.5), else 5 px (down to y 10.5).
        if (k == 2)
            EXPECT_LT (colourDistance (image.getPixelAt (x, 10), expected), 12);
        else
            EXPECT_GT (colourDistance (image.getPixelAt (x, 11), expected), 60);
    }

    // Chips: band 4's S lit in its colour, band 6's M in textMuted, band 1's chips at rest.
    const auto solo4 = display->chipBounds (3, false);
    const auto mute6 = display->chipBounds (5, true);
    EXPECT_LT (colourDistance (image.getPixelAt ((int) solo4.getX() + 3, (int) solo4.getY() + 3), juce::Colour (bandAccentColours[3])), 12);
    EXPECT_LT (colourDistance (image.getPixelAt ((int) mute6.getX() + 3, (int) mute6.getY() + 3), juce::Colour (palette::textMuted)), 12);
    const auto restingChip = image.getPixelAt ((int) display->chipBounds (0, false).getX() + 3, (int) display->chipBounds (0, false).getY() + 3);
    EXPECT_LT (colourDistance (restingChip, juce::Colour (palette::surface)), 40);

    // The row of a bar's tip line: the one closest to the tip colour near where it should be.
    const auto tipRow = [&] (int x, juce::Colour colour, int from, int to)
    {
        auto best = from;

        for (int y = from; y <= to; ++y)
            if (colourDistance (image.getPixelAt (x, y), colour) < colourDistance (image.getPixelAt (x, best), colour))
                best = y;

        EXPECT_LT (colourDistance (image.getPixelAt (x, best), colour), 100) << "tip line at " << best;
        return best;
    };

    // Band 2's reduction hangs 6 x 388 x 0.4 / 24 = 38.8 px from the top, tipped in its colour.
    const auto cx2 = (int) bandCentreX (1) + 30;
    EXPECT_EQ (tipRow (cx2, juce::Colour (bandAccentColours[1]).brighter (0.4f), 20, 60), 38);
    const auto warmth = [&] (int y) { return image.getPixelAt (cx2, y).getRed() - image.getPixelAt (cx2, y).getBlue(); };
    EXPECT_GT (warmth (4), warmth (60) + 20) << "the bar is filled near its root";

    // Band 5's lift stands 19.4 px on the bottom of the plot (tip at 368.6).
    const auto cx5 = (int) bandCentreX (4) + 30;
    EXPECT_EQ (tipRow (cx5, juce::Colour (bandAccentColours[4]).brighter (0.4f), 350, 380), 368);

    // The active crossover's frequency, the readouts, band labels and the switched-off band's note.
    const auto runs = kittest::drawnText (*display);
    EXPECT_TRUE (hasRun (runs, "1.00 kHz"));
    EXPECT_TRUE (hasRun (runs, "-6.0"));
    EXPECT_TRUE (hasRun (runs, "+3.0 LIFT"));
    EXPECT_TRUE (hasRun (runs, "COMP OFF"));

    for (int i = 1; i <= 6; ++i)
    {
        const auto* label = findRun (runs, "B" + juce::String (i));
        ASSERT_NE (label, nullptr) << i;
        // The selected band's label in its brightened colour, the others muted.
        EXPECT_EQ (label->colour, i == 2 ? juce::Colour (bandAccentColours[1]).brighter (0.2f) : juce::Colour (palette::textMuted));
    }
}

TEST_F (SpectrumDrawing, GainBarsAndReadoutsFollowTheirSizeLimits)
{
    // A 300 px plot: 0.2 dB is a 1 px bar, 0.5 dB a 2.5 px bar, readouts from 0.55 dB on.
    display->setBounds (0, 0, displayWidth, 300 + 166 + 18);
    ASSERT_EQ (display->plotBounds().getHeight(), 300.0f);
    const auto cx = (int) bandCentreX (2);

    const auto withGain = [&] (float db)
    {
        display->gainReadoutDb[2] = db;
        display->gainReadoutText[2] = juce::String (-db, 1);
        return render();
    };

    const auto region = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        return image.getClippedImage (area).createCopy();
    };

    const auto differ = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;

        return false;
    };

    const auto none = withGain (0.0f);
    const auto top = juce::Rectangle<int> (cx - 40, 0, 80, 6);
    const auto pill = juce::Rectangle<int> (cx - 24, 43, 48, 14);

    EXPECT_FALSE (differ (region (none, top), region (withGain (0.1f), top))) << "0.5 px: no bar";
    const auto small = withGain (0.2f);
    EXPECT_TRUE (differ (region (none, top), region (small, top))) << "1 px bar";
    EXPECT_FALSE (differ (region (none, pill), region (small, pill)));
    EXPECT_FALSE (differ (region (none, pill), region (withGain (0.5f), pill))) << "no readout at 0.5 dB";
    EXPECT_TRUE (differ (region (none, pill), region (withGain (0.6f), pill))) << "readout at 0.6 dB";

    // Beyond 24 dB the bar stops growing.
    const auto at24 = withGain (24.0f);
    display->gainReadoutText[2] = "-24.0";
    display->gainReadoutDb[2] = 40.0f;
    EXPECT_FALSE (differ (at24, render()));
}

TEST_F (SpectrumDrawing, ThresholdAndCrossoverLabelsShowWhileActive)
{
    struct Case
    {
        float hz;
        const char* text;
    };

    for (const auto& c : { Case { 999.0f, "999 Hz" }, Case { 1000.0f, "1.00 kHz" }, Case { 2999.9f, "3.00 kHz" }, Case { 120.7f, "120 Hz" } })
    {
        SCOPED_TRACE (c.text);
        setPlain (xoverParamId (3), 4000.0f);
        setPlain (xoverParamId (2), c.hz);
        move ({ (float) xOfHz (xover (2)), 250.0f });
        EXPECT_TRUE (hasRun (kittest::drawnText (*display), c.text));
    }

    // A hovered threshold shows its value above the line; a line at rest shows none.
    setPlain (bandParamId (0, "thresh"), -23.4f);
    move ({ (float) bandCentreX (0), 300.0f });
    EXPECT_FALSE (hasRun (kittest::drawnText (*display), "-23.4 dB"));
    move (thresholdPoint (0));
    const auto runs = kittest::drawnText (*display);
    const auto* label = findRun (runs, "-23.4 dB");
    ASSERT_NE (label, nullptr);
    EXPECT_LT (label->position.y, yOfDb (-23.4));
    EXPECT_GT (label->position.y, yOfDb (-23.4) - 18.0);

    // The line itself sits at yOfDb: brighter than the plot just above and below it.
    display->mouseExit ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                          display.get(), display.get(), juce::Time (9000), {}, juce::Time (9000), 1, false });
    setPlain (bandParamId (0, "thresh"), -60.0f);
    const auto image = render();
    const auto x = (int) bandCentreX (0) - 40;
    const auto red = [&] (int y) { return image.getPixelAt (x, y).getRed(); };
    EXPECT_GT (red (387), red (380) + 40) << "-60 dB lies on the plot's bottom edge";
}

TEST_F (SpectrumDrawing, BackgroundFollowsThePixelScaleAndCrossFadesAccents)
{
    render (1.0f);
    ASSERT_TRUE (display->background.isValid());
    EXPECT_EQ (display->background.getWidth(), displayWidth);
    EXPECT_FALSE (display->backgroundDirty);

    // A new accent with cross-fade keeps the old image to fade from.
    display->setAccentColour (bandAccentColours[3], true);
    EXPECT_TRUE (display->previousBackground.isValid());
    EXPECT_EQ (display->backgroundFade, 0.0f);
    EXPECT_TRUE (display->backgroundDirty);
    const auto fading = render (1.0f);
    display->backgroundFade = 1.0f;
    const auto faded = render (1.0f);
    EXPECT_NE (fading.getPixelAt (600, 200), faded.getPixelAt (600, 200));

    // The same accent again changes nothing.
    display->setAccentColour (bandAccentColours[3], true);
    EXPECT_FALSE (display->backgroundDirty);

    // Another screen scale: rendered once at the new resolution, any fade ended.
    display->backgroundFade = 0.3f;
    render (2.0f);
    EXPECT_EQ (display->renderScale, 2.0f);
    EXPECT_EQ (display->background.getWidth(), 2 * displayWidth);
    EXPECT_EQ (display->background.getHeight(), 2 * displayHeight);
    EXPECT_FALSE (display->previousBackground.isValid());
    EXPECT_EQ (display->backgroundFade, 1.0f);
    writeSnapshot (render (2.0f), "spectrum-display-2x.png");

    // A resize drops the fade image and re-renders; an empty size drops the image.
    display->setBounds (0, 0, 924, 400);
    EXPECT_TRUE (display->backgroundDirty);
    display->setBounds (0, 0, 0, 0);
    EXPECT_FALSE (display->background.isValid());
}

TEST_F (SpectrumDrawing, TracesPassThroughMidpointsWithoutOvershoot)
{
    SpectrumTrace trace;

    for (int i = 0; i < SpectrumTrace::numBands; ++i)
        trace.bandsDb[i] = (i % 2 == 0) ? -60.0f : 0.0f;

    const auto plot = display->plotBounds();
    const auto bounds = display->buildTracePath (trace, plot).getBounds();
    EXPECT_GE (bounds.getY(), yOfDb (0.0) - 0.01);
    EXPECT_LE (bounds.getBottom(), plotH + 0.01);
    EXPECT_NEAR (bounds.getX(), plotX, 0.01);
    EXPECT_NEAR (bounds.getRight(), plotX + plotW, 0.01);

    // A level spectrum is a level line at its height; levels beyond +6 dB stay at the top.
    for (auto& b : trace.bandsDb)
        b = 12.0f;

    const auto flat = display->buildTracePath (trace, plot).getBounds();
    EXPECT_NEAR (flat.getY(), 0.0, 0.01);
    EXPECT_NEAR (flat.getHeight(), 0.0, 0.01);
}

TEST_F (SpectrumDrawing, FillColoursMoveTowardTheSpectrumColourInHsb)
{
    // 0xff32475f (hue 0.589, saturation 0.474, brightness 0.373) 28 % of the way to 0xff86d4f2
    // (0.546, 0.446, 0.949) is hue 0.577, saturation 0.466, brightness 0.534: about (73, 107, 136).
    display->setFillColours();
    const auto top = juce::Colour (display->fillTopColour);
    EXPECT_EQ (top.getAlpha(), 255);
    EXPECT_NEAR (top.getRed(), 73, 2);
    EXPECT_NEAR (top.getGreen(), 107, 2);
    EXPECT_NEAR (top.getBlue(), 136, 2);
    EXPECT_EQ (display->fillBottomColour, 0xff141c28u);
}

// A frame repaints only the part of the display that changed since the last picture: painting just
// that part over the last picture must give exactly the pixels of a whole repaint.
TEST_F (SpectrumDrawing, APartialRepaintDrawsExactlyThePixelsOfAWholeOne)
{
    const auto setGains = [this] (std::initializer_list<float> gains)
    {
        int band = 0;

        for (const auto gain : gains)
        {
            display->gainReadoutDb[band] = gain;
            display->gainReadoutTenths[band] = juce::roundToInt (gain * 10.0f);
            display->gainReadoutText[band] = juce::String (-gain, 1);
            ++band;
        }
    };

    runSignal();
    setGains ({ 6.0f, -3.0f, 0.2f, 12.0f, 0.0f, -1.5f });

    // The first picture is a whole one (with the background it renders), and so are those of the
    // frames right after it.
    render();

    for (int frame = 0; frame <= display->repaintFramesAfterChange; ++frame)
        display->takeChangedAreas (false);

    ASSERT_TRUE (display->takeChangedAreas (false).isEmpty()) << "nothing moved";

    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool partial;
        bool valuesChanged = false;
        bool fewRows = false; // points that moved a little repaint only the rows around them
        bool pillApart = false; // a short bar's rows and the pill's in its band's column alone, not the rows between them
    };

    const Step steps[] {
        { "readouts of reduction", [&] { setGains ({ 6.5f, -3.0f, 0.2f, 11.0f, 0.3f, -1.5f }); }, true },
        { "a lift", [&] { setGains ({ 6.5f, -4.5f, 0.2f, 11.0f, 0.3f, -1.5f }); }, true },
        { "a readout turning from reduction to lift", [&] { setGains ({ 6.5f, -4.5f, 0.2f, 11.0f, -2.0f, -1.5f }); }, true },
        { "a small reduction's readout appearing", [&] { setGains ({ 6.5f, -4.5f, 1.5f, 11.0f, -2.0f, -1.5f }); }, true, false, false, true },
        { "the traces", [&]
          {
              for (int i = 0; i < SpectrumTrace::numBands; ++i)
              {
                  display->preSpectrum.bandsDb[i] += 2.0f * std::sin ((float) i);
                  display->postSpectrum.bandsDb[i] -= 3.0f * std::cos ((float) i * 0.3f);
              }
          }, true },
        { "a peak of each curve", [&]
          {
              for (int i = 60; i < 66; ++i)
                  display->postSpectrum.bandsDb[i] = juce::jmin (0.0f, display->postSpectrum.bandsDb[i] + 6.0f);

              for (int i = 150; i < 153; ++i)
                  display->preSpectrum.bandsDb[i] -= 3.0f;
          }, true, false, true },
        { "a threshold and a band switch", [&]
          {
              setPlain (bandParamId (3, "thresh"), thresh (3) - 7.0f);
              setPlain (bandParamId (1, "on"), plain (bandParamId (1, "on")) > 0.5f ? 0.0f : 1.0f);
          }, true, true },
    };

    for (const auto scale : { 1.0f, 1.5f })
    {
        // Each round starts from a settled policy: the last round's switch no longer repaints the
        // plot's rows.
        setGains ({ 6.0f, -3.0f, 0.2f, 12.0f, 0.0f, -1.5f });

        for (int frame = 0; frame <= display->repaintFramesAfterChange; ++frame)
            display->takeChangedAreas (false);

        for (const auto& step : steps)
        {
            // The picture on screen before the change, then only the changed areas painted over it.
            auto part = render (scale);
            step.change();
            const auto areas = display->takeChangedAreas (step.valuesChanged);
            ASSERT_FALSE (areas.isEmpty()) << step.what;

            if (step.partial)
            {
                EXPECT_LT (areas.getBounds().getHeight(), display->getHeight()) << step.what;
            }

            if (step.pillApart)
            {
                const auto plot = display->plotBounds();
                const auto column = display->bandArea (2, plot);
                const auto otherBand = display->bandArea (5, plot).getCentreX();
                EXPECT_TRUE (areas.containsRectangle (column.withTop ((int) display->readoutPillTop).withHeight ((int) display->readoutPillHeight)));
                EXPECT_FALSE (areas.intersectsRectangle (column.withTop (30).withHeight (1))) << areas.getBounds().toString();
                EXPECT_FALSE (areas.intersectsRectangle ({ otherBand, 0, 1, display->getHeight() })) << areas.getBounds().toString();
            }

            if (step.fewRows)
            {
                EXPECT_LT (areas.getBounds().getHeight(), display->plotBounds().getHeight() * 0.6f) << areas.getBounds().toString();
            }

            {
                juce::Graphics g (part);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.getInternalContext().clipToRectangleList (areas);
                display->paintEntireComponent (g, true);
            }

            // The whole repaint builds the traces' outlines anew.
            display->strokeScale = 0.0f;
            const auto whole = render (scale);

            EXPECT_EQ (testsupport::differingPixels (part, whole), 0) << step.what << " at scale " << scale << ", areas " << areas.getBounds().toString();
        }
    }
}

TEST_F (SpectrumDrawing, ThePlotIsRebuiltOnlyForFramesWithNewSpectra)
{
    runSignal();
    processor.engine.inputFifo.resize (32768);
    processor.engine.outputFifo.resize (32768);
    render();

    // Frames of 800 samples; between them a gain readout moves, so the plot's rows are repainted on
    // every frame, and about every third frame brings a new analysis step for both curves.
    juce::Random random (3);
    std::vector<float> samples (800);
    int framesWithNewSpectra = 0;

    for (const auto scale : { 1.0f, 2.0f })
    {
        render (scale);
        const auto buildsBefore = display->plotBuilds;
        framesWithNewSpectra = 0;

        for (int frame = 0; frame < 40; ++frame)
        {
            for (auto& s : samples)
                s = random.nextFloat() - 0.5f;

            processor.engine.inputFifo.push (samples.data(), (int) samples.size());
            processor.engine.outputFifo.push (samples.data(), (int) samples.size());

            const auto before = std::vector<float> (std::begin (display->postSpectrum.bandsDb), std::end (display->postSpectrum.bandsDb));
            display->analyseSpectra();
            framesWithNewSpectra += ! std::equal (before.begin(), before.end(), std::begin (display->postSpectrum.bandsDb)) ? 1 : 0;
            display->gainReadoutDb[3] = 3.0f + 0.1f * (float) frame;

            auto part = juce::Image (juce::Image::ARGB, juce::roundToInt (displayWidth * scale), juce::roundToInt (displayHeight * scale), true);
            juce::Graphics g (part);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.getInternalContext().clipToRectangle ({ 0, 0, displayWidth, 60 });
            display->paintEntireComponent (g, true);

            // A meter's strip beside the plot.
            juce::Graphics beside (part);
            beside.addTransform (juce::AffineTransform::scale (scale));
            beside.getInternalContext().clipToRectangle ({ 8, 8, 36, 380 });
            display->paintEntireComponent (beside, true);
        }

        EXPECT_GE (framesWithNewSpectra, 12) << scale;
        EXPECT_EQ (display->plotBuilds - buildsBefore, framesWithNewSpectra) << "at scale " << scale;
    }
}
