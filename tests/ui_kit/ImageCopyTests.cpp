// An opaque RGB picture drawn into an ARGB window image, as the display's cached background and
// the scaled backdrop are: every pixel inside the clip becomes the source's colour, fully opaque,
// and nothing outside the clip is touched; and no byte past the end of a source row is read.
#include "KitTestSupport.h"

#include <csignal>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
/** Packed RGB pixels whose last row ends where a page that cannot be read begins. A copy that reads
    past a row's end (which draws the same pixels, and only a memory checker would see) faults there. */
class GuardedRgbPixels final : public juce::ImagePixelData
{
public:
    GuardedRgbPixels (int w, int h)
        : juce::ImagePixelData (juce::Image::RGB, w, h),
          lineStride (3 * w),
          pageSize ((size_t) ::sysconf (_SC_PAGESIZE)),
          dataBytes (((size_t) (lineStride * h) + pageSize - 1) / pageSize * pageSize)
    {
        mapping = ::mmap (nullptr, dataBytes + pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

        if (mapping == MAP_FAILED)
        {
            mapping = nullptr;
            ADD_FAILURE() << "no memory for the guarded picture";
            return;
        }

        auto* guard = static_cast<juce::uint8*> (mapping) + dataBytes;
        EXPECT_EQ (::mprotect (guard, pageSize, PROT_NONE), 0);
        pixels = guard - lineStride * h;
        watchGuard (guard, pageSize);
    }

    ~GuardedRgbPixels() override
    {
        if (mapping == nullptr)
            return;

        if (guardStart == static_cast<juce::uint8*> (mapping) + dataBytes)
            guardStart = guardEnd = nullptr;

        ::munmap (mapping, dataBytes + pageSize);
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const auto offset = (size_t) (3 * x + y * lineStride);
        bitmap.data = pixels + offset;
        bitmap.size = (size_t) (height * lineStride) - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = 3;

        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    Ptr clone() override
    {
        auto* copy = new GuardedRgbPixels (width, height);
        std::memcpy (copy->pixels, pixels, (size_t) (height * lineStride));
        return *copy;
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

private:
    // A fault ends the test program; this names its cause first when the read hit the newest guard.
    static void watchGuard (const juce::uint8* guard, size_t size)
    {
        guardStart = guard;
        guardEnd = guard + size;

        struct sigaction action {};
        action.sa_sigaction = [] (int, siginfo_t* info, void*)
        {
            const auto* at = static_cast<const juce::uint8*> (info->si_addr);

            if (at >= guardStart && at < guardEnd)
            {
                static const char message[] = "\nA pixel copy read past the end of a source row (into the guard page after it)\n";
                [[maybe_unused]] const auto written = ::write (2, message, sizeof (message) - 1);
            }
        };
        action.sa_flags = SA_SIGINFO | SA_RESETHAND; // the read faults again, now with the default action
        sigemptyset (&action.sa_mask);
        ::sigaction (SIGSEGV, &action, nullptr);
    }

    static inline const juce::uint8* volatile guardStart = nullptr;
    static inline const juce::uint8* volatile guardEnd = nullptr;

    const int lineStride;
    const size_t pageSize, dataBytes;
    void* mapping = nullptr;
    juce::uint8* pixels = nullptr;
};

juce::Image randomRgb (int w, int h, juce::Random& random)
{
    juce::Image image (new GuardedRgbPixels (w, h));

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
    // while more follow, then one at a time, and the last pixel of a row apart from the others. The
    // source's last row ends at a page that cannot be read, so every width tries the copy's end.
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
