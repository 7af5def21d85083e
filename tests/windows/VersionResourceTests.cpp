// The version resource of the Windows deliverables as Windows itself reads it (the file properties'
// details, installers, crash reports): the fixed file and product versions are the product's
// version in four numbers, and the version texts are the product's version.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <windows.h>

namespace
{
struct VersionResource
{
    juce::String fixedFileVersion, fixedProductVersion, fileVersion, productVersion, productName;
};

juce::String fourNumbers (DWORD mostSignificant, DWORD leastSignificant)
{
    return juce::String (HIWORD (mostSignificant)) + "." + juce::String (LOWORD (mostSignificant)) + "."
         + juce::String (HIWORD (leastSignificant)) + "." + juce::String (LOWORD (leastSignificant));
}

// Reads the file's resource through version.dll, as Explorer does; fails the test where it cannot.
VersionResource readVersionResource (const juce::String& path)
{
    VersionResource resource;
    DWORD ignored = 0;
    const auto size = GetFileVersionInfoSizeW (path.toWideCharPointer(), &ignored);
    EXPECT_GT (size, 0u) << "no version resource in " << path;

    if (size == 0)
        return resource;

    juce::HeapBlock<char> data (size, true);

    if (! GetFileVersionInfoW (path.toWideCharPointer(), 0, size, data.get()))
    {
        ADD_FAILURE() << "cannot read the version resource of " << path;
        return resource;
    }

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;

    if (VerQueryValueW (data.get(), L"\\", reinterpret_cast<void**> (&fixed), &length)
        && length >= sizeof (VS_FIXEDFILEINFO) && fixed->dwSignature == 0xfeef04bd)
    {
        resource.fixedFileVersion = fourNumbers (fixed->dwFileVersionMS, fixed->dwFileVersionLS);
        resource.fixedProductVersion = fourNumbers (fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    }

    // The texts live under the resource's first language and code page.
    WORD* translation = nullptr;

    if (! VerQueryValueW (data.get(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**> (&translation), &length)
        || length < 2 * sizeof (WORD))
        return resource;

    const auto text = [&] (const char* name)
    {
        const auto key = "\\StringFileInfo\\" + juce::String::toHexString ((int) translation[0]).paddedLeft ('0', 4)
                       + juce::String::toHexString ((int) translation[1]).paddedLeft ('0', 4) + "\\" + name;
        wchar_t* value = nullptr;
        UINT characters = 0;

        if (! VerQueryValueW (data.get(), key.toWideCharPointer(), reinterpret_cast<void**> (&value), &characters))
            return juce::String();

        return juce::String (value, (size_t) characters);
    };

    resource.fileVersion = text ("FileVersion");
    resource.productVersion = text ("ProductVersion");
    resource.productName = text ("ProductName");
    return resource;
}
} // namespace

TEST (VersionResource, BothDeliverablesCarryTheProductVersion)
{
    auto numbers = juce::StringArray::fromTokens (KORVALO_VERSION, ".", {});

    while (numbers.size() < 4)
        numbers.add ("0");

    const auto fourPartVersion = numbers.joinIntoString (".");

    for (const auto* path : { KORVALO_STANDALONE_EXE, KORVALO_VST3_MODULE })
    {
        SCOPED_TRACE (path);
        const auto resource = readVersionResource (path);
        EXPECT_EQ (resource.fixedFileVersion, fourPartVersion);
        EXPECT_EQ (resource.fixedProductVersion, fourPartVersion);
        EXPECT_EQ (resource.fileVersion, KORVALO_VERSION);
        EXPECT_EQ (resource.productVersion, KORVALO_VERSION);
        EXPECT_EQ (resource.productName, KORVALO_PRODUCT_NAME);
    }
}
