#pragma once
// Driver program binaries kept in a per-user cache folder ("<cache base>/TovanShaderCache/"), so a
// later run loads linked programs instead of compiling their GLSL again. Governed by the
// program-binary capability flag, which detection leaves off: by default no file is opened and the
// folder is never created. Every cache failure is silent and leads to a normal build.
// Threads: the thread that owns the real device; the folder is set up once before use.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

class GLFunctionsGLES;

const int kProgramBinaryKeySize = 33;  // 32 characters and the terminator
const int kProgramBinaryStampSize = 20;
// A stored binary larger than this is taken for damage, not read.
const uint64_t kMaxProgramBinaryBytes = 64ull << 20;


// Writes a file name for the five stage sources (vertex, fragment, geometry, hull, domain) into
// the zero-filled buffer; an empty name keeps the program out of the cache. The name digests the
// sources together with the GL renderer and version strings, so another driver's binaries are never
// offered.
void ComputeProgramBinaryCacheKey(const core::string* const sources[5], char (&key)[kProgramBinaryKeySize]);

// Sets up the folder once: kept when its "version" stamp matches, else deleted and made anew
// (mode 0700) with a fresh stamp. A folder that is not a "TovanShaderCache" folder inside the
// cache base is never deleted.
void InitProgramBinaryCache();
// Deletes the folder's content and makes it again (no stamp is written).
void ClearProgramBinaryCache();
// Null until set up.
const core::string* GetProgramBinaryCacheFolder();
// Forgets the folder (tests and device shutdown).
void ResetProgramBinaryCache();

// The cache file of a program, or empty when the cache is off, not set up or the key is empty.
core::string GetProgramBinaryPath(const core::string* const sources[5]);

// A new linked program from the file, or 0 (the caller then compiles). `vertexSource` binds the
// vertex inputs and fills the channel mask as a build from source would.
uint32_t LoadProgramBinary(GLFunctionsGLES& wrapper, const core::string& vertexSource, int32_t& channelMask, const core::string& path);
// Writes the linked program's binary; false when the driver gives none or the file cannot be written.
bool StoreProgramBinary(GLFunctionsGLES& wrapper, uint32_t program, const core::string& path);
