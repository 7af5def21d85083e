// One colour blended over a row of ARGB pixels, as solid fills and vertical gradients are: the row
// at a time must give exactly the pixels of blending one pixel at a time, at any width and start.
#include "KitTestSupport.h"

namespace
{
juce::PixelARGB randomPremultiplied (juce::Random& random)
{
    // Opaque, clear and in between, with every component within the alpha, as premultiplied
    // pixels are.
    const auto pick = random.nextInt (4);
    const auto alpha = (juce::uint8) (pick == 0 ? 255 : pick == 1 ? 0 : random.nextInt (256));
    const auto component = [&] { return (juce::uint8) (alpha == 0 ? 0 : random.nextInt (alpha + 1)); };
    const auto r = component(), g = component(), b = component();
    return { alpha, r, g, b };
}
} // namespace

TEST (RowBlend, ARowAtATimeGivesThePixelsOfOneAtATime)
{
    juce::Random random (41);
    std::vector<juce::PixelARGB> row (48), expected (48);
    int wrong = 0, rows = 0;

    for (int round = 0; round < 4000; ++round)
    {
        const auto width = random.nextInt (40);
        const auto start = random.nextInt (4); // rows that start off a 16-byte boundary
        const auto colour = randomPremultiplied (random);

        for (auto& pixel : row)
            pixel = randomPremultiplied (random);

        expected = row;

        for (int i = start; i < start + width; ++i)
            expected[(size_t) i].blend (colour);

        juce::RenderingHelpers::blendOneColourOverRow (row.data() + start, colour, width);

        for (size_t i = 0; i < row.size(); ++i)
            wrong += row[i].getNativeARGB() != expected[i].getNativeARGB() ? 1 : 0;

        ++rows;
    }

    EXPECT_EQ (wrong, 0) << "in " << rows << " rows";
}

TEST (RowBlend, SolidFillsOverAnImageBlendEveryPixelAsOneAtATime)
{
    juce::Random random (7);
    juce::Image image (juce::Image::ARGB, 53, 9, false);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            reinterpret_cast<juce::PixelARGB*> (juce::Image::BitmapData (image, juce::Image::BitmapData::readWrite).getPixelPointer (x, y))
                ->set (randomPremultiplied (random));

    const auto before = image.createCopy();
    const auto colour = juce::Colour (0x8c86d4f2);

    {
        juce::Graphics g (image);
        g.setColour (colour);
        g.fillRect (juce::Rectangle<int> (3, 1, 47, 7));
    }

    const juce::Image::BitmapData now (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData was (before, juce::Image::BitmapData::readOnly);
    int wrong = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            auto expected = *reinterpret_cast<const juce::PixelARGB*> (was.getPixelPointer (x, y));

            if (juce::Rectangle<int> (3, 1, 47, 7).contains (x, y))
                expected.blend (colour.getPixelARGB());

            wrong += reinterpret_cast<const juce::PixelARGB*> (now.getPixelPointer (x, y))->getNativeARGB()
                         != expected.getNativeARGB() ? 1 : 0;
        }
    }

    EXPECT_EQ (wrong, 0);
}
