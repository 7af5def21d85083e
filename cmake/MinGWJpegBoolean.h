// Force-included into JUCE's code in the MinGW build. JUCE's JPEG loader, built against the system's
// libjpeg, names jpeglibNamespace::boolean; libjpeg declares no `boolean` of its own once the
// Windows headers have declared one, so this supplies the same type under the name JUCE expects.
#pragma once

#ifdef __cplusplus
namespace juce::jpeglibNamespace
{
typedef unsigned char boolean;
}
#endif
