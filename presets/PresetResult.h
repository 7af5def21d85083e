// The outcome of every preset operation: a code callers can test and a message ready for the user.
#pragma once

#include <string>
#include <utility>

namespace morlen::presets
{
enum class ResultCode
{
    ok,
    invalidName,
    noPresetFolder,
    writeFailed,
    readFailed,
    fileMissing,
    notInLibrary,
    tooLarge,
    damaged,
    wrongPlugin,
    newerVersion,
    alreadyExists,
    notOnMessageThread
};

struct Result
{
    ResultCode code = ResultCode::ok;
    std::string message;

    static Result success() { return {}; }

    static Result failure (ResultCode failureCode, std::string messageToShow)
    {
        Result result;
        result.code = failureCode;
        result.message = std::move (messageToShow);
        return result;
    }

    bool wasOk() const noexcept { return code == ResultCode::ok; }
};
} // namespace morlen::presets
