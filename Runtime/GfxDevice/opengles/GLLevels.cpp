/*
 * Answers questions about a GL level from two tables indexed by the level number, one with version
 * and shader features, one with display names. Lookups by level check the range and fall back to
 * row 0; the reverse lookup scans version rows.
 */
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/Core/CommandLine/CommandLine.h"

namespace
{
const GLLevelVersion kGLLevelTable[kGLLevelLast + 1] = {
    {0, 0, 0},
    {2, 0, 0xE3}, {3, 0, 0xFF7}, {3, 1, 0xCFF7}, {3, 1, 0xCFF7},
    {3, 2, 0x201FFF}, {3, 3, 0x201FFF}, {4, 0, 0x201FFF}, {4, 1, 0x233FFF},
    {4, 2, 0x233FFF}, {4, 3, 0x23FFFF}, {4, 4, 0x23FFFF}, {4, 5, 0x23FFFF},
};

const char* const kGLLevelNames[kGLLevelLast + 1] = {
    "OpenGL", "OpenGL ES 2.0", "OpenGL ES 3.0", "OpenGL ES 3.1", "OpenGL ES 3.1 AEP",
    "OpenGL 3.2", "OpenGL 3.3", "OpenGL 4.0", "OpenGL 4.1", "OpenGL 4.2", "OpenGL 4.3", "OpenGL 4.4", "OpenGL 4.5",
};
}

GLLevelVersion GetGLLevelVersion(int32_t level)
{
    if (level < 1 || level > kGLLevelLast)
        return kGLLevelTable[0];
    return kGLLevelTable[level];
}

int32_t FindGLLevel(int32_t major, int32_t minor, bool es)
{
    // Scanning one API's rows keeps equal numbers apart: desktop 3.1 gives 0 instead of the ES 3.1
    // row, and ES 3.1 stops at level 3, ahead of level 4 with the same version.
    const int32_t first = es ? kGLLevelES2 : kGLLevelCore32;
    const int32_t last = es ? kGLLevelES31AEP : kGLLevelCore45;
    for (int32_t level = first; level <= last; ++level)
    {
        if (kGLLevelTable[level].major == major && kGLLevelTable[level].minor == minor)
            return level;
    }
    return kGLLevelNone;
}

core::string GetGLLevelDisplaySuffix(int32_t level)
{
    const char* name = (level >= 0 && level <= kGLLevelLast) ? kGLLevelNames[level] : kGLLevelNames[0];
    core::string suffix(" <");
    suffix += name;
    if (HasCommandLineOption("force-clamped"))
        suffix += " (no extensions)";
    suffix += ">";
    return suffix;
}
