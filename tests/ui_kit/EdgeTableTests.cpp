// A path's edge table must not depend on how its lines are read or how each line's steps through a
// pixel row are counted: these tables (every pixel and run, with its level, as a hash) are those
// JUCE's own rasteriser gives. The paths are made of straight lines alone (open, closed, closed on
// their start, several subpaths, lines along a row and lines so flat their slope leaves int) or
// with curves, under transforms and in tables that cut them on every side.
#include "KitTestSupport.h"

namespace
{
// Hashes every call a table makes while it is drawn.
struct TableHash
{
    kittest::WordHash hash;

    void add (int value) { hash.add ((juce::uint32) value); }

    void setEdgeTableYPos (int y) { add (1); add (y); }
    void handleEdgeTablePixel (int x, int alpha) { add (2); add (x); add (alpha); }
    void handleEdgeTablePixelFull (int x) { add (3); add (x); }
    void handleEdgeTableLine (int x, int width, int alpha) { add (4); add (x); add (width); add (alpha); }
    void handleEdgeTableLineFull (int x, int width) { add (5); add (x); add (width); }
};

juce::uint64 hashOf (const juce::EdgeTable& table)
{
    TableHash hash;
    table.iterate (hash);
    return hash.hash.value;
}

juce::Path polygon (bool closeOnStart, bool close)
{
    juce::Path path;
    path.startNewSubPath (12.3f, 8.7f);
    path.lineTo (88.1f, 21.4f);
    path.lineTo (61.7f, 93.2f);
    path.lineTo (20.05f, 70.5f);

    if (closeOnStart)
        path.lineTo (12.3f, 8.7f);

    if (close)
        path.closeSubPath();

    return path;
}

juce::Path subpaths()
{
    juce::Path path;
    path.addTriangle (5.0f, 5.0f, 40.0f, 9.5f, 17.25f, 50.0f);
    path.addRectangle (30.5f, 30.5f, 44.0f, 27.25f);
    path.startNewSubPath (70.0f, 10.0f); // a lone move
    path.startNewSubPath (60.0f, 60.0f);
    path.lineTo (60.0f, 60.0f);           // no length at all
    path.lineTo (95.0f, 60.0f);           // along a row
    path.lineTo (95.0f, 98.0f);
    path.closeSubPath();
    return path;
}

juce::Path flatLines()
{
    // So flat that the slope, in pixels across per pixel down, leaves int.
    juce::Path path;
    path.startNewSubPath (-2.0e7f, 40.0f);
    path.lineTo (3.0e9f, 40.004f);
    path.lineTo (3.0e9f, 70.0f);
    path.lineTo (50.0f, 69.999f);
    path.lineTo (1.0f, 41.0f);
    path.closeSubPath();
    return path;
}

juce::Path flatWedges()
{
    // Lines whose slopes give every kind of step through a row: many, two, one.
    juce::Path path;
    auto y = 3.0f;

    for (const auto slope : { 0.4f, 3.5f, 20.0f, 70.0f, 127.5f, 150.0f, 255.5f, 256.5f })
    {
        path.addTriangle (1.0f, y, 1.0f + slope * 0.5f, y + 0.5f, 1.0f, y + 0.8f);
        y += 9.3f;
    }

    return path;
}

juce::Path strokedTrace()
{
    juce::Path trace;
    juce::Random random (5);
    trace.startNewSubPath (2.0f, 50.0f);

    for (int i = 1; i < 120; ++i)
        trace.lineTo (2.0f + 0.8f * (float) i, 10.0f + 80.0f * random.nextFloat());

    juce::Path outline;
    juce::PathStrokeType (1.2f, juce::PathStrokeType::curved).createStrokedPath (outline, trace);
    return outline;
}

juce::Path withCurves()
{
    juce::Path path;
    path.addRoundedRectangle (10.0f, 12.0f, 70.0f, 50.0f, 9.0f);
    path.addEllipse (40.0f, 40.0f, 45.5f, 30.25f);
    return path;
}
} // namespace

TEST (EdgeTable, PathsGiveJuceOwnTables)
{
    const kittest::NamedPath cases[] {
        { "open polygon", polygon (false, false) },
        { "closed polygon", polygon (false, true) },
        { "polygon closed on its start", polygon (true, true) },
        { "subpaths, a lone move, a line of no length, one along a row", subpaths() },
        { "lines too flat for an int slope", flatLines() },
        { "wedges from steep to flat", flatWedges() },
        { "a stroked trace", strokedTrace() },
        { "curves", withCurves() },
    };

    const juce::AffineTransform transforms[] {
        {},
        juce::AffineTransform::translation (0.3f, 7.5f),
        juce::AffineTransform::rotation (0.4f).scaled (1.7f).translated (20.0f, -10.0f),
    };

    // A table around the whole path, and one that cuts it on every side.
    const juce::Rectangle<int> areas[] { { -20, -20, 160, 160 }, { 25, 20, 40, 45 } };

    // What JUCE 7.0.5's rasteriser gives for each case, transform and area.
    const juce::uint64 expected[][3][2] {
        { { 0x315f9ea7ab05c502ull, 0xcbf29ce484222325ull }, { 0x3952ca4587d774d1ull, 0xe614ef816ab42cb8ull }, { 0x8b2136e4e99dd53full, 0x4b6f09ed0f9dbdc0ull } },
        { { 0x278ee7c50d582db2ull, 0x5f783869ec40b40full }, { 0x928fbd6240438dceull, 0x1bf181d307f22fafull }, { 0x2e6d233765d4e7eeull, 0x04e5c271d8c5790bull } },
        { { 0x278ee7c50d582db2ull, 0x5f783869ec40b40full }, { 0x928fbd6240438dceull, 0x1bf181d307f22fafull }, { 0x2e6d233765d4e7eeull, 0x04e5c271d8c5790bull } },
        { { 0xc38c1185f90dd55full, 0xd3ddaec2fc9f0483ull }, { 0xcda733d8bea057c3ull, 0x2ce503a408fdaf69ull }, { 0x5dca1f6b988da639ull, 0x6a62c4f45089a740ull } },
        { { 0xbe5b04ec8b28a868ull, 0x55fab48f9b1a7f2bull }, { 0x7c87daff411cd584ull, 0x8a16b13c4d0fd53cull }, { 0x3d56f2f773a660b2ull, 0xcbf29ce484222325ull } },
        { { 0x308c1219bc575d96ull, 0x2496b9cf2fe2da05ull }, { 0x622863c3ad433f2full, 0xa4494b4a6a2c8016ull }, { 0xf4cfb9a518dd7e42ull, 0xe6712231b0257af2ull } },
        { { 0xf1f01aad15b3e6d3ull, 0x47474daeab174c59ull }, { 0x26374b6ea0f30534ull, 0x8ea2e04bf9a6f525ull }, { 0xadfae5b91012d3c7ull, 0xda75d455cc0ebcf1ull } },
        { { 0x3d7ca8cbf36f7465ull, 0x529bbcf7fa43d358ull }, { 0x2fa01b647cc8e23aull, 0x20e7bec69c82f42eull }, { 0xbd31f9be243d7ac6ull, 0x385cfc45c8ab6764ull } },
    };

    for (size_t c = 0; c < std::size (cases); ++c)
    {
        SCOPED_TRACE (cases[c].name);

        for (size_t t = 0; t < std::size (transforms); ++t)
        {
            for (size_t a = 0; a < std::size (areas); ++a)
            {
                const juce::EdgeTable table (areas[a], cases[c].path, transforms[t]);
                const auto hash = hashOf (table);
                EXPECT_EQ (hash, expected[c][t][a]) << "transform " << t << ", area " << a << ": 0x" << juce::String::toHexString ((juce::int64) hash);
            }
        }
    }
}
