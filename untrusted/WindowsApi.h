// The Win32 API as this code base includes it: without the min and max macros, which break
// std::min and std::max, and without the rarely used parts of <windows.h>. Include it instead of
// <windows.h>; on other systems it is empty.
#pragma once

#if defined (_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#endif
