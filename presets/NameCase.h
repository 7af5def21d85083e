// Letter case of preset names as the file systems that keep presets see it.
#pragma once

#include <string>

namespace morlen::presets
{
// The UTF-8 text with every letter in its upper-case form, one character for one, as Windows' file
// systems compare names ("Äpfel" and "äpfel" give the same text, "ß" stays). Bytes that are not
// UTF-8 are kept as they are.
std::string foldCase (const std::string& text);

// True when the two UTF-8 names differ at most in letter case, the way a Windows file system
// decides that two names are one file; the system's own table on Windows, foldCase elsewhere.
bool equalIgnoringCase (const std::string& a, const std::string& b);
} // namespace morlen::presets
