/*
 * Finds the value a shader property has for a draw, given a local and a global property sheet.
 * Float, vector, matrix and buffer lookups are passed to the device layer and their answers
 * repacked; textures are resolved here, trying the device's built-in slot, the local sheet, the
 * global sheet and finally a default for the dimension. Answers point into the storage where the
 * value was found, so they should be used before that storage changes.
 */
#include "Runtime/ShaderRuntime/ShaderPropertyValueLookup.h"
#include <cstring>
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ShaderPropertyLookup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// The value lookups of the device layer keep this contract; only the answer's form differs.
ShaderPropertyLookup FromDeviceLookup(const PropertyLookupResult& found)
{
    // The last field is the texture id, which these kinds of property do not have, so it is 0.
    return ShaderPropertyLookup{found.value, found.position, found.count, int32_t(found.source), 0};
}

bool IsBuiltinTextureId(int32_t id)
{
    // -1 has every bit set and would pass the mask test, so it is ruled out first.
    return id != -1 && (id & FastPropertyName::kBuiltinMask) != 0;
}

bool TextureUsable(int32_t textureId, int32_t boundDimension, int32_t dimension)
{
    // Id 0 means no texture. A requested dimension of 1 accepts whatever is bound; otherwise the
    // two must agree, so a request for 2 refuses a texture bound as 4.
    return textureId != 0 && (dimension == 1 || boundDimension == dimension);
}

// The device's texture slot of a built-in id when it holds a usable texture.
bool FindDeviceTextureSlot(int32_t id, int32_t dimension, ShaderPropertyLookup& out)
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    // Removing the marker bits leaves the index into the device's built-in texture table; an index
    // past its end is a miss. `out` is written only on success, so the caller can go on to its
    // next source.
    const int32_t index = id & ~FastPropertyName::kBuiltinMask;
    if (device == nullptr || index >= kBuiltinTextureParamCount)
        return false;
    const BuiltinTextureEnv& slot = device->GetBuiltinParamValues().textures[index];
    if (!TextureUsable(slot.textureID, slot.dimension, dimension))
        return false;
    out = ShaderPropertyLookup{&slot, index, 1, kShaderPropertySourceBuiltin, slot.textureID};
    return true;
}

// `source` is reported only when the sheet's own texture is used; an answer reached through the
// entry's default name is reported as built-in.
bool FindSheetTextureValue(const ShaderPropertySheet* sheet, int32_t id, int32_t dimension, int32_t source, ShaderPropertyLookup& out)
{
    if (sheet == nullptr)
        return false;
    const int32_t entryIndex = sheet->Find(FastPropertyName(id), kShaderPropTexture);
    if (entryIndex < 0)
        return false;
    const uint32_t descriptor = sheet->GetDescriptor(entryIndex);
    const int32_t offset = int32_t(ShaderPropertySheet::GetOffset(descriptor));
    const TexturePropertyEntry* entry = sheet->GetTextureEntryAt(offset);
    if (TextureUsable(entry->textureId, entry->boundDimension, dimension))
    {
        out = ShaderPropertyLookup{entry, offset, ShaderPropertySheet::GetArraySize(descriptor), source, entry->textureId};
        return true;
    }
    // The entry exists but its texture is missing or of another dimension. A default name that is
    // not built-in gives false here, and the search moves on to the next sheet.
    return IsBuiltinTextureId(entry->defaultTextureName) && FindDeviceTextureSlot(entry->defaultTextureName, dimension, out);
}
}

// The choice between local and global is made by the device layer's function; this one and the
// three after it only convert the answer.
ShaderPropertyLookup FindShaderFloatProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id)
{
    return FromDeviceLookup(FindFloatProperty(local, global, id));
}

ShaderPropertyLookup FindShaderVectorProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id)
{
    return FromDeviceLookup(FindVectorProperty(local, global, id));
}

ShaderPropertyLookup FindShaderMatrixProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id)
{
    return FromDeviceLookup(FindMatrixProperty(local, global, id));
}

ShaderPropertyLookup FindShaderBufferProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id)
{
    return FromDeviceLookup(FindBufferProperty(local, global, id));
}

ShaderPropertyLookup FindShaderTextureProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id, int32_t dimension)
{
    ShaderPropertyLookup found;
    // A built-in id whose device slot holds no usable texture is not a final miss: the sheets are
    // still searched for the same id.
    if (id != -1 && IsBuiltinTextureId(id) && FindDeviceTextureSlot(id, dimension, found))
        return found;
    if (FindSheetTextureValue(local, id, dimension, kShaderPropertySourceLocal, found))
        return found;
    if (FindSheetTextureValue(global, id, dimension, kShaderPropertySourceGlobal, found))
        return found;
    // The default's id lives per thread so that the answer can point at it like every other one.
    static thread_local int32_t s_DefaultTextureId;
    // The next miss on the same thread overwrites this variable, and with it what earlier answers
    // point at. The id copied into the answer's last field does not change.
    s_DefaultTextureId = GetDefaultTextureIdForDimension(dimension);
    return ShaderPropertyLookup{&s_DefaultTextureId, -1, 1, kShaderPropertySourceNotFound, s_DefaultTextureId};
}

// Relies on the lookup giving a readable value pointer for an unknown id too, since the source is
// not checked. memcpy reads the float without assuming the type or alignment behind the pointer.
float ResolveShaderFloatValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id)
{
    float value;
    std::memcpy(&value, FindShaderFloatProperty(local, global, id).value, sizeof(value));
    return value;
}
