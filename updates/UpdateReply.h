// Reading the update service's reply: the capped body, the nesting and number guards and the fields used.
#pragma once

#include "updates/UpdateResult.h"

#include <atomic>

namespace morlen::updates
{

/** The platform name sent as the "platform" query value and looked up under "download". */
const char* platformName() noexcept;

/** Bodies are read in chunks of this size until they hold at least `maxBodyBytes`, so a reply is
    never longer than maxBodyBytes + readChunkBytes - 1 bytes. */
constexpr int readChunkBytes = 1024;
constexpr int maxBodyBytes = 16384;

/** Deepest bracket nesting that a reply may have; deeper ones would let the JSON parser recurse
    far enough to exhaust the check thread's stack. */
constexpr int maxReplyNesting = 64;

/** Longest run of digits a reply may hold outside its strings, and longest exponent. juce::JSON adds
    up a number's digits in a 64-bit integer and its exponent's in an int without checking, so longer
    ones overflow them; no field needs more. */
constexpr int maxReplyNumberDigits = 18;
constexpr int maxReplyExponentDigits = 9;

/** Longest text taken for a version. Release versions ("2.1.12", "3.0.0-beta.2") are far shorter;
    a longer text is no version, neither in a reply nor in the cache, and is never shown. */
constexpr int maxVersionLength = 32;

/** Reads the body from `input` until the stream ends or fails, `cancelled` is set or the cap
    above is reached. UTF-16 with a byte-order mark is decoded as such, anything else as UTF-8. */
juce::String readCappedBody (juce::InputStream& input, const std::atomic<bool>& cancelled);

/** True when arrays and objects in `jsonText` are nested more than `limit` deep, counted the way
    juce::JSON reads the text (brackets inside quoted strings do not count). */
bool isNestedDeeperThan (const juce::String& jsonText, int limit);

/** True when `jsonText` holds, outside quoted strings (read as in isNestedDeeperThan), a run of more
    than maxReplyNumberDigits decimal digits, an exponent of more than maxReplyExponentDigits digits,
    or a minus sign that white space and a digit do not follow: juce::JSON then reads the character
    after it as a digit, a NUL included, and goes on reading past it, where this check (which stops at
    the first NUL) does not look. */
bool hasUnreadableNumber (const juce::String& jsonText);

/** The reply's fields for `productCode` and `currentVersion`; `latest` stays empty when the text is
    not a JSON object, is nested too deeply, holds an unreadable number or names no usable version.
    A version field that is not a scalar, or longer than maxVersionLength, counts as missing. */
UpdateResult parseUpdateReply (const juce::String& body,
                               const juce::String& productCode,
                               const juce::String& currentVersion);

} // namespace morlen::updates
