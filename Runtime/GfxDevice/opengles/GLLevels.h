#pragma once
// GL levels: the device's single number for a GL API version.
//   0 none, 1 OpenGL ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 with the Android extension pack,
//   5 OpenGL 3.2 core, 6 3.3, 7 4.0, 8 4.1, 9 4.2, 10 4.3, 11 4.4, 12 4.5.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

const int32_t kGLLevelNone = 0;
const int32_t kGLLevelES2 = 1;
const int32_t kGLLevelES3 = 2;
const int32_t kGLLevelES31 = 3;
const int32_t kGLLevelES31AEP = 4;
const int32_t kGLLevelCore32 = 5;
const int32_t kGLLevelCore33 = 6;
const int32_t kGLLevelCore40 = 7;
const int32_t kGLLevelCore41 = 8;
const int32_t kGLLevelCore43 = 10;
const int32_t kGLLevelCore44 = 11;
const int32_t kGLLevelCore45 = 12;
const int32_t kGLLevelLast = 12;

inline bool IsGLES2Level(int32_t level) { return level == kGLLevelES2; }
inline bool IsGLES3Level(int32_t level) { return level >= kGLLevelES3 && level <= kGLLevelES31AEP; }
inline bool IsGLESLevel(int32_t level) { return level >= kGLLevelES2 && level <= kGLLevelES31AEP; }
inline bool IsDesktopGLLevel(int32_t level) { return level >= kGLLevelCore32 && level <= kGLLevelCore45; }
inline bool IsLevelBetween(int32_t level, int32_t first, int32_t last) { return level >= first && level <= last; }

struct GLLevelVersion
{
    int32_t major;
    int32_t minor;
    uint32_t shaderFeatureMask;  // the shader features every context of the level has
};

// {0, 0, 0} for a level outside 1..12.
GLLevelVersion GetGLLevelVersion(int32_t level);
// The first level with that version among the ES levels (es) or the desktop levels; 0 when none.
int32_t FindGLLevel(int32_t major, int32_t minor, bool es);

// " <OpenGL 4.5>" and the like, " <OpenGL>" for level 0; with "force-clamped" on the command line
// the name ends in " (no extensions)" (" <OpenGL 4.5 (no extensions)>").
core::string GetGLLevelDisplaySuffix(int32_t level);
