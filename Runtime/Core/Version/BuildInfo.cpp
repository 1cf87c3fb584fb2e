#include "Runtime/Core/Version/BuildInfo.h"

// The build passes the source revision (12 lower-case hexadecimal digits) and the branch text;
// a build outside version control gets zeros.
#ifndef TOVAN_BUILD_REVISION
#define TOVAN_BUILD_REVISION "000000000000"
#endif
#ifndef TOVAN_BUILD_BRANCH
#define TOVAN_BUILD_BRANCH "2017.2/linux64/unknown"
#endif

// Literal concatenation below needs the version as a macro; the static_assert keeps it equal to
// the constant everybody else reads.
#define TOVAN_ENGINE_VERSION "2017.2.0b11"
static_assert(__builtin_strcmp(TOVAN_ENGINE_VERSION, kEngineVersionText) == 0);

// A fixed build time keeps builds reproducible.
static const uint32_t kBuildTime = 1505376143;

static constexpr uint32_t HexDigitValue(char c)
{
    return c >= '0' && c <= '9' ? uint32_t(c - '0') : (c >= 'a' && c <= 'f' ? uint32_t(c - 'a' + 10) : 0u);
}

static constexpr uint32_t NumericRevision(const char* revision)
{
    uint32_t value = 0;
    for (int i = 0; i < 6 && revision[i] != '\0'; ++i)
        value = value * 16 + HexDigitValue(revision[i]);
    return value;
}

static_assert(sizeof(TOVAN_BUILD_REVISION) == 13, "the revision is 12 hexadecimal digits");

const char* GetEngineVersionWithRevision()
{
    return TOVAN_ENGINE_VERSION " (" TOVAN_BUILD_REVISION ")";
}

const char* GetEngineVersionUnderscoreRevision()
{
    return TOVAN_ENGINE_VERSION "_" TOVAN_BUILD_REVISION;
}

uint32_t GetBuildTime()
{
    return kBuildTime;
}

uint32_t GetNumericRevision()
{
    constexpr uint32_t kNumericRevision = NumericRevision(TOVAN_BUILD_REVISION);
    return kNumericRevision;
}

const char* GetBuildBranch()
{
    return TOVAN_BUILD_BRANCH;
}
