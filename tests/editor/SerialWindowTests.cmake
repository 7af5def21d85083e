# Read by ctest after the discovered editor tests are defined. The display's window tests take the X
# keyboard focus with every click (as JUCE's mouse-down focus does), so they run alone instead of
# taking the focus away from other windowed tests running beside them on the same display.
if(DEFINED korvalo_editor_tests_TESTS)
    set(windowTests ${korvalo_editor_tests_TESTS})
    list(FILTER windowTests INCLUDE REGEX "^Spectrum(Interaction|Drawing)\\.")

    if(windowTests)
        set_tests_properties(${windowTests} PROPERTIES RUN_SERIAL TRUE)
    endif()
endif()
