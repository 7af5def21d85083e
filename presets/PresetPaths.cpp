// UTF-8 text to and from file-system paths; preset code keeps paths as UTF-8 strings.
#include "presets/PresetPaths.h"

#include "presets/Utf8.h"

namespace morlen::presets
{
bool utf8ToPath (const std::string& text, std::filesystem::path& path)
{
    if (! isValidUtf8 (text) || text.find ('\0') != std::string::npos)
        return false;

    path = std::filesystem::path (text);
    return true;
}

std::string pathToUtf8 (const std::filesystem::path& path)
{
    auto text = path.string();
    return isValidUtf8 (text) ? text : std::string();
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
