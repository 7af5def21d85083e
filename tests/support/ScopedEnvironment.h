// Sets (or unsets) an environment variable for one scope and puts back what was there before.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#if defined (_WIN32)
 #include <juce_core/juce_core.h>
#endif

namespace testsupport
{

class ScopedEnvironment
{
public:
    /** `value` is UTF-8; std::nullopt removes the variable. */
    ScopedEnvironment (const char* variableName, const std::optional<std::string>& value) : name (variableName)
    {
        previous = get (variableName);
        set (variableName, value);
    }

    ~ScopedEnvironment() { set (name.c_str(), previous); }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
   #if defined (_WIN32)
    // The wide calls keep every character; the narrow ones would pass through the ANSI code page.
    // _wputenv_s also sets the process environment that GetEnvironmentVariableW reads, and an empty
    // value removes the variable.
    static std::wstring wide (const std::string& utf8) { return juce::String::fromUTF8 (utf8.c_str()).toWideCharPointer(); }

    static std::optional<std::string> get (const char* variableName)
    {
        if (const auto* old = ::_wgetenv (wide (variableName).c_str()))
            return juce::String (old).toStdString();

        return std::nullopt;
    }

    static void set (const char* variableName, const std::optional<std::string>& value)
    {
        ::_wputenv_s (wide (variableName).c_str(), value ? wide (*value).c_str() : L"");
    }
   #else
    static std::optional<std::string> get (const char* variableName)
    {
        if (const auto* old = std::getenv (variableName))
            return std::string (old);

        return std::nullopt;
    }

    static void set (const char* variableName, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv (variableName, value->c_str(), 1);
        else
            ::unsetenv (variableName);
    }
   #endif

    std::string name;
    std::optional<std::string> previous;
};

} // namespace testsupport
