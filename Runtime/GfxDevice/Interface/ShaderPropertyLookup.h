#pragma once
// Where a program parameter's value comes from: the pass's sheet, the global sheet, the device's
// built-in values, or a default. These lookups stand in until the shader layer's own ones exist
// and keep exactly their contract, so that callers need not change when they are replaced.
#include <cstdint>

class ShaderPropertySheet;

enum PropertySourceKind : int32_t
{
    kPropertySourceLocal = 0,
    kPropertySourceGlobal = 1,
    kPropertySourceBuiltin = 2,
    kPropertySourceUninitialized = 3,
    kPropertySourceMissing = 4,
};

struct PropertyLookupResult
{
    const void* value;           // floats, vectors, a matrix, or a uint32 buffer handle
    int32_t position;            // byte offset in the sheet, the built-in index, or -1
    int32_t count;               // elements the source holds
    PropertySourceKind source;
};

struct TextureLookupResult
{
    int32_t textureId;
    int32_t position;            // byte offset of the sheet's entry, the built-in index, or -1
    PropertySourceKind source;
};

// A built-in name id reads the calling thread's device; then the local sheet, then the global
// one. Missing values read 0.0, (0, 0, 0, 0) and the identity matrix.
PropertyLookupResult FindFloatProperty(const ShaderPropertySheet* localSheet, const ShaderPropertySheet* globalSheet, int32_t nameId);
PropertyLookupResult FindVectorProperty(const ShaderPropertySheet* localSheet, const ShaderPropertySheet* globalSheet, int32_t nameId);
PropertyLookupResult FindMatrixProperty(const ShaderPropertySheet* localSheet, const ShaderPropertySheet* globalSheet, int32_t nameId);
PropertyLookupResult FindBufferProperty(const ShaderPropertySheet* localSheet, const ShaderPropertySheet* globalSheet, int32_t nameId);
// Where the last search in each sheet succeeded: gatherers that look up many names of one kind in
// order pass one, and sheets built in the program's order then answer at the first compare.
struct PropertySearchHint
{
    int32_t local = -1;
    int32_t global = -1;
};
// The index a hinted search of the range [begin, end) compares first: just after the hint when the
// hint lies in the range, wrapping round to the start. The range must not be empty.
inline int32_t FirstSearchIndex(int32_t begin, int32_t end, int32_t hint)
{
    const int32_t next = hint >= begin && hint < end ? hint + 1 : begin;
    return next < end ? next : begin;
}
// The float, vector or matrix lookup of `kind`, starting each sheet's search after its hint.
PropertyLookupResult FindValueProperty(int32_t kind, const ShaderPropertySheet* localSheet, const ShaderPropertySheet* globalSheet, int32_t nameId,
                                       PropertySearchHint& hint);

// Dimension 1 matches any; a missing texture gives the default texture of the dimension.
TextureLookupResult FindTextureProperty(const ShaderPropertySheet* localSheet, const ShaderPropertySheet* globalSheet, int32_t nameId, int32_t dimension);

// The texture area installs the engine's default texture per dimension; without it the default
// is texture id 0.
typedef int32_t (*DefaultTextureIdFunction)(int32_t dimension);
void SetDefaultTextureIdFunction(DefaultTextureIdFunction function);
int32_t GetDefaultTextureIdForDimension(int32_t dimension);

struct GfxTextureBinding;
struct TexturePropertyEntry;
// The binding of a texture property's value at a unit and sampler: its texture, or when it holds
// none, the built-in texture its declared default names (when the device holds it), else the
// engine's default texture of the property's dimension.
void ResolveTextureBinding(const TexturePropertyEntry& value, int32_t unit, int32_t sampler, GfxTextureBinding* out);
