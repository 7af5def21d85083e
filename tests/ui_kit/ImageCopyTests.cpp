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
