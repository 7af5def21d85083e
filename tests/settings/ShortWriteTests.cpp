// JUCE's file stream when the system takes only part of a write, as a nearly full disk does: the
// stream writes on until every byte is taken, so a settings file is never saved cut off.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// Set by the test for its own thread only: every write(2) it makes takes at most this many bytes.
thread_local std::size_t maxBytesPerWrite = 0;
thread_local int shortWrites = 0;

class ShortWrites
{
public:
    explicit ShortWrites (std::size_t maxBytes) { maxBytesPerWrite = maxBytes; shortWrites = 0; }
    ~ShortWrites() { maxBytesPerWrite = 0; }
    int count() const { return shortWrites; }
};
} // namespace

// Takes the place of the C library's write for the whole test program, JUCE's own calls included.
extern "C" ssize_t write (int fd, const void* data, std::size_t size)
{
    if (maxBytesPerWrite > 0 && size > maxBytesPerWrite)
    {
        size = maxBytesPerWrite;
        ++shortWrites;
    }

    return (ssize_t) ::syscall (SYS_write, fd, data, size);
}

namespace
{
std::string someBytes (std::size_t size)
{
    std::string bytes (size, '\0');

    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = (char) ('a' + (i * 7919) % 26);

    return bytes;
}

TEST (ShortFileWrites, AFileStreamWritesOnUntilEveryByteIsTaken)
{
    const juce::TemporaryFile temp (".bin");
    const auto large = someBytes (100000); // more than the stream's buffer: written from the caller's bytes
    const auto small = someBytes (300);    // gathered in the stream's buffer

    {
        juce::FileOutputStream out (temp.getFile());
        ASSERT_TRUE (out.openedOk());
        const ShortWrites cutShort (7);

        EXPECT_TRUE (out.write (large.data(), large.size()));
        EXPECT_TRUE (out.write (small.data(), small.size()));
        out.flush();
        EXPECT_TRUE (out.getStatus().wasOk()) << out.getStatus().getErrorMessage();
        EXPECT_GT (cutShort.count(), 100) << "the system took part of the writes";
    }

    juce::MemoryBlock written;
    ASSERT_TRUE (temp.getFile().loadFileAsData (written));
    EXPECT_TRUE (written == juce::MemoryBlock ((large + small).data(), large.size() + small.size()));
}

// What the settings file is saved with: the whole file or a failure, never a cut-off one.
TEST (ShortFileWrites, AnXmlFileIsSavedWhole)
{
    const juce::TemporaryFile temp (".settings");
    juce::XmlElement properties ("PROPERTIES");

    for (int i = 0; i < 50; ++i)
    {
        auto* value = properties.createNewChildElement ("VALUE");
        value->setAttribute ("name", "key" + juce::String (i));
        value->setAttribute ("val", juce::String (someBytes (40)));
    }

    {
        const ShortWrites cutShort (5);
        ASSERT_TRUE (properties.writeTo (temp.getFile()));
        EXPECT_GT (cutShort.count(), 0);
    }

    const auto readBack = juce::parseXML (temp.getFile());
    ASSERT_NE (readBack, nullptr);
    EXPECT_TRUE (readBack->isEquivalentTo (&properties, false));
}
} // namespace
