# Run as a test (cmake -P): every JUCE patch is in the build's copy of the modules, and no compile
# command of the build reads the system's unpatched modules.
#   -DCOMPILE_COMMANDS=<compile_commands.json> -DSYSTEM_MODULES=<folder> -DPATCHED_MODULES=<folder>
#   -DPATCH_DIR=<cmake/juce-patches> -DPATCH_PROGRAM=<patch>

file(GLOB patches "${PATCH_DIR}/*.patch")
list(SORT patches)
list(REVERSE patches)

# Undone in reverse order on a dry run: each must fit the copy as it is, so each is applied.
foreach(patchFile IN LISTS patches)
    execute_process(
        COMMAND "${PATCH_PROGRAM}" -p1 -R --dry-run --batch --fuzz=0 --reject-file=- -i "${patchFile}"
        WORKING_DIRECTORY "${PATCHED_MODULES}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)

    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${patchFile} is not applied in ${PATCHED_MODULES}:\n${output}")
    endif()
endforeach()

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
