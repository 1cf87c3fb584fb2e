#pragma once
// Reads a freshly linked GLSL program's uniform blocks, atomic-counter buffers, uniforms and
// storage blocks and fills its parameter tables. Undoes the cross-compiler's name encodings:
// "hlslcc_mtx<rows>x<columns><name>" is a matrix stored as an array of vec4, "hlslcc_zcmp<name>"
// a comparison sampler, "<block>_counter" a storage block's hidden counter. Runs on the thread
// that owns the device, with the program's context current and the program in use (sampler units
// are set with glUniform1i).
#include <cstdint>

class GLFunctionsGLES;
class GpuProgramParameters;
struct UsedPropertyNames;

// False when the parameters cannot be finalised (logged by the tables): the program is then
// unsupported.
[[nodiscard]] bool FillProgramParametersGLSL(GLFunctionsGLES& api, uint32_t program, GpuProgramParameters& parameters, UsedPropertyNames* usedPropertyNames);

// One past the highest storage-block binding of a linked program, 0 without storage blocks: the
// bindings a draw may hand random-write buffers to.
int32_t StorageBufferBindingCountGLSL(GLFunctionsGLES& api, uint32_t program);

// The text after a leading "hlslcc_zcmp", null when the name does not start with it.
const char* StripShadowComparePrefix(const char* name);

// The shape an "hlslcc_mtx" name encodes. False for names without the prefix and for digits
// outside 1 to 4, which are then ordinary uniforms.
struct EncodedMatrixName
{
    int32_t rows;
    int32_t columns;
};
bool ParseEncodedMatrixName(const char* name, int32_t length, EncodedMatrixName& shape);
