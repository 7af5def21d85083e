// A filled path's pixels depend on its outlines, not on the order in which they cross each row:
// the same segments added in another order must fill exactly the same pixels. Rows crossed by
// rising and falling runs (the two sides of a stroke), by many small shapes in any order, and by
// edges that meet at the same x are all sorted before they are shaded.
#include "KitTestSupport.h"

#include <algorithm>
#include <random>
#include <vector>

namespace
{
using testsupport::differingPixels;
using Polygon = std::vector<juce::Point<float>>;

juce::Path pathOf (const std::vector<Polygon>& polygons, int startIndex)
{
    juce::Path path;

    for (const auto& polygon : polygons)
    {
        // Each polygon begins at another of its corners: the same segments, each one drawn the same
        // way round, met in another order.
        const auto n = (int) polygon.size();
        const auto first = startIndex % n;
        path.startNewSubPath (polygon[(size_t) first]);

        for (int i = 1; i <= n; ++i)
            path.lineTo (polygon[(size_t) ((first + i) % n)]);

        path.closeSubPath();
    }

    return path;
}

juce::Image fill (const juce::Path& path, bool nonZero)
{
    auto shape = path;
    shape.setUsingNonZeroWinding (nonZero);

    juce::Image image (juce::Image::ARGB, 400, 60, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xff20c0e0));
    g.fillPath (shape);
    return image;
}

int paintedPixels (const juce::Image& image)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    return n;
}

// The outline of a jagged trace stroked about a pixel wide: along the top from left to right, back
// along the bottom from right to left.
std::vector<Polygon> strokedTrace (juce::Random& random)
{
    Polygon top, outline;

    for (float x = 4.0f; x < 396.0f; x += 1.0f + random.nextFloat() * 3.0f)
        top.push_back ({ x, 20.0f + random.nextFloat() * 14.0f });

    outline = top;

    for (auto p = top.rbegin(); p != top.rend(); ++p)
        outline.push_back ({ p->x + random.nextFloat() * 0.6f - 0.3f, p->y + 1.2f + random.nextFloat() * 0.5f });

    return { outline };
}

// Far more small shapes in the same rows than runs the merge keeps track of, in random order.
std::vector<Polygon> scatteredShapes (juce::Random& random)
{
    std::vector<Polygon> shapes;

    for (int i = 0; i < 150; ++i)
    {
        const auto x = 2.0f + (float) i * 2.6f + random.nextFloat() * 0.4f;
        const auto y = 10.0f + random.nextFloat() * 3.0f;
        shapes.push_back ({ { x, y }, { x + 1.7f, y + 0.4f }, { x + 1.3f, y + 20.0f }, { x - 0.2f, y + 19.0f } });
    }

    std::shuffle (shapes.begin(), shapes.end(), std::mt19937 (5));
    return shapes;
}

// Squares side by side and overlapping, whose edges meet at exactly the same x.
std::vector<Polygon> touchingSquares()
{
    std::vector<Polygon> shapes;

    for (int i = 0; i < 40; ++i)
    {
        const auto x = 10.0f + (float) i * 8.5f;
        shapes.push_back ({ { x, 5.5f }, { x + 8.5f, 5.5f }, { x + 8.5f, 40.25f }, { x, 40.25f } });
        shapes.push_back ({ { x + 4.25f, 20.0f }, { x + 12.75f, 20.0f }, { x + 12.75f, 50.5f }, { x + 4.25f, 50.5f } });
    }

    return shapes;
}
} // namespace

TEST (PathFillOrder, TheSameSegmentsInAnotherOrderFillTheSamePixels)
{
    juce::Random random (11);

    struct Case
    {
        const char* name;
        std::vector<Polygon> polygons;
    };

    const Case cases[] {
        { "a stroked trace", strokedTrace (random) },
        { "scattered shapes", scatteredShapes (random) },
        { "touching squares", touchingSquares() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        for (const auto nonZero : { true, false })
        {
            const auto reference = fill (pathOf (c.polygons, 0), nonZero);
            ASSERT_GT (paintedPixels (reference), 500);

            auto reordered = c.polygons;
            std::reverse (reordered.begin(), reordered.end());

            for (const auto startIndex : { 1, 2, 3, 57 })
            {
                EXPECT_EQ (differingPixels (fill (pathOf (c.polygons, startIndex), nonZero), reference), 0)
                    << "starting at corner " << startIndex << (nonZero ? ", non-zero winding" : ", even-odd");
                EXPECT_EQ (differingPixels (fill (pathOf (reordered, startIndex), nonZero), reference), 0)
                    << "shapes reversed, starting at corner " << startIndex;
            }
        }
    }
}
