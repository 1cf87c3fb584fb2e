#pragma once
// The current value of a shader property by name id, for render-state resolution and program
// parameters: built-in names from the calling thread's device, then the local sheet (what is being
// drawn), then the global sheet, then the kind's default. The answer says where it came from.
#include <cstdint>

class ShaderPropertySheet;

enum ShaderPropertySource : int32_t
{
    kShaderPropertySourceLocal = 0,
    kShaderPropertySourceGlobal = 1,
    kShaderPropertySourceBuiltin = 2,
    kShaderPropertySourceUninitialized = 3,
    kShaderPropertySourceNotFound = 4,
};

struct ShaderPropertyLookup
{
    const void* value;      // never null
    int32_t index;          // byte offset in the sheet's values, the built-in index, or -1
    int32_t arraySize;
    int32_t source;         // a ShaderPropertySource
    // Texture lookups only: the texture id found (the default texture's id for no match).
    int32_t textureId;
};

ShaderPropertyLookup FindShaderFloatProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id);
ShaderPropertyLookup FindShaderVectorProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id);
ShaderPropertyLookup FindShaderMatrixProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id);
// Dimension 1 accepts any. A sheet entry without a usable texture answers through its default
// texture name when that is a built-in texture the device holds.
ShaderPropertyLookup FindShaderTextureProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id, int32_t dimension);
ShaderPropertyLookup FindShaderBufferProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id);

// The first 32 bits of a float lookup's value as a float (what render-state values read).
float ResolveShaderFloatValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id);
