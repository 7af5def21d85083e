# Run as a test (cmake -P): every JUCE patch is in the build's copy of the modules, and no compile
# command of the build reads the system's unpatched modules.
#   -DCOMPILE_COMMANDS=<compile_commands.json> -DSYSTEM_MODULES=<folder> -DPATCHED_MODULES=<folder>
#   -DPATCH_DIR=<cmake/juce-patches> -DPATCH_PROGRAM=<patch>

file(GLOB patches "${PATCH_DIR}/*.patch")
list(SORT patches)

# Patches may change the same lines one after another, so each is taken back in turn, last first,
# from a scratch copy of the files they touch; what is left must be the system's files.
set(scratch "${CMAKE_CURRENT_BINARY_DIR}/juce-patches-taken-back")
file(REMOVE_RECURSE "${scratch}")
set(touched "")

foreach(patchFile IN LISTS patches)
    file(STRINGS "${patchFile}" targets REGEX "^\\+\\+\\+ b/")

    foreach(target IN LISTS targets)
        string(REGEX REPLACE "^\\+\\+\\+ b/([^\t]+).*$" "\\1" target "${target}")
        list(APPEND touched "${target}")
    endforeach()
endforeach()

list(REMOVE_DUPLICATES touched)

foreach(target IN LISTS touched)
    get_filename_component(folder "${scratch}/${target}" DIRECTORY)
    file(COPY "${PATCHED_MODULES}/${target}" DESTINATION "${folder}")
endforeach()

list(REVERSE patches)

foreach(patchFile IN LISTS patches)
    execute_process(
        COMMAND "${PATCH_PROGRAM}" -p1 -R --batch --fuzz=0 --reject-file=- -i "${patchFile}"
        WORKING_DIRECTORY "${scratch}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)

    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${patchFile} is not applied in ${PATCHED_MODULES}:\n${output}")
    endif()
endforeach()

foreach(target IN LISTS touched)
    file(SHA256 "${scratch}/${target}" takenBack)
    file(SHA256 "${SYSTEM_MODULES}/${target}" original)

    if(NOT takenBack STREQUAL original)
        message(FATAL_ERROR "${target} in ${PATCHED_MODULES} differs from the system's by more than the patches")
    endif()
endforeach()

file(REMOVE_RECURSE "${scratch}")

file(READ "${COMPILE_COMMANDS}" commands)
string(FIND "${commands}" "${SYSTEM_MODULES}" at)

if(NOT at EQUAL -1)
    string(SUBSTRING "${commands}" ${at} 200 context)
    message(FATAL_ERROR "A compile command reads the system's JUCE modules: ...${context}")
endif()

string(FIND "${commands}" "juce/modules/juce_audio_processors" at)

if(at EQUAL -1)
    message(FATAL_ERROR "No compile command reads the patched modules: is ${COMPILE_COMMANDS} this build's?")
endif()
