// A stroke's outline with curved joints must not depend on how a joint is found to be nearly
// straight: these outlines (every point, bit for bit) are those JUCE's own stroker gives. The paths
// turn by every angle around the arc step of 0.1 radians, both ways round, also where the joint's
// edges point along the angles' wrap-around or turn back on themselves, and as the spectrum traces
// do at one and five pixels per point.
#include "KitTestSupport.h"

#include <cmath>
#include <cstring>

namespace
{
juce::uint64 hashOf (const juce::Path& path)
{
    kittest::WordHash hash;

    const auto add = [&hash] (float value)
    {
        juce::uint32 bits;
        std::memcpy (&bits, &value, sizeof (bits));
        hash.add (bits);
    };

    for (juce::Path::Iterator i (path); i.next();)
    {
        add ((float) i.elementType);

        for (const auto v : { i.x1, i.y1, i.x2, i.y2, i.x3, i.y3 })
            add (v);
    }

    return hash.value;
}

// A line that turns by each of the given angles in turn, starting in the given direction.
juce::Path polyline (float startAngle, std::initializer_list<float> turns)
{
    juce::Path path;
    juce::Point<float> p (40.0f, 60.0f);
    auto angle = startAngle;
    path.startNewSubPath (p);

    for (int round = 0; round < 2; ++round)
    {
        for (const auto turn : turns)
        {
            angle += round == 0 ? turn : -turn;
            p += juce::Point<float> (std::cos (angle), std::sin (angle)) * 7.3f;
            path.lineTo (p);
        }
    }

    return path;
}

// A jagged spectrum-like curve of quadratic segments through midpoints.
juce::Path trace (float step)
{
    juce::Path path;
    juce::Random random (23);
    const auto point = [&] (int i) { return juce::Point<float> (10.0f + (float) i * step, 80.0f + 60.0f * random.nextFloat()); };

    path.startNewSubPath (point (0));
    auto control = point (1);

    for (int i = 2; i < 190; ++i)
    {
        const auto next = point (i);
        path.quadraticTo (control, (control + next) * 0.5f);
        control = next;
    }

    path.lineTo (control);
    return path;
}
} // namespace

TEST (StrokeJoint, CurvedJointsGiveJuceOwnOutlines)
{
    const kittest::NamedPath cases[] {
        { "turns around the arc step", polyline (0.3f, { 0.02f, 0.05f, 0.085f, 0.089f, 0.0905f, 0.095f, 0.0999f, 0.1f, 0.1001f, 0.105f, 0.12f, 0.2f, 0.5f, 1.3f }) },
        { "turns the other way", polyline (2.1f, { -0.0899f, -0.0901f, -0.0999f, -0.1001f, -0.11f, -0.04f, -0.7f }) },
        { "edges along the wrap-around", polyline (0.0f, { 0.03f, -0.06f, 0.0999f, -0.1001f, 0.0899f, -0.095f, 0.15f }) },
        { "edges along the wrap-around, leftwards", polyline (juce::MathConstants<float>::pi, { 0.03f, -0.06f, 0.0999f, -0.1001f, 0.0899f, -0.095f }) },
        { "turning back on itself", polyline (0.7f, { 3.1f, -3.05f, 3.14f, 2.9f }) },
        { "a trace at 5 px per point", trace (5.4f) },
        { "a trace at 1 px per point", trace (1.0f) },
    };

    // What JUCE 7.0.5's stroker gives for each case, each width and each scale.
    const juce::uint64 expected[][3][2] {
        { { 0x4f41f9dd332a18ccull, 0x4f41f9dd332a18ccull }, { 0x031dc829a3977957ull, 0x031dc829a3977957ull }, { 0x56736dcd6202aabaull, 0x56736dcd6202aabaull } },
        { { 0x1fdb7bb180049570ull, 0x1fdb7bb180049570ull }, { 0x4bea2973c2bb8d6aull, 0x4bea2973c2bb8d6aull }, { 0x02e0378294c3da65ull, 0x02e0378294c3da65ull } },
        { { 0x8f5e68db753fe883ull, 0x8f5e68db753fe883ull }, { 0xe05ca6d6be9dfb80ull, 0xe05ca6d6be9dfb80ull }, { 0x6badbefa2e4e1bd7ull, 0x6badbefa2e4e1bd7ull } },
        { { 0x36483e4407f0eee7ull, 0x36483e4407f0eee7ull }, { 0x71ee05ca171c2450ull, 0x71ee05ca171c2450ull }, { 0x32bb68f938833592ull, 0x32bb68f938833592ull } },
        { { 0xfdb24ff250a96990ull, 0xfdb24ff250a96990ull }, { 0x6d6d6f17ba19e1eeull, 0x6d6d6f17ba19e1eeull }, { 0xdf47906df2d2ae2full, 0xdf47906df2d2ae2full } },
        { { 0xf7f6f2a4c9bb0fc4ull, 0x304c5a3a9d98ae98ull }, { 0x729d0785dc3cdc7cull, 0x59bc3f4c418c59deull }, { 0xba41e2931df2c278ull, 0x4fcdd608f016f444ull } },
        { { 0x88fe617af902fceaull, 0x8018e4b2992c7b74ull }, { 0x46efd27adf113678ull, 0xedfb5ae0ab56f3baull }, { 0x732ea6eeadd3eefeull, 0xf349bf9b1d59e22eull } },
    };

    constexpr float widths[] { 1.0f, 1.2f, 4.0f };
    constexpr float scales[] { 1.0f, 2.0f };

    for (size_t c = 0; c < std::size (cases); ++c)
    {
        SCOPED_TRACE (cases[c].name);

        for (size_t w = 0; w < std::size (widths); ++w)
        {
            for (size_t s = 0; s < std::size (scales); ++s)
            {
                juce::Path outline;
                juce::PathStrokeType (widths[w], juce::PathStrokeType::curved)
                    .createStrokedPath (outline, cases[c].path, {}, scales[s]);

                EXPECT_EQ (hashOf (outline), expected[c][w][s]) << "width " << widths[w] << ", scale " << scales[s];
            }
        }
    }
}
