# Debian's JUCE modules, patched where JUCE itself is at fault.
#
# The system's modules are copied into the build folder and every file of cmake/juce-patches/ is
# applied to the copy in name order (`patch -p1` inside the modules folder). JUCE's CMake package is
# then loaded through a generated copy of its config that adds the modules from the patched copy,
# so every JUCE target compiles the patched files and the system's own stay untouched. The copy is
# only remade when the system's modules or the patches change; a patch that no longer applies
# stops the configure.
#
# Include before find_package(JUCE).

set(KORVALO_JUCE_PATCH_DIR "${CMAKE_CURRENT_LIST_DIR}/juce-patches")
set(KORVALO_JUCE_ROOT "${CMAKE_BINARY_DIR}/juce")
set(KORVALO_JUCE_MODULES_DIR "${KORVALO_JUCE_ROOT}/modules")
set(korvaloJucePackageDir "${KORVALO_JUCE_ROOT}/package")

# The system's JUCE package: a JUCE_DIR that somebody chose, else Debian's multiarch folder (which a
# cross build would not search).
if(NOT KORVALO_SYSTEM_JUCE_DIR)
    if(JUCE_DIR AND NOT JUCE_DIR STREQUAL korvaloJucePackageDir AND EXISTS "${JUCE_DIR}/JUCEConfig.cmake")
        set(korvaloFoundJuceDir "${JUCE_DIR}")
    else()
        file(GLOB korvaloJuceConfigs /usr/lib/*/cmake/JUCE-*/JUCEConfig.cmake /usr/lib/cmake/JUCE-*/JUCEConfig.cmake)

        if(NOT korvaloJuceConfigs)
            message(FATAL_ERROR "JUCE's CMake package was not found (install juce-modules-source)")
        endif()

        list(GET korvaloJuceConfigs 0 korvaloJuceConfig)
        get_filename_component(korvaloFoundJuceDir "${korvaloJuceConfig}" DIRECTORY)
    endif()

    set(KORVALO_SYSTEM_JUCE_DIR "${korvaloFoundJuceDir}" CACHE PATH "The system's JUCE CMake package, before patching")
endif()

file(READ "${KORVALO_SYSTEM_JUCE_DIR}/JUCEConfig.cmake" korvaloJuceConfigText)

if(NOT korvaloJuceConfigText MATCHES "set\\(JUCE_MODULES_DIR \"([^\"]+)\"")
    message(FATAL_ERROR "${KORVALO_SYSTEM_JUCE_DIR}/JUCEConfig.cmake does not name its modules folder")
endif()

set(KORVALO_SYSTEM_JUCE_MODULES_DIR "${CMAKE_MATCH_1}")

find_program(KORVALO_PATCH_PROGRAM patch REQUIRED)
file(GLOB korvaloJucePatches CONFIGURE_DEPENDS "${KORVALO_JUCE_PATCH_DIR}/*.patch")
list(SORT korvaloJucePatches)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${korvaloJucePatches} "${KORVALO_SYSTEM_JUCE_DIR}/JUCEConfig.cmake")

# What the copy is made of: the system's modules (by their folder and package version) and each patch.
file(SHA256 "${KORVALO_SYSTEM_JUCE_DIR}/JUCEConfig.cmake" korvaloJuceStamp)
string(APPEND korvaloJuceStamp " ${KORVALO_SYSTEM_JUCE_MODULES_DIR}")

if(EXISTS "${KORVALO_SYSTEM_JUCE_DIR}/JUCEConfigVersion.cmake")
    file(SHA256 "${KORVALO_SYSTEM_JUCE_DIR}/JUCEConfigVersion.cmake" korvaloHash)
    string(APPEND korvaloJuceStamp " ${korvaloHash}")
endif()

foreach(korvaloPatch IN LISTS korvaloJucePatches)
    get_filename_component(korvaloPatchName "${korvaloPatch}" NAME)
    file(SHA256 "${korvaloPatch}" korvaloHash)
    string(APPEND korvaloJuceStamp "\n${korvaloPatchName} ${korvaloHash}")
endforeach()

set(korvaloStampFile "${KORVALO_JUCE_ROOT}/modules.stamp")
set(korvaloOldStamp "")

if(EXISTS "${korvaloStampFile}" AND IS_DIRECTORY "${KORVALO_JUCE_MODULES_DIR}")
    file(READ "${korvaloStampFile}" korvaloOldStamp)
endif()

if(NOT korvaloOldStamp STREQUAL korvaloJuceStamp)
    message(STATUS "Copying JUCE's modules from ${KORVALO_SYSTEM_JUCE_MODULES_DIR} and patching them")
    file(REMOVE "${korvaloStampFile}")
    file(REMOVE_RECURSE "${KORVALO_JUCE_MODULES_DIR}")
    file(MAKE_DIRECTORY "${KORVALO_JUCE_MODULES_DIR}")
    file(COPY "${KORVALO_SYSTEM_JUCE_MODULES_DIR}/" DESTINATION "${KORVALO_JUCE_MODULES_DIR}")

    foreach(korvaloPatch IN LISTS korvaloJucePatches)
        get_filename_component(korvaloPatchName "${korvaloPatch}" NAME)
        # No fuzz: a hunk whose context moved in a new JUCE is a patch to look at again, not to guess.
        execute_process(
            COMMAND "${KORVALO_PATCH_PROGRAM}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                    --reject-file=- -i "${korvaloPatch}"
            WORKING_DIRECTORY "${KORVALO_JUCE_MODULES_DIR}"
            RESULT_VARIABLE korvaloPatchResult
            OUTPUT_VARIABLE korvaloPatchOutput
            ERROR_VARIABLE korvaloPatchOutput)

        if(NOT korvaloPatchResult EQUAL 0)
            # A half-patched copy must not be taken for a good one by the next configure.
            file(REMOVE_RECURSE "${KORVALO_JUCE_MODULES_DIR}")
            message(FATAL_ERROR "The JUCE patch ${korvaloPatchName} no longer applies to "
                                "${KORVALO_SYSTEM_JUCE_MODULES_DIR}:\n${korvaloPatchOutput}")
        endif()
    endforeach()

    # The copy keeps the system's file times, older than anything built from an earlier copy: a file
    # that a removed patch had changed would otherwise not be compiled again.
    file(GLOB_RECURSE korvaloCopiedFiles "${KORVALO_JUCE_MODULES_DIR}/*")
    file(TOUCH_NOCREATE ${korvaloCopiedFiles})

    file(WRITE "${korvaloStampFile}" "${korvaloJuceStamp}")
endif()

# The system's config, reading its helpers from where they are and its modules from the copy.
string(REPLACE "\${CMAKE_CURRENT_LIST_DIR}" "${KORVALO_SYSTEM_JUCE_DIR}" korvaloJuceConfigText "${korvaloJuceConfigText}")
string(REPLACE "${KORVALO_SYSTEM_JUCE_MODULES_DIR}" "${KORVALO_JUCE_MODULES_DIR}" korvaloJuceConfigText "${korvaloJuceConfigText}")
set(korvaloGeneratedConfig "${korvaloJucePackageDir}/JUCEConfig.cmake")
set(korvaloOldConfig "")

if(EXISTS "${korvaloGeneratedConfig}")
    file(READ "${korvaloGeneratedConfig}" korvaloOldConfig)
endif()

if(NOT korvaloOldConfig STREQUAL korvaloJuceConfigText)
    file(WRITE "${korvaloGeneratedConfig}" "${korvaloJuceConfigText}")
endif()

if(EXISTS "${KORVALO_SYSTEM_JUCE_DIR}/JUCEConfigVersion.cmake")
    configure_file("${KORVALO_SYSTEM_JUCE_DIR}/JUCEConfigVersion.cmake" "${korvaloJucePackageDir}/JUCEConfigVersion.cmake" COPYONLY)
endif()

set(JUCE_DIR "${korvaloJucePackageDir}" CACHE PATH "JUCE's CMake package, adding the patched modules" FORCE)

# After find_package(JUCE): stops the configure if any JUCE module would still come from the system.
function(korvalo_check_patched_juce_modules)
    foreach(module IN ITEMS juce_core juce_audio_processors juce_audio_plugin_client juce_gui_basics juce_dsp)
        get_target_property(path juce::${module} INTERFACE_JUCE_MODULE_PATH)

        if(NOT path STREQUAL KORVALO_JUCE_MODULES_DIR)
            message(FATAL_ERROR "juce::${module} compiles from ${path}, not from the patched copy ${KORVALO_JUCE_MODULES_DIR}")
        endif()
    endforeach()
endfunction()
