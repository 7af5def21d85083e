// UTF-8 text to and from file-system paths; preset code keeps paths as UTF-8 strings.
#pragma once

#include <filesystem>
#include <string>

namespace morlen::presets
{
// False when the text is not valid UTF-8 or holds a NUL byte (which no system path can hold).
bool utf8ToPath (const std::string& text, std::filesystem::path& path);

// Empty when the path's bytes are not valid UTF-8.
std::string pathToUtf8 (const std::filesystem::path& path);

// folder / name; false when the name is not valid UTF-8.
bool appendUtf8ToPath (const std::filesystem::path& folder, const std::string& name, std::filesystem::path& result);

#if defined (_WIN32)
// UTF-8 to UTF-16 and back through the system's converter; empty when the input cannot be converted.
std::wstring utf8ToWide (const std::string& text);
std::string wideToUtf8 (const std::wstring& wide);
#endif
} // namespace morlen::presets
