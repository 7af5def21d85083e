// Points the user's application-data folder, as the system reports it to this process, at a given
// folder for one scope. Away from Windows that folder hangs off HOME. On Windows it is the shell's
// roaming application-data folder, which comes from the user's registry: the process is given a
// private stand-in for that registry branch (RegOverridePredefKey) that names the folder, so test
// processes that run side by side in one Wine prefix never share a folder, and nobody's real
// settings are touched.
#pragma once

#include "support/ScopedEnvironment.h"

#include <optional>
#include <string>

#if defined (_WIN32)
 #include "untrusted/WindowsApi.h"

 #include <atomic>
#endif

namespace testsupport
{

class ScopedUserDataFolder
{
public:
    /** `folderUtf8` is the folder's full path as UTF-8. */
    explicit ScopedUserDataFolder (const std::string& folderUtf8)
    {
       #if defined (_WIN32)
        static std::atomic<int> counter { 0 };
        keyName = L"Software\\Korvalo tests\\user-" + std::to_wstring (GetCurrentProcessId()) + L"-" + std::to_wstring (counter++);

        // Not volatile: the shell creates its own keys below this one, and Windows allows no
        // lasting key below a volatile one.
        if (RegCreateKeyExW (HKEY_CURRENT_USER, keyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr) != ERROR_SUCCESS)
            return;

        HKEY folders = nullptr;

        if (RegCreateKeyExW (root, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &folders, nullptr) == ERROR_SUCCESS)
        {
            const auto folder = juce::String::fromUTF8 (folderUtf8.c_str());
            RegSetValueExW (folders, L"AppData", 0, REG_SZ, reinterpret_cast<const BYTE*> (folder.toWideCharPointer()),
                            static_cast<DWORD> ((static_cast<std::size_t> (folder.length()) + 1) * sizeof (wchar_t)));
            RegCloseKey (folders);
        }

        overridden = RegOverridePredefKey (HKEY_CURRENT_USER, root) == ERROR_SUCCESS;
       #else
        home.emplace ("HOME", folderUtf8);
       #endif
    }

    ~ScopedUserDataFolder()
    {
       #if defined (_WIN32)
        if (overridden)
            RegOverridePredefKey (HKEY_CURRENT_USER, nullptr);

        if (root != nullptr)
        {
            RegCloseKey (root);
            RegDeleteTreeW (HKEY_CURRENT_USER, keyName.c_str());
            RegDeleteKeyW (HKEY_CURRENT_USER, keyName.c_str());
        }
       #endif
    }

    /** False when the folder could not be put in place (the test should stop there). */
    bool isInPlace() const
    {
       #if defined (_WIN32)
        return overridden;
       #else
        return home.has_value();
       #endif
    }

    ScopedUserDataFolder (const ScopedUserDataFolder&) = delete;
    ScopedUserDataFolder& operator= (const ScopedUserDataFolder&) = delete;

private:
   #if defined (_WIN32)
    std::wstring keyName;
    HKEY root = nullptr;
    bool overridden = false;
   #else
    std::optional<ScopedEnvironment> home;
   #endif
};

} // namespace testsupport
