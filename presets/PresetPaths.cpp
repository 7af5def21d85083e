// UTF-8 text to and from file-system paths; preset code keeps paths as UTF-8 strings.
#include "presets/PresetPaths.h"

#include "presets/Utf8.h"
#include "untrusted/WindowsApi.h"

namespace morlen::presets
{
#if defined (_WIN32)
// Windows paths are UTF-16, and the runtime's narrow-string path constructor reads the text in the
// ANSI code page, so both directions convert explicitly.
std::wstring utf8ToWide (const std::string& text)
{
    if (text.empty())
        return {};

    const auto size = static_cast<int> (text.size());
    const auto length = MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);

    if (length <= 0)
        return {};

    std::wstring wide (static_cast<std::size_t> (length), L'\0');

    if (MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length) != length)
        return {};

    return wide;
}

std::string wideToUtf8 (const std::wstring& wide)
{
    if (wide.empty())
        return {};

    const auto size = static_cast<int> (wide.size());
    const auto length = WideCharToMultiByte (CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0, nullptr, nullptr);

    if (length <= 0)
        return {};

    std::string text (static_cast<std::size_t> (length), '\0');

    if (WideCharToMultiByte (CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, text.data(), length, nullptr, nullptr) != length)
        return {};

    return text;
}
#endif

bool utf8ToPath (const std::string& text, std::filesystem::path& path)
{
    if (! isValidUtf8 (text) || text.find ('\0') != std::string::npos)
        return false;

   #if defined (_WIN32)
    const auto wide = utf8ToWide (text);

    if (wide.empty() != text.empty())
        return false;

    path = std::filesystem::path (wide);
   #else
    path = std::filesystem::path (text);
   #endif
    return true;
}

std::string pathToUtf8 (const std::filesystem::path& path)
{
   #if defined (_WIN32)
    // Unpaired surrogates (possible in NTFS names) have no UTF-8 form: the conversion refuses them.
    return wideToUtf8 (path.native());
   #else
    auto text = path.string();
    return isValidUtf8 (text) ? text : std::string();
   #endif
}

bool appendUtf8ToPath (const std::filesystem::path& folder, const std::string& name, std::filesystem::path& result)
{
    std::filesystem::path namePath;

    if (! utf8ToPath (name, namePath))
        return false;

    result = folder / namePath;
    return true;
}
} // namespace morlen::presets
