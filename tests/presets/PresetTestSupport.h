// Temporary folders, environment overrides and raw file access for the preset tests.
#pragma once

#include "presets/AtomicFileWrite.h"
#include "support/ScopedEnvironment.h"
#include "untrusted/WindowsApi.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace presets_test
{
namespace fs = std::filesystem;

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempFolder
{
public:
    TempFolder()
    {
        std::random_device random;
        path = fs::temp_directory_path() / ("korvalo-presets-" + std::to_string (random()) + std::to_string (random()));
        fs::create_directories (path);
    }

    ~TempFolder()
    {
        std::error_code ignored;
        fs::permissions (path, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all (path, ignored);
    }

    std::string operator/ (const std::string& name) const { return (path / name).string(); }

    fs::path path;
};

using testsupport::ScopedEnvironment;

inline void writeBytes (const fs::path& path, const std::string& bytes)
{
    fs::create_directories (path.parent_path());
    std::ofstream stream (path, std::ios::binary | std::ios::trunc);
    stream.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
}

inline std::string readBytes (const fs::path& path)
{
    std::ifstream stream (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> folderContents (const fs::path& folder)
{
    std::vector<std::string> names;

    for (const auto& entry : fs::directory_iterator (folder))
        names.push_back (entry.path().filename().u8string());

    std::sort (names.begin(), names.end());
    return names;
}

#if defined (_WIN32)
// Windows refuses to move a file over one marked read-only, with ERROR_ACCESS_DENIED; Wine replaces
// it. These calls refuse as Windows does and otherwise move as the system does.
inline void refuseReadOnlyTargetsAsWindowsDoes (morlen::presets::FileSystemCalls& calls)
{
    calls.moveFile = [move = calls.moveFile] (const wchar_t* from, const wchar_t* to, unsigned long flags)
    {
        const auto attributes = GetFileAttributesW (to);

        if ((flags & MOVEFILE_REPLACE_EXISTING) != 0 && attributes != INVALID_FILE_ATTRIBUTES
            && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
            return SetLastError (ERROR_ACCESS_DENIED), false;

        return move (from, to, flags);
    };
}
#endif
} // namespace presets_test
