# JUCE configuration shared by every target that compiles JUCE code.
#
# The product libraries are compiled once against JUCE's headers with these settings. Two kinds of
# final targets then supply JUCE's own code, compiled with the same settings: the plug-in's shared
# code (through juce_add_plugin) and the static library korvalo_juce that tests and benchmarks link.

# Debian repacks JUCE without its bundled libraries: images, codecs and HTTP come from the system.
# On Windows only the image libraries and zlib are needed: HTTP goes through WinINet and the
# audio file codecs are left out.
if(WIN32)
    pkg_check_modules(KORVALO_CODECS REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
    set(KORVALO_USE_CURL 0)
    set(KORVALO_USE_CODECS 0)
else()
    # fontconfig: the kit finds the system faces for letters its embedded faces lack.
    pkg_check_modules(KORVALO_CODECS REQUIRED IMPORTED_TARGET
        flac vorbis vorbisenc vorbisfile ogg libpng libjpeg libcurl fontconfig)
    set(KORVALO_USE_CURL 1)
    set(KORVALO_USE_CODECS 1)
endif()

set(KORVALO_JUCE_MODULES
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_audio_basics
    juce::juce_audio_devices
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_audio_utils
    juce::juce_dsp)

set(KORVALO_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=${KORVALO_USE_CURL}
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_FLAC=${KORVALO_USE_CODECS}
    JUCE_USE_OGGVORBIS=${KORVALO_USE_CODECS}
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=1)

# JUCE's JACK backend, so that the standalone program plays on JACK and PipeWire servers directly.
# It needs JACK's headers only: the library is opened at run time, and ALSA stays when it is missing.
if(NOT WIN32)
    list(APPEND KORVALO_JUCE_DEFINITIONS JUCE_JACK=1)
endif()

# Applied to every target that compiles JUCE's module code.
function(korvalo_add_juce_code_fixes target)
    if(MINGW)
        target_compile_options(${target} PRIVATE
            "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MinGWJpegBoolean.h>")
    endif()
endfunction()

# Builds a static library holding JUCE's module code. `extraDefinitions` lets a test target switch
# on a JUCE feature (such as VST3 hosting) for itself alone.
function(korvalo_add_juce_library name)
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE
            ${KORVALO_JUCE_MODULES}
        PUBLIC
            juce::juce_recommended_config_flags
            PkgConfig::KORVALO_CODECS)
    target_compile_definitions(${name}
        PUBLIC
            ${KORVALO_JUCE_DEFINITIONS}
            ${ARGN}
        INTERFACE
            $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    target_include_directories(${name}
        INTERFACE
            $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    korvalo_add_juce_code_fixes(${name})
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

korvalo_add_juce_library(korvalo_juce)

# The headers and settings of korvalo_juce without its code: what a product library compiles
# against, so that the plug-in can supply JUCE's code itself.
add_library(korvalo_juce_headers INTERFACE)
target_include_directories(korvalo_juce_headers INTERFACE
    $<TARGET_PROPERTY:korvalo_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(korvalo_juce_headers INTERFACE
    $<TARGET_PROPERTY:korvalo_juce,COMPILE_DEFINITIONS>)
target_link_libraries(korvalo_juce_headers INTERFACE
    juce::juce_recommended_config_flags)

# Declares a product library layer from every .cpp file below the calling folder: a static library
# compiled against JUCE's headers (or a header-only one while the folder has no sources yet).
# The remaining arguments are the layers it depends on.
function(korvalo_add_layer name)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")

    if(sources)
        add_library(${name} STATIC ${sources})
        target_link_libraries(${name}
            PUBLIC korvalo_juce_headers korvalo_build_constants ${ARGN}
            PRIVATE juce::juce_recommended_warning_flags)
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        set_target_properties(${name} PROPERTIES
            VISIBILITY_INLINES_HIDDEN TRUE
            CXX_VISIBILITY_PRESET hidden)
    else()
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE korvalo_juce_headers korvalo_build_constants ${ARGN})
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    endif()
endfunction()
