# The deliverables as a shipped plug-in has them: Release files without symbols, a version resource
# with the product's version in the Windows VST3 module as in the program, and the bundle's
# Contents/Resources/moduleinfo.json (which VST3 hosts read to list the plug-in without loading it),
# written from the built module's own factory by korvalo_moduleinfo.

# korvalo_add_release_files(<plug-in target> <module name> <version>)
function(korvalo_add_release_files pluginTarget moduleName moduleVersion)
    foreach(format VST3 Standalone)
        target_link_options(${pluginTarget}_${format} PRIVATE $<$<CONFIG:Release>:-s>)
    endforeach()

    if(WIN32)
        # JUCE generates this resource (version, product and company names) for the program only;
        # the module carries the same one. Its fixed product version is added once JUCE's tool has
        # written it.
        get_target_property(generatedCode ${pluginTarget} JUCE_GENERATED_SOURCES_DIRECTORY)
        set(versionScript "${PROJECT_SOURCE_DIR}/cmake/KorvaloVersionResource.cmake")
        add_custom_command(OUTPUT "${generatedCode}/resources.rc" APPEND
            COMMAND "${CMAKE_COMMAND}" "-DRC_FILE=${generatedCode}/resources.rc" -P "${versionScript}"
            DEPENDS "${versionScript}")
        target_sources(${pluginTarget}_VST3 PRIVATE "${generatedCode}/resources.rc")
    endif()

    # The tool formats class ids with the SDK's own FUID, compiled from the SDK that JUCE carries.
    set(vst3Sdk "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
    add_executable(korvalo_moduleinfo "${PROJECT_SOURCE_DIR}/plugin/ModuleInfoTool.cpp"
                                      "${vst3Sdk}/pluginterfaces/base/funknown.cpp")
    target_include_directories(korvalo_moduleinfo PRIVATE "${vst3Sdk}")
    target_link_libraries(korvalo_moduleinfo PRIVATE ${CMAKE_DL_LIBS})
    if(WIN32)
        # FUID's id generator, which the tool never calls, is CoCreateGuid.
        target_link_libraries(korvalo_moduleinfo PRIVATE ole32)
    endif()

    set(drive "")
    if(WIN32 AND CMAKE_CROSSCOMPILING)
        # The Windows module is loaded by a Windows program, under Wine in the prefix the test
        # suites use; Wine reaches the build's files through the drive that maps the root.
        set_target_properties(korvalo_moduleinfo PROPERTIES
            CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/wine-run.sh;${CMAKE_BINARY_DIR}/wineprefix")
        set(drive "Z:")
    endif()

    set(resources "$<TARGET_FILE_DIR:${pluginTarget}_VST3>/../Resources")
    # A changed tool relinks the module, so that the file is written again.
    add_dependencies(${pluginTarget}_VST3 korvalo_moduleinfo)
    set_property(TARGET ${pluginTarget}_VST3 APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:korvalo_moduleinfo>")
    add_custom_command(TARGET ${pluginTarget}_VST3 POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${resources}"
        COMMAND korvalo_moduleinfo "${drive}$<TARGET_FILE:${pluginTarget}_VST3>" "${moduleName}" "${moduleVersion}"
                "${drive}${resources}/moduleinfo.json"
        VERBATIM)
endfunction()
