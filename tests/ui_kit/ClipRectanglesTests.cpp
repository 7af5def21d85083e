// Shapes drawn through a clip of several rectangles must draw, inside them, exactly the pixels that a
// clip of one rectangle around them all gives, and nothing outside them: a repaint of a few columns
// of a window then shows what a whole repaint does. The rectangles' sides cut through partly covered
// runs (the soft rows of thin horizontal lines and of a stroked trace), through gradients and
// through a rounded rectangle, at one and two physical pixels per point, also where rows across the
// whole width come as pieces that meet.
#include "KitTestSupport.h"

namespace
{
using testsupport::differingPixels;

juce::Image backdrop (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Random random (3);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (40 + random.nextInt (30)), (juce::uint8) (50 + y / 4),
                                                 (juce::uint8) (70 + x / 8), (juce::uint8) 255));

    return image;
}

juce::Path jaggedStroke()
{
    juce::Path trace;
    juce::Random random (17);
    trace.startNewSubPath (6.0f, 60.0f);

    for (float x = 8.0f; x < 290.0f; x += 2.0f + random.nextFloat() * 4.0f)
        trace.lineTo (x, 40.0f + random.nextFloat() * 40.0f);

    juce::Path outline;
    juce::PathStrokeType (1.2f, juce::PathStrokeType::curved).createStrokedPath (outline, trace);
    return outline;
}

void drawShapes (juce::Graphics& g)
{
    // Thin lines at fractional heights: every row they cover is a run of partly covered pixels.
    g.setColour (juce::Colour (0xd0f0a040));
    g.drawLine (3.3f, 10.4f, 296.6f, 10.4f, 1.2f);
    g.setColour (juce::Colour (0x40ffffff));
    g.drawLine (3.3f, 17.7f, 296.6f, 17.7f, 4.5f);

    g.setColour (juce::Colour (0x8c86d4f2));
    g.fillPath (jaggedStroke());

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x70ff8040), 0.0f, 85.0f, juce::Colour (0x1020a0ff), 0.0f, 115.0f, false));
    g.fillRect (juce::Rectangle<float> (2.6f, 85.3f, 294.5f, 29.6f));

    g.setColour (juce::Colour (0x7f101820));
    g.fillRoundedRectangle (12.5f, 90.5f, 270.0f, 13.0f, 3.0f);
}

juce::Image drawnWithin (const juce::RectangleList<int>& clip, float scale)
{
    auto image = backdrop (juce::roundToInt (300 * scale), juce::roundToInt (120 * scale));
    juce::Graphics g (image);
    g.getInternalContext().clipToRectangleList (clip);
    g.addTransform (juce::AffineTransform::scale (scale));
    drawShapes (g);
    return image;
}
} // namespace

TEST (ClipRectangles, ShapesDrawInsideTheRectanglesWhatOneRectangleAroundThemDraws)
{
    for (const auto scale : { 1.0f, 2.0f })
    {
        for (const auto layout : { "columns", "columns with rows across the whole width", "rows far apart" })
        {
            SCOPED_TRACE ("scale " + juce::String (scale) + ", " + layout);
            const auto s = juce::roundToInt (scale);
            const auto is = [layout] (const char* name) { return juce::String (layout) == name; };

            // Columns whose sides cut through every shape, rows of a few of them, and a lone pixel at
            // each side to give them the bounds of the whole width. Rows across the whole width, added
            // over the columns, come in pieces that meet at the columns' sides.
            // Rows far apart (a meter's moved bar and its value), across the stroke and the gradient,
            // leave the rows between them out.
            juce::RectangleList<int> columns;

            if (is ("rows far apart"))
            {
                columns.add ({ 20 * s, 9 * s, 240 * s, 12 * s });
                columns.add ({ 10 * s, 42 * s, 270 * s, 4 * s });
                columns.add ({ 15 * s, 75 * s, 260 * s, 4 * s });
                columns.add ({ 30 * s, 84 * s, 250 * s, 4 * s });
                columns.add ({ 5 * s, 110 * s, 280 * s, 6 * s });
            }
            else
            {
                columns.add ({ 37 * s, 0, 23 * s, 120 * s });
                columns.add ({ 101 * s, 5 * s, 61 * s, 110 * s });
                columns.add ({ 203 * s, 8 * s, 9 * s, 100 * s });
                columns.add ({ 61 * s, 2 * s, 9 * s, 110 * s });   // a pixel or two beside the first
                columns.add ({ 250 * s, 20 * s, 50 * s, 95 * s }); // to the right side and beyond the shapes
            }

            columns.add ({ 0, 0, 1, 1 });
            columns.add ({ 300 * s - 1, 0, 1, 1 });

            if (is ("columns with rows across the whole width"))
                columns.add ({ 0, 30 * s, 300 * s, 66 * s });

            const auto within = drawnWithin (columns, scale);
            const auto whole = drawnWithin (juce::RectangleList<int> (columns.getBounds()), scale);
            const auto untouched = backdrop (within.getWidth(), within.getHeight());

            ASSERT_GT (differingPixels (whole, untouched), 10000) << "the shapes are drawn";

            // Inside the rectangles the pixels are the whole draw's; outside them, the backdrop's.
            auto expected = untouched.createCopy();

            for (const auto& r : columns)
                for (int y = r.getY(); y < r.getBottom(); ++y)
                    for (int x = r.getX(); x < r.getRight(); ++x)
                        expected.setPixelAt (x, y, whole.getPixelAt (x, y));

            EXPECT_EQ (differingPixels (within, expected), 0);
        }
    }
}
