/*
 * Resolves shader property names to values, buffers and textures. Value lookups start from a
 * default result and overwrite it when a source answers: built-in names go to the device, other
 * names to the local sheet and then the global one. Texture lookups also compare dimensions and
 * can fall back to the built-in texture that a sheet entry declares as its default. The result's
 * source and position tell the caller where the answer came from, and value pointers refer to the
 * source's own storage or to static defaults, not to copies.
 */
#include "Runtime/GfxDevice/Interface/ShaderPropertyLookup.h"
#include <algorithm>
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/TextureDimension.h"

namespace
{
struct ShaderPropertyLookupHooks
{
    DefaultTextureIdFunction defaultTextureId;
};
ShaderPropertyLookupHooks s_ShaderPropertyLookupHooks = {};
const HookSlotName kShaderPropertyLookupHooksSlots[] = {
    HOOK_SLOT(ShaderPropertyLookupHooks, defaultTextureId)
};
RegisterHookTable s_ShaderPropertyLookupHooksRegistration("ShaderPropertyLookupHooks", s_ShaderPropertyLookupHooks, kShaderPropertyLookupHooksSlots);

const float kZeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const uint32_t kNoBuffer = 0;

// The defaults are static, so the pointer stays valid after the lookup returns. Floats and vectors
// share the four zeros, a float reading just the first.
const void* DefaultValueOf(ShaderPropertyKind kind)
{
    if (kind == kShaderPropMatrix)
        return kIdentity;
    if (kind == kShaderPropBuffer)
        return &kNoBuffer;
    return kZeros;
}

// The property's index in the kind's range, searched from just after `hint` and wrapping round.
int32_t FindFrom(const ShaderPropertySheet& sheet, int32_t nameId, ShaderPropertyKind kind, int32_t hint)
{
    const int32_t begin = sheet.GetRangeBegin(kind);
    const int32_t end = sheet.GetRangeEnd(kind);
    if (begin == end)
        return -1;
    // With the range [10, 14) and hint 11 the search visits 12, 13, 10, 11. With hint -1, or with
    // 13 (the last index), it starts at 10 and the second loop has nothing to do.
    const int32_t start = FirstSearchIndex(begin, end, hint);
    for (int32_t i = start; i < end; ++i)
        if (sheet.GetName(i).index == nameId)
            return i;
    for (int32_t i = begin; i < start; ++i)
        if (sheet.GetName(i).index == nameId)
            return i;
    return -1;
}

// Writes the result and the hint only on success. A miss therefore keeps the caller's default
// result, and the hint still marks the last hit.
bool FindInSheet(const ShaderPropertySheet* sheet, int32_t nameId, ShaderPropertyKind kind, PropertySourceKind source, PropertyLookupResult& result,
                 int32_t* hint = nullptr)
{
    if (sheet == nullptr)
        return false;
    const int32_t index = FindFrom(*sheet, nameId, kind, hint != nullptr ? *hint : -1);
    if (index < 0)
        return false;
    if (hint != nullptr)
        *hint = index;
    const uint32_t descriptor = sheet->GetDescriptor(index);
    const uint32_t offset = ShaderPropertySheet::GetOffset(descriptor);
    // The value points into the sheet's own data, so it is usable only as long as the sheet keeps
    // that data in place.
    result = PropertyLookupResult{sheet->GetValueData() + offset, int32_t(offset), ShaderPropertySheet::GetArraySize(descriptor), source};
    return true;
}

// Built-in vectors and matrices live in the calling thread's device. A built-in looked up as
// another kind (a vector name used as a matrix) counts only the whole elements of that kind its
// storage holds, so that no reader copies past it.
bool FindBuiltinValue(int32_t nameId, ShaderPropertyKind kind, PropertyLookupResult& result)
{
    // Bytes per float, vector and matrix, indexed by the kind: no other kind may reach this
    // function. Buffers take their own path in FindBufferProperty.
    static const int32_t kElementSize[3] = {4, 16, 64};
    GfxDevice* device = GetGfxDeviceRaw();
    const int32_t index = nameId & ~FastPropertyName::kBuiltinMask;
    const int32_t kindBits = nameId & FastPropertyName::kBuiltinMask;
    if (device == nullptr)
        return false;
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    if (kindBits == FastPropertyName::kBuiltinVectorMask && index < kBuiltinVectorParamCount)
    {
        // The count never exceeds the declared array size, even when smaller elements would fit
        // more often. A single vector read as a matrix gives min(1, 16 / 64) = 0 elements, read as
        // a float min(1, 16 / 4) = 1; an array of 6 vectors read as matrices gives min(6, 96 / 64)
        // = 1.
        const int32_t count = std::min(GetBuiltinVectorArraySize(index), GetBuiltinVectorArraySize(index) * 16 / kElementSize[kind]);
        result = PropertyLookupResult{values.vectors[index], index, count, kPropertySourceBuiltin};
        return true;
    }
    if (kindBits == FastPropertyName::kBuiltinMatrixMask && index < kBuiltinMatrixParamCount)
    {
        // A matrix is the largest kind, so here the declared size always wins: 4 matrices read as
        // vectors give min(4, 256 / 16) = 4 vectors, which is the first matrix alone.
        const int32_t count = std::min(GetBuiltinMatrixArraySize(index), GetBuiltinMatrixArraySize(index) * 64 / kElementSize[kind]);
        result = PropertyLookupResult{&values.matrices[index], index, count, kPropertySourceBuiltin};
        return true;
    }
    return false;
}

PropertyLookupResult FindValue(const ShaderPropertySheet* localSheet, const ShaderPropertySheet* globalSheet, int32_t nameId, ShaderPropertyKind kind,
                               PropertySearchHint* hint = nullptr)
{
    PropertyLookupResult result{DefaultValueOf(kind), -1, 1, kPropertySourceMissing};
    // Must come before the built-in test: -1 has all bits set, so it would pass the mask check
    // below and be treated as a built-in name.
    if (nameId == -1)
    {
        result.source = kPropertySourceUninitialized;
        return result;
    }
    if ((nameId & FastPropertyName::kBuiltinMask) != 0)
    {
        // A built-in name never falls through to the sheets. If the device is absent or the index
        // is out of range, the default value goes back with the source still set to missing.
        FindBuiltinValue(nameId, kind, result);
        return result;
    }
    if (FindInSheet(localSheet, nameId, kind, kPropertySourceLocal, result, hint != nullptr ? &hint->local : nullptr))
        return result;
    // The outcome needs no check, because a miss leaves the default result untouched.
    FindInSheet(globalSheet, nameId, kind, kPropertySourceGlobal, result, hint != nullptr ? &hint->global : nullptr);
    return result;
}

bool DimensionMatches(int32_t wanted, int32_t actual)
{
    return wanted == kTexDimAny || wanted == actual;
}

// A built-in texture the device holds: its environment's texture id and dimension.
bool FindBuiltinTexture(int32_t nameId, int32_t dimension, TextureLookupResult& result, PropertySourceKind source)
{
    const int32_t index = nameId & ~FastPropertyName::kBuiltinMask;
    // An ordinary name fails here on its kind bits, which is how FindTextureProperty moves on to
    // the sheets without testing the name itself.
    if ((nameId & FastPropertyName::kBuiltinMask) != FastPropertyName::kBuiltinTextureMask || index >= kBuiltinTextureParamCount)
        return false;
    GfxDevice* device = GetGfxDeviceRaw();
    if (device == nullptr)
        return false;
    const BuiltinTextureEnv& env = device->GetBuiltinParamValues().textures[index];
    // Texture id 0 means that nothing is bound, so it counts as not found even when any dimension
    // is accepted.
    if (env.textureID == 0 || !DimensionMatches(dimension, env.dimension))
        return false;
    // The source is the caller's choice: a texture reached through a sheet entry's default is
    // reported as coming from that sheet, not as a built-in.
    result = TextureLookupResult{env.textureID, index, source};
    return true;
}

// A sheet's entry matches with a texture of the wanted dimension, else through its declared
// default when that is a built-in texture the device holds.
bool FindSheetTexture(const ShaderPropertySheet* sheet, int32_t nameId, int32_t dimension, PropertySourceKind source, TextureLookupResult& result)
{
    if (sheet == nullptr)
        return false;
    const int32_t index = sheet->Find(FastPropertyName(nameId), kShaderPropTexture);
    if (index < 0)
        return false;
    const int32_t offset = int32_t(ShaderPropertySheet::GetOffset(sheet->GetDescriptor(index)));
    const TexturePropertyEntry* entry = sheet->GetTextureEntryAt(offset);
    // A bound texture of the wrong dimension is treated like an unbound one, and the declared
    // default gets its chance. If that fails too, the search goes on to the next sheet.
    if (entry->textureId != 0 && DimensionMatches(dimension, entry->boundDimension))
    {
        result = TextureLookupResult{entry->textureId, offset, source};
        return true;
    }
    if (!FindBuiltinTexture(entry->defaultTextureName, dimension, result, source))
        return false;
    // FindBuiltinTexture stored the built-in index, but for a sheet source the position has to be
    // the byte offset of the entry.
    result.position = offset;
    return true;
}
}

PropertyLookupResult FindFloatProperty(const ShaderPropertySheet* localSheet, const ShaderPropertySheet* globalSheet, int32_t nameId)
{
    return FindValue(localSheet, globalSheet, nameId, kShaderPropFloat);
}

PropertyLookupResult FindVectorProperty(const ShaderPropertySheet* localSheet, const ShaderPropertySheet* globalSheet, int32_t nameId)
{
    return FindValue(localSheet, globalSheet, nameId, kShaderPropVector);
}

PropertyLookupResult FindMatrixProperty(const ShaderPropertySheet* localSheet, const ShaderPropertySheet* globalSheet, int32_t nameId)
{
    return FindValue(localSheet, globalSheet, nameId, kShaderPropMatrix);
}

PropertyLookupResult FindValueProperty(int32_t kind, const ShaderPropertySheet* localSheet, const ShaderPropertySheet* globalSheet, int32_t nameId,
                                       PropertySearchHint& hint)
{
    // The kind is cast unchecked and, for a built-in name, indexes the element size table, so it
    // must be the float, vector or matrix kind.
    return FindValue(localSheet, globalSheet, nameId, ShaderPropertyKind(kind), &hint);
}

// Buffers have no built-in source, so the name's mask bits are not examined and both sheets are
// searched directly. A miss yields a pointer to handle 0.
PropertyLookupResult FindBufferProperty(const ShaderPropertySheet* localSheet, const ShaderPropertySheet* globalSheet, int32_t nameId)
{
    PropertyLookupResult result{DefaultValueOf(kShaderPropBuffer), -1, 1, kPropertySourceMissing};
    if (nameId == -1)
        result.source = kPropertySourceUninitialized;
    else if (!FindInSheet(localSheet, nameId, kShaderPropBuffer, kPropertySourceLocal, result))
        FindInSheet(globalSheet, nameId, kShaderPropBuffer, kPropertySourceGlobal, result);
    return result;
}

TextureLookupResult FindTextureProperty(const ShaderPropertySheet* localSheet, const ShaderPropertySheet* globalSheet, int32_t nameId, int32_t dimension)
{
    TextureLookupResult result{0, -1, kPropertySourceMissing};
    if (nameId == -1)
    {
        result.source = kPropertySourceUninitialized;
        // Even an unset name yields the default texture of the dimension; the source tells this
        // case from a name that was searched for and missed.
        result.textureId = GetDefaultTextureIdForDimension(dimension);
        return result;
    }
    // Unlike in FindValue, a built-in name that the device cannot satisfy still goes on to the
    // sheets and then to the default texture.
    if (FindBuiltinTexture(nameId, dimension, result, kPropertySourceBuiltin))
        return result;
    if (FindSheetTexture(localSheet, nameId, dimension, kPropertySourceLocal, result))
        return result;
    if (FindSheetTexture(globalSheet, nameId, dimension, kPropertySourceGlobal, result))
        return result;
    result.textureId = GetDefaultTextureIdForDimension(dimension);
    return result;
}

void SetDefaultTextureIdFunction(DefaultTextureIdFunction function)
{
    InstallOrClearHook(s_ShaderPropertyLookupHooks.defaultTextureId, function);
}

int32_t GetDefaultTextureIdForDimension(int32_t dimension)
{
    return s_ShaderPropertyLookupHooks.defaultTextureId != nullptr ? s_ShaderPropertyLookupHooks.defaultTextureId(dimension) : 0;
}

// Compares no dimensions, unlike FindSheetTexture: a bound texture is taken as it is, and the
// declared built-in is accepted with any dimension. The expected dimension matters only for the
// last fallback.
void ResolveTextureBinding(const TexturePropertyEntry& value, int32_t unit, int32_t sampler, GfxTextureBinding* out)
{
    int32_t textureId = value.textureId;
    if (textureId == 0)
    {
        TextureLookupResult builtin{};
        textureId = value.defaultTextureName != -1 && FindBuiltinTexture(value.defaultTextureName, kTexDimAny, builtin, kPropertySourceBuiltin)
                        ? builtin.textureId
                        : GetDefaultTextureIdForDimension(value.expectedDimension);
    }
    *out = GfxTextureBinding{unit, sampler, textureId};
}
