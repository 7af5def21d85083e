// Tells a test whether the Windows build runs under Wine, for the few things Wine does differently
// from Windows. Always false on other systems.
#pragma once

#if defined (_WIN32)
 #include <windows.h>
#endif

namespace testsupport
{

inline bool runningUnderWine()
{
   #if defined (_WIN32)
    const auto ntdll = GetModuleHandleW (L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
   #else
    return false;
   #endif
}

} // namespace testsupport
