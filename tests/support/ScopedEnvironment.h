// Sets (or unsets) an environment variable for one scope and puts back what was there before.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport
{

class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, const std::optional<std::string>& value) : name (variableName)
    {
        if (const auto* old = std::getenv (variableName))
            previous = old;

        if (value)
            ::setenv (variableName, value->c_str(), 1);
        else
            ::unsetenv (variableName);
    }

    ~ScopedEnvironment()
    {
        if (previous)
            ::setenv (name.c_str(), previous->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};

} // namespace testsupport
