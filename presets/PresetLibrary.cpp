// The file-system side of one plug-in's user presets: listing, finding, loading and checking paths.
#include "presets/PresetLibrary.h"

#include "presets/NameCase.h"
#include "presets/PresetNames.h"
#include "presets/PresetPaths.h"
#include "presets/Utf8.h"
#include "untrusted/WindowsApi.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <unordered_set>

#if defined (_WIN32)
 #include <shlobj.h>
#endif

namespace morlen::presets
{
namespace
{
namespace fs = std::filesystem;

// Uses fs::status, which follows symbolic links, so a link to a regular file counts. Any error,
// including a missing path, gives false instead of throwing.
bool isRegularFile (const fs::path& path)
{
    std::error_code error;
    const auto status = fs::status (path, error);
    return ! error && fs::is_regular_file (status);
}

// Refuses names that cannot be a single folder component: empty names, names over 120 bytes, "."
// and "..", names ending in a dot or space, control bytes and the listed reserved characters.
// Bytes of 128 and above pass, so UTF-8 names are kept. For example, "Synth." fails on its final
// dot, while "Réverb" passes.
bool isUsableFolderName (const std::string& name)
{
    if (name.empty() || name.size() > 120 || name == "." || name == ".." || name.back() == '.' || name.back() == ' ')
        return false;

    for (const auto c : name)
    {
        const auto byte = static_cast<unsigned char> (c);

        if (byte < 32 || byte == 127 || std::string_view ("\"*/:<>?\\|").find (c) != std::string_view::npos)
            return false;
    }

    return true;
}

bool isAbsoluteFolder (const std::string& text)
{
    fs::path path;

    if (! utf8ToPath (text, path))
        return false;

   #if defined (_WIN32)
    // A network share (\\server\share) names a folder in full too.
    const auto isSeparator = [] (char c) { return c == '\\' || c == '/'; };

    // The length test keeps a bare pair of separators from counting as a share.
    if (text.size() > 2 && isSeparator (text[0]) && isSeparator (text[1]))
        return true;
   #endif

    // An unset variable gives an empty path, which is not absolute, so the caller moves on to its
    // next choice.
    return path.is_absolute();
}

#if defined (_WIN32)
std::string shellRoamingAppDataFolder()
{
    PWSTR folder = nullptr;
    std::string result;

    if (SUCCEEDED (SHGetKnownFolderPath (FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder)) && folder != nullptr)
        result = wideToUtf8 (folder);

    // SHGetKnownFolderPath requires the caller to free the buffer even when the call fails, and
    // CoTaskMemFree ignores a null pointer, so this runs on every path.
    CoTaskMemFree (folder);
    return result;
}
#endif

// Where per-user data lives on this system: APPDATA when it names a folder in full (shared with
// other hosts that set it), else the system's own per-user folder: the shell's roaming
// application-data folder on Windows, the XDG data folder elsewhere. A relative APPDATA ("Data",
// ".\x") is passed over, as it would put presets below whatever the working folder happens to be.
std::string userDataFolder()
{
    auto folder = getEnvironmentUtf8 ("APPDATA");

    if (isAbsoluteFolder (folder))
        return folder;

   #if defined (_WIN32)
    return shellRoamingAppDataFolder();
   #else
    folder = getEnvironmentUtf8 ("XDG_DATA_HOME");

    if (isAbsoluteFolder (folder))
        return folder;

    const auto home = getEnvironmentUtf8 ("HOME");
    // An unset HOME gives an empty folder, which defaultPresetFolders treats as having no place
    // for presets.
    return home.empty() ? std::string() : home + "/.local/share";
   #endif
}

// Compares by unsigned byte value, so UTF-8 text orders by code point and bytes of 128 and above
// sort after ASCII. A shorter string that is a prefix of the other sorts first: "ab" against "abc"
// gives -1.
int compareBytes (const std::string& a, const std::string& b)
{
    const auto length = std::min (a.size(), b.size());

    for (std::size_t i = 0; i < length; ++i)
    {
        const auto x = static_cast<unsigned char> (a[i]);
        const auto y = static_cast<unsigned char> (b[i]);

        if (x != y)
            return x < y ? -1 : 1;
    }

    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string normalisedFolderText (const fs::path& folder)
{
    // Appending an empty path adds a final separator, so "/a/b", "/a/b/" and "/a/./b" all become
    // "/a/b/". Folder comparisons therefore do not depend on how the folder was spelled at its
    // end.
    return pathToUtf8 ((folder.lexically_normal() / fs::path()).lexically_normal());
}
} // namespace

PresetLibrary::PresetLibrary (std::string code, std::vector<std::string> folderList)
    : pluginCode (std::move (code)), folders (std::move (folderList))
{
}

std::vector<PresetEntry> PresetLibrary::scan() const
{
    std::vector<PresetEntry> result;
    std::unordered_set<std::string> seenNames;

    for (const auto& folderText : folders)
    {
        // Once the overall cap is reached, later folders are not opened at all.
        if (result.size() >= maxListedPresets)
            break;

        fs::path folder;

        if (! utf8ToPath (folderText, folder))
            continue;

        std::error_code error;
        std::size_t examined = 0;

        // An error while opening or advancing the iterator ends only this folder; the scan goes on
        // with the next one.
        for (fs::directory_iterator it (folder, fs::directory_options::skip_permission_denied, error), end;
             ! error && it != end; it.increment (error))
        {
            // Every directory entry counts toward the per-folder limit, not only preset files. A
            // folder holding 5000 unrelated files stops after its first 2000 entries.
            if (++examined > maxScanEntriesPerFolder || result.size() >= maxListedPresets)
                break;

            const auto& path = it->path();

            if (! hasPresetExtension (pathToUtf8 (path.filename())) || ! isRegularFile (path))
                continue;

            std::string head, code, name;
            std::size_t offset = 0;

            // Only the first presetHeadBytes of each file are read, so a header that does not fit
            // in them makes the file unlisted. The product code must equal pluginCode exactly.
            if (! readFileHead (path, head) || ! parsePresetHeader (head, offset, code, name).wasOk() || code != pluginCode)
                continue;

            const auto fullPath = pathToUtf8 (path);

            // Duplicates are judged by the name in the header, not by the file name, after
            // toLowerAscii. The first file found wins, in folder order and then iterator order.
            if (fullPath.empty() || ! seenNames.insert (toLowerAscii (name)).second)
                continue;

            result.push_back ({ std::move (name), fullPath });
        }
    }

    // Sorting happens after all folders are read, so the listed order does not depend on folder
    // order, only the choice among duplicates does.
    std::sort (result.begin(), result.end(), comparePresetNames);
    return result;
}

bool PresetLibrary::findFileForName (const fs::path& folder, const std::string& fileName, fs::path& result)
{
    fs::path exact;

    // False only when the name cannot be joined to the folder. Otherwise the exact path stays as
    // the answer when no file matches, which lets callers use it as a write target.
    if (! appendUtf8ToPath (folder, fileName, exact))
        return false;

    result = exact;

    if (isRegularFile (exact))
        return true;

    std::error_code error;

    // Stops at the first entry that matches ignoring case. A directory error leaves the result at
    // the exact path.
    for (fs::directory_iterator it (folder, fs::directory_options::skip_permission_denied, error), end;
         ! error && it != end; it.increment (error))
    {
        const auto name = pathToUtf8 (it->path().filename());

        if (! name.empty() && equalIgnoringCase (name, fileName) && isRegularFile (it->path()))
        {
            result = it->path();
            break;
        }
    }

    return true;
}

bool PresetLibrary::findExisting (const std::string& name, PresetEntry& entry) const
{
    std::string validatedName;

    if (! validatePresetName (name, validatedName).wasOk())
        return false;

    const auto fileName = makeSafeFileStem (validatedName) + presetExtension;

    for (const auto& folderText : folders)
    {
        fs::path folder, path;

        // The regular-file test is needed because findFileForName also succeeds for a path that
        // does not exist yet.
        if (! utf8ToPath (folderText, folder) || ! findFileForName (folder, fileName, path) || ! isRegularFile (path))
            continue;

        entry.path = pathToUtf8 (path);
        entry.name = validatedName;

        std::string head, code, headerName;
        std::size_t offset = 0;

        // When the head cannot be read or parsed, the validated name stays as the entry's name.
        if (readFileHead (path, head) && parsePresetHeader (head, offset, code, headerName).wasOk())
            entry.name = headerName;

        return true;
    }

    return false;
}

bool PresetLibrary::resolvePresetPath (const std::string& pathUtf8, fs::path& resolved) const
{
    if (pathUtf8.empty())
        return false;

    // Walks the raw text split on both separators on every platform and refuses any component that
    // is exactly "..". For example, "a/../b.mlpreset" fails, while "a/..b.mlpreset" passes because
    // its component is "..b.mlpreset".
    for (std::size_t start = 0;;)
    {
        const auto end = pathUtf8.find_first_of ("/\\", start);

        // With npos as the length, compare runs to the end of the string, which covers the last
        // component.
        if (pathUtf8.compare (start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
            return false;

        if (end == std::string::npos)
            break;

        start = end + 1;
    }

    fs::path path;

    if (! utf8ToPath (pathUtf8, path))
        return false;

    const auto fileName = pathToUtf8 (path.filename());

    if (fileName.empty() || fileName == "." || fileName == ".." || ! hasPresetExtension (fileName))
        return false;

    const auto parent = normalisedFolderText (path.parent_path());

    const auto inLibrary = std::any_of (folders.begin(), folders.end(), [&] (const std::string& folderText)
    {
        fs::path folder;
        return utf8ToPath (folderText, folder) && normalisedFolderText (folder) == parent;
    });

    // A bare file name has no parent folder and is refused. Folders are matched by normalised
    // text, so only files directly inside a configured folder, spelled the same way, are accepted.
    if (parent.empty() || ! inLibrary || ! isRegularFile (path))
        return false;

    resolved = path;
    return true;
}

Result PresetLibrary::loadFile (const std::string& pathUtf8, Preset& preset) const
{
    // Resetting first leaves the caller with an empty preset after any failure.
    preset = Preset();
    fs::path path;

    if (! resolvePresetPath (pathUtf8, path))
        return Result::failure (ResultCode::notInLibrary, "That is not one of this plugin's presets.");

    if (! isRegularFile (path))
        return Result::failure (ResultCode::fileMissing, "The preset file is missing.");

    std::error_code error;
    const auto size = fs::file_size (path, error);

    if (error)
        return Result::failure (ResultCode::readFailed, "Could not read the preset.");

    if (size > maxPresetTextBytes)
        return Result::failure (ResultCode::tooLarge, "That file is too large to be a preset.");

    std::ifstream stream (path, std::ios::binary);

    if (! stream.is_open())
        return Result::failure (ResultCode::readFailed, "Could not read the preset.");

    // Reading one byte more than the limit catches a file that grew after the size check. Such a
    // file then fails with tooLarge.
    std::string text (maxPresetTextBytes + 1, '\0');
    stream.read (text.data(), static_cast<std::streamsize> (text.size()));

    // A short read sets eof and fail as expected, so only bad counts as a read error.
    if (stream.bad())
        return Result::failure (ResultCode::readFailed, "Could not read the preset.");

    text.resize (static_cast<std::size_t> (stream.gcount()));

    if (text.size() > maxPresetTextBytes)
        return Result::failure (ResultCode::tooLarge, "That file is too large to be a preset.");

    stream.close();
    return parsePreset (text, pluginCode, preset);
}

std::vector<std::string> defaultPresetFolders (const std::string& productName)
{
    if (! isUsableFolderName (productName))
        return {};

    // Each call reads the environment again, so a changed APPDATA, XDG_DATA_HOME or HOME takes
    // effect on the next call.
    const auto base = userDataFolder();

    if (base.empty())
        return {};

   #if defined (_WIN32)
    return { base + "\\Morlen Audio\\Presets\\" + productName };
   #else
    return { base + "/Morlen Audio/Presets/" + productName };
   #endif
}

std::string getEnvironmentUtf8 (const std::string& variableName)
{
    // Names are cut to 127 bytes before lookup.
    const auto name = variableName.substr (0, 127);

   #if defined (_WIN32)
    // The wide call gives the value as the system holds it; the runtime's getenv would hand it over
    // in the ANSI code page and lose every character outside it.
    const auto wideName = utf8ToWide (name);
    // The first call returns the buffer size needed, including the terminator. A return of 0 means
    // the variable is unset.
    const auto size = GetEnvironmentVariableW (wideName.c_str(), nullptr, 0);

    if (size == 0)
        return {};

    std::wstring value (size, L'\0');
    const auto length = GetEnvironmentVariableW (wideName.c_str(), value.data(), size);

    if (length == 0 || length >= size) // changed since the size was asked for
        return {};

    value.resize (length);
    return wideToUtf8 (value);
   #else
    const auto* value = std::getenv (name.c_str());

    if (value == nullptr)
        return {};

    std::string text (value);
    // A value that is not valid UTF-8 is returned as empty, the same as an unset variable.
    return isValidUtf8 (text) ? text : std::string();
   #endif
}

bool readFileHead (const fs::path& path, std::string& head)
{
    head.clear();

    if (! isRegularFile (path))
        return false;

    std::ifstream stream (path, std::ios::binary);

    if (! stream.is_open())
        return false;

    head.resize (presetHeadBytes);
    stream.read (head.data(), static_cast<std::streamsize> (head.size()));
    // Files shorter than the buffer keep only what gcount reports. A read error empties the head,
    // so the function returns false for empty files and for failed reads.
    head.resize (stream.bad() ? 0 : static_cast<std::size_t> (stream.gcount()));
    return ! head.empty();
}

bool comparePresetNames (const PresetEntry& a, const PresetEntry& b)
{
    const auto folded = compareBytes (toLowerAscii (a.name), toLowerAscii (b.name));
    // Names are ordered by their lowered bytes first and by raw bytes only on a tie, which gives
    // std::sort a strict order. For example, "apple" sorts before "Bass", and "Bass" sorts before
    // "bass" because 'B' (66) is less than 'b' (98).
    return folded != 0 ? folded < 0 : compareBytes (a.name, b.name) < 0;
}
} // namespace morlen::presets
