#pragma once
// The engine version as five numbers, read from text such as "2017.2.0b11".
#include <cstdint>

enum EngineReleaseType : int32_t
{
    kReleaseAlpha = 0,        // "a"
    kReleaseBeta = 1,         // "b"
    kReleaseFinal = 2,        // "f", or no release letter at all
    kReleasePatch = 3,        // "p"
    kReleaseExperimental = 4, // "x": no build number follows
};

struct EngineVersion
{
    int32_t majorNumber = 0;
    int32_t minorNumber = 0;
    int32_t revisionNumber = 0;
    int32_t releaseType = 0;
    int32_t buildNumber = 0;
};

// Reads "major[.minor[.revision[letter[build]]]]": the text may end after any part (missing
// numbers are 0, a missing letter is final). Anything else logs "Invalid version provided - ..."
// and stops; the parts read before it keep their values. A number beyond 2^31 - 1 is kept at
// that limit and also stops the parse with an error. Characters after the build number are
// ignored. False when an error was logged.
bool ParseEngineVersion(EngineVersion& version, const char* text);

// The running engine's version (kEngineVersionText), parsed when the program was compiled.
const EngineVersion& GetEngineVersion();
