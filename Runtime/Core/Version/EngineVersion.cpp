/*
 * Turns version text into five numbers with one parser that serves both the compiler and running
 * code. The parser cannot log in a constant expression, so it hands back the numbers, an error
 * code and the refused character. ParseEngineVersion turns that result into a log message, while
 * GetEngineVersion returns numbers worked out at compile time.
 */
#include "Runtime/Core/Version/EngineVersion.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Core/Version/BuildInfo.h"

namespace
{
enum VersionError
{
    kVersionOk,
    kExpectedSeparator,
    kExpectedDigit,
    kExpectedReleaseType,
    kNumberTooLarge,
};

struct VersionParse
{
    EngineVersion version;
    VersionError error = kVersionOk;
    // Set only when a character was refused; it stays 0 after success or a number that is too
    // large.
    char found = 0;
};

// Reads decimal digits into value, saturating at the int32 limit. True unless it saturated.
constexpr bool ReadNumber(const char*& text, int32_t& value)
{
    int64_t number = 0;
    bool fits = true;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        // number is at most INT32_MAX before each step, so the product fits in 64 bits. After
        // saturating, further digits are still consumed and the value stays at the limit.
        number = number * 10 + (*text - '0');
        if (number > INT32_MAX)
        {
            number = INT32_MAX;
            fits = false;
        }
    }
    value = int32_t(number);
    return fits;
}

// constexpr so that the engine's own version is parsed by the compiler, not at start-up.
constexpr VersionParse ParseVersionText(const char* text)
{
    VersionParse result;
    int32_t* numbers[5] = {&result.version.majorNumber, &result.version.minorNumber, &result.version.revisionNumber,
                           &result.version.releaseType, &result.version.buildNumber};
    // The end of the text does not leave the loop: each later position sees the terminator again
    // and accepts it. "2017.2" therefore passes through position 3, where the release type becomes
    // final instead of the initial 0, which means alpha.
    for (int position = 0; position < 5; ++position)
    {
        if (position == 1 || position == 2)
        {
            if (*text == '.')
                ++text;
            else if (*text != '\0')
            {
                result.error = kExpectedSeparator;
                result.found = *text;
                return result;
            }
        }
        if (position == 3)
        {
            char letter = ToLowerAscii(*text);
            switch (letter)
            {
                case 'a': result.version.releaseType = kReleaseAlpha; ++text; break;
                case 'b': result.version.releaseType = kReleaseBeta; ++text; break;
                case 'f': result.version.releaseType = kReleaseFinal; ++text; break;
                case 'p': result.version.releaseType = kReleasePatch; ++text; break;
                case 'x': result.version.releaseType = kReleaseExperimental; return result;
                case '\0': result.version.releaseType = kReleaseFinal; break;
                default:
                    result.error = kExpectedReleaseType;
                    result.found = *text;
                    return result;
            }
            continue;
        }
        // A number may be missing only at the end: "2017." gives minor 0, but "2017..1" fails on
        // the second point.
        if (*text >= '0' && *text <= '9')
        {
            if (!ReadNumber(text, *numbers[position]))
            {
                result.error = kNumberTooLarge;
                return result;
            }
        }
        else if (*text != '\0')
        {
            result.error = kExpectedDigit;
            result.found = *text;
            return result;
        }
    }
    return result;
}

// A constexpr variable forces evaluation by the compiler, so a bad engine version text stops the
// build.
constexpr VersionParse kRunningVersion = ParseVersionText(kEngineVersionText);
static_assert(kRunningVersion.error == kVersionOk, "the engine version text must parse");
}

bool ParseEngineVersion(EngineVersion& version, const char* text)
{
    VersionParse result = ParseVersionText(text != nullptr ? text : "");
    // Copied before the error is examined, so the caller's old values are replaced even on
    // failure. A null text reads as empty and gives 0.0.0 final.
    version = result.version;
    const char* expected = nullptr;
    int32_t line = 0;
    switch (result.error)
    {
        case kVersionOk: return true;
        case kExpectedSeparator: expected = "separator (.)"; line = 39; break;
        case kExpectedDigit: expected = "number digit(0 - 9)"; line = 24; break;
        case kExpectedReleaseType: expected = "release type(a|b|f|p|x)"; line = 55; break;
        case kNumberTooLarge:
            LogMessage("Invalid version provided - number too large", 0, __FILE__, __LINE__, kLogError);
            return false;
    }
    core::string message = FormatString("Invalid version provided - %s or end of string expected, got %c", expected, result.found);
    LogMessage(message.c_str(), 0, "", line, kLogError);
    return false;
}

const EngineVersion& GetEngineVersion()
{
    // constinit guarantees that the value is in place before any code runs, so the first call has
    // nothing to initialize.
    static constinit EngineVersion s_EngineVersion = kRunningVersion.version;
    return s_EngineVersion;
}
