# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix thread model, for std::thread).
# Everything the programs need from the compiler's runtime is linked in, so they depend on
# nothing but the system's own DLLs. KORVALO_WINDOWS_DEPS names the folder where the script put
# the libraries it built for Windows (libpng, libjpeg).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVALO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVALO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVALO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVALO_MINGW_TRIPLE}-windres)

# Try-compiles see the same folders.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVALO_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVALO_MINGW_TRIPLE})
if(KORVALO_WINDOWS_DEPS)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${KORVALO_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# JUCE's CMake package is the build machine's (its juceaide runs here); it compiles its sources for
# the target. cmake/JucePatches.cmake finds it in the machine's multiarch folder, which a cross
# build does not search.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config answers for Windows libraries only.
set(ENV{PKG_CONFIG_LIBDIR} "${KORVALO_WINDOWS_DEPS}/lib/pkgconfig:/usr/${KORVALO_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# JUCE's larger translation units pass the COFF limit of 2^15 sections.
set(CMAKE_C_FLAGS_INIT "-Wa,-mbig-obj")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-mbig-obj")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
