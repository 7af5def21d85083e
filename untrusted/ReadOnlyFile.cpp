// The read-only mark of a file, as each system keeps it.
#include "untrusted/ReadOnlyFile.h"

#include "untrusted/WindowsApi.h"

namespace morlen::untrusted
{
#if defined (_WIN32)
bool isReadOnlyFile (const std::filesystem::path& path)
{
    // On a folder the mark means something else and stops nothing.
    const auto attributes = GetFileAttributesW (path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0
        && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
#else
bool isMarkedReadOnly (const std::filesystem::file_status& status)
{
    constexpr auto writeBits = std::filesystem::perms::owner_write | std::filesystem::perms::group_write
                               | std::filesystem::perms::others_write;

    return std::filesystem::is_regular_file (status) && (status.permissions() & writeBits) == std::filesystem::perms::none;
}

bool isReadOnlyFile (const std::filesystem::path& path)
{
    std::error_code error;
    return isMarkedReadOnly (std::filesystem::status (path, error));
}
#endif
} // namespace morlen::untrusted
