#pragma once
// Text patches applied to a shader variant's GLSL before it is compiled on the running device:
// the ES version line, fragment precision, the Adreno define and two driver workarounds. Plain
// substring searches and insertions on copies made for one build; no GLSL parsing.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

// The position in text where the first line of code starts: after leading whitespace, comments
// and preprocessor directives (a "/*" inside a directive line ends the directive).
size_t SkipGlslPreamble(const char* text);

// output := source with "#define TOVAN_ADRENO_ES3 1\n" inserted at the preamble position.
void AddAdrenoES3Define(const core::string& source, core::string& output);

// At the ES levels a source that names no "#version" gets "#version 100\n" in front.
void AddGLESVersionLine(core::string& source, int32_t level);

// The vertex-stage rules: the Adreno define, and where the device has no vertex texture units,
// the refusal of vertex texture reads and the NVIDIA external-image extension removal. False
// (with an error logged) when the stage must get no shader.
[[nodiscard]] bool PatchVertexSourceGLES(core::string& source);

// Patches a fragment source (precision at the ES levels, the Adreno define and, when asked and
// the device needs it, the PowerVR textureCube*EXT rewrite), then creates and compiles the shader
// through the current wrapper. Returns its name; the compile status is not read.
uint32_t CompileFragmentShaderGLES(const core::string& source, bool rewriteTextureLod);
