# Run as a script (cmake -DRC_FILE=<resources.rc> -P) after juceaide writes a Windows resource file.
# JUCE's version resource gives the fixed part only a FILEVERSION, so Windows reads the product
# version as 0.0.0.0; the product's version is the same four numbers, added as PRODUCTVERSION.

file(READ "${RC_FILE}" rc)

if(NOT rc MATCHES "\nFILEVERSION +([0-9]+,[0-9]+,[0-9]+,[0-9]+)\n")
    message(FATAL_ERROR "${RC_FILE} has no FILEVERSION line to take the product version from")
endif()

set(fileVersionLine "${CMAKE_MATCH_0}")
set(numbers "${CMAKE_MATCH_1}")

if(NOT rc MATCHES "\nPRODUCTVERSION ")
    string(REPLACE "${fileVersionLine}" "${fileVersionLine}PRODUCTVERSION ${numbers}\n" rc "${rc}")
    file(WRITE "${RC_FILE}" "${rc}")
endif()
