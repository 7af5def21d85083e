// An opaque RGB picture drawn into an ARGB window image, as the display's cached background and
// the scaled backdrop are: every pixel inside the clip becomes the source's colour, fully opaque,
// and nothing outside the clip is touched.
#include "KitTestSupport.h"

namespace
{
juce::Image randomRgb (int w, int h, juce::Random& random)
{
    juce::Image image (juce::Image::RGB, w, h, false);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                  (juce::uint8) random.nextInt (256)));

    return image;
}
} // namespace

TEST (ImageCopy, RgbOntoArgbKeepsEveryPixelOpaqueInsideTheClipOnly)
{
    struct Case
    {
        const char* name;
        int sourceWidth;
        juce::Point<int> at;
        juce::RectangleList<int> clip;
    };

    // Rows one, two and three pixels wide as well as long ones: four pixels are copied at a time
    // while more follow, then one at a time, and the last pixel of a row apart from the others.
    const Case cases[] {
        { "whole, at the origin", 37, { 0, 0 }, juce::RectangleList<int> ({ 0, 0, 64, 12 }) },
        { "whole, offset", 37, { 5, 3 }, juce::RectangleList<int> ({ 0, 0, 64, 12 }) },
        { "one pixel wide", 1, { 7, 1 }, juce::RectangleList<int> ({ 0, 0, 64, 12 }) },
        { "two pixels wide", 2, { 62, 2 }, juce::RectangleList<int> ({ 0, 0, 64, 12 }) },
        { "five pixels wide", 5, { 9, 2 }, juce::RectangleList<int> ({ 0, 0, 64, 12 }) },
        { "eight pixels wide", 8, { 50, 0 }, juce::RectangleList<int> ({ 0, 0, 64, 12 }) },
        { "sixty-one pixels wide", 61, { 2, 1 }, juce::RectangleList<int> ({ 0, 0, 64, 12 }) },
        { "clipped to narrow columns", 37, { 4, 1 }, [] {
              juce::RectangleList<int> r;
              r.addWithoutMerging ({ 6, 0, 1, 12 });
              r.addWithoutMerging ({ 10, 2, 2, 5 });
              r.addWithoutMerging ({ 20, 1, 3, 9 });
              r.addWithoutMerging ({ 30, 0, 11, 12 });
              return r;
          }() },
    };

    juce::Random random (23);
    const auto background = juce::Colour (0x80336699);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = randomRgb (c.sourceWidth, 8, random);

        for (const auto translated : { false, true })
        {
            juce::Image dest (juce::Image::ARGB, 64, 12, false);
            dest.clear (dest.getBounds(), background);
            const auto before = dest.createCopy();

            {
                juce::LowLevelGraphicsSoftwareRenderer context (dest, {}, c.clip);
                juce::Graphics g (context);

                if (translated)
                    g.drawImageTransformed (source, juce::AffineTransform::translation ((float) c.at.x, (float) c.at.y));
                else
                    g.drawImageAt (source, c.at.x, c.at.y);
            }

            int mismatches = 0;

            for (int y = 0; y < dest.getHeight(); ++y)
            {
                for (int x = 0; x < dest.getWidth(); ++x)
                {
                    const auto inSource = source.getBounds().contains (x - c.at.x, y - c.at.y);
                    const auto expected = inSource && c.clip.containsPoint ({ x, y })
                                              ? source.getPixelAt (x - c.at.x, y - c.at.y).withAlpha ((juce::uint8) 255)
                                              : before.getPixelAt (x, y);

                    if (dest.getPixelAt (x, y).getARGB() != expected.getARGB())
                        ++mismatches;
                }
            }

            EXPECT_EQ (mismatches, 0) << (translated ? "drawn through a translation" : "drawn at a position");
        }
    }
}

// A clip of rectangles and the same region given as a path must draw an image alike, whatever the
// formats and the opacity: the rectangles take a shorter road to the same pixels.
TEST (ImageCopy, AClipOfRectanglesDrawsAnImageAsTheSameRegionAsAPath)
{
    juce::RectangleList<int> clip;
    clip.addWithoutMerging ({ 3, 0, 1, 12 });
    clip.addWithoutMerging ({ 6, 2, 9, 3 });
    clip.addWithoutMerging ({ 15, 2, 7, 3 }); // abutting the one before: two runs of a row in one
    clip.addWithoutMerging ({ 30, 1, 21, 10 });

    juce::Path clipPath;

    for (const auto& r : clip)
        clipPath.addRectangle (r);

    struct Case
    {
        const char* name;
        juce::Image::PixelFormat source, dest;
        float opacity;
    };

    // Near-opaque opacities take another road than full opacity inside JUCE's pixel code.
    const Case cases[] {
        { "RGB onto ARGB", juce::Image::RGB, juce::Image::ARGB, 1.0f },
        { "ARGB onto ARGB", juce::Image::ARGB, juce::Image::ARGB, 1.0f },
        { "ARGB onto RGB", juce::Image::ARGB, juce::Image::RGB, 1.0f },
        { "RGB onto RGB", juce::Image::RGB, juce::Image::RGB, 1.0f },
        { "alpha onto ARGB", juce::Image::SingleChannel, juce::Image::ARGB, 1.0f },
        { "RGB onto ARGB at 254/255", juce::Image::RGB, juce::Image::ARGB, 254.0f / 255.0f },
        { "ARGB onto ARGB at 253/255", juce::Image::ARGB, juce::Image::ARGB, 253.0f / 255.0f },
        { "ARGB onto ARGB at half", juce::Image::ARGB, juce::Image::ARGB, 0.5f },
    };

    juce::Random random (7);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        juce::Image source (c.source, 41, 9, true);

        for (int y = 0; y < source.getHeight(); ++y)
            for (int x = 0; x < source.getWidth(); ++x)
                source.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) random.nextInt (256)));

        const auto background = juce::Colour (0xc0336699);

        const auto draw = [&] (bool throughPath)
        {
            juce::Image dest (c.dest, 64, 12, false);
            dest.clear (dest.getBounds(), background);

            juce::LowLevelGraphicsSoftwareRenderer context (dest, {}, throughPath ? juce::RectangleList<int> (dest.getBounds()) : clip);
            juce::Graphics g (context);

            if (throughPath)
                g.reduceClipRegion (clipPath);

            g.setOpacity (c.opacity);
            g.drawImageAt (source, 5, 2);
            return dest;
        };

        EXPECT_EQ (testsupport::differingPixels (draw (false), draw (true)), 0);
    }
}
