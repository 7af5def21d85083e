// Whether a file's owner marked it read-only. Away from Windows a program that replaces or removes
// files asks only their folder, so it has to respect the mark itself.
#pragma once

#include <filesystem>

namespace morlen::untrusted
{
/** True for a regular file marked read-only: FILE_ATTRIBUTE_READONLY on Windows, no write permission
    for anybody elsewhere (as Wine reads it too). Whether this user could write it does not count:
    root may write anything. */
bool isReadOnlyFile (const std::filesystem::path& path);

#if ! defined (_WIN32)
/** The same mark, in a status already read. */
bool isMarkedReadOnly (const std::filesystem::file_status& status);
#endif
} // namespace morlen::untrusted
