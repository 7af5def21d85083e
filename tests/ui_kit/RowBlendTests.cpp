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
    const juce::Rectangle<int> filled (3, 1, 47, 7);
    const auto colour = juce::Colour (0x8c86d4f2);

    const auto pixelAt = [] (const juce::Image::BitmapData& data, int x, int y)
    { return reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y)); };

    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                pixelAt (pixels, x, y)->set (randomPremultiplied (random));
    }

    const auto before = image.createCopy();

    {
        juce::Graphics g (image);
        g.setColour (colour);
        g.fillRect (filled);
    }

    const juce::Image::BitmapData now (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData was (before, juce::Image::BitmapData::readOnly);
    int wrong = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            auto expected = *pixelAt (was, x, y);

            if (filled.contains (x, y))
                expected.blend (colour.getPixelARGB());

            wrong += pixelAt (now, x, y)->getNativeARGB() != expected.getNativeARGB() ? 1 : 0;
        }
    }

    EXPECT_EQ (wrong, 0);
}

TEST (RowBlend, AVerticalGradientBlendsEachRowAsTheSameGradientAtASlant)
{
    // A gradient between two stops of one colour has that colour everywhere: drawn vertical, its rows
    // take the one-colour path; drawn at a slant, every pixel is looked up. Both must give the same
    // pixels, also at the partly covered edges of an ellipse.
    juce::Random random (19);
    int wrong = 0;

    for (const auto argb : { 0xff3a6d91u, 0x8c86d4f2u, 0x33141c28u, 0x05ffffffu })
    {
        juce::Image background (juce::Image::ARGB, 41, 23, false);

        {
            const juce::Image::BitmapData pixels (background, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < background.getHeight(); ++y)
                for (int x = 0; x < background.getWidth(); ++x)
                    reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->set (randomPremultiplied (random));
        }

        const auto paint = [&] (juce::Point<float> end)
        {
            auto image = background.createCopy();
            juce::Graphics g (image);
            g.setGradientFill (juce::ColourGradient (juce::Colour (argb), 0.0f, 0.0f, juce::Colour (argb), end.x, end.y, false));
            g.fillEllipse (2.3f, 1.6f, 36.2f, 19.7f);
            g.fillRect (juce::Rectangle<float> (0.0f, 0.4f, 41.0f, 2.3f));
            return image;
        };

        const auto vertical = paint ({ 0.0f, 23.0f });
        const auto slanted = paint ({ 17.0f, 23.0f });
        const juce::Image::BitmapData a (vertical, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (slanted, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < vertical.getHeight(); ++y)
            wrong += std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) vertical.getWidth() * sizeof (juce::PixelARGB)) != 0 ? 1 : 0;
    }

    EXPECT_EQ (wrong, 0);
}
