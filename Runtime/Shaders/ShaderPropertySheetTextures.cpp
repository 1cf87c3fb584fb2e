/*
 * Binds textures to a sheet: the id, dimension and VR usage go into a 32-byte entry, while scale
 * and offset, texel size and HDR decode values go into ordinary vector properties whose positions
 * the entry records. The public setters first resolve a name to the entry's byte offset, adding
 * the property when it is missing, and then work on that offset. Their companion writes go through
 * CompanionValueOffset, which makes a missing vector on the way. That can move the value buffer,
 * so a reference from EntryAt must not be used after such a write. Facts about a texture come from
 * the table installed with SetTextureQueries; until then a texture is treated as none.
 */
#include <cmath>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Image/TextureDecodeValues.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Shaders/SerializedTextureProperty.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/TextureDimension.h"
#include "Runtime/Shaders/TextureQueries.h"

namespace
{
enum Companion
{
    kCompanionScaleOffset = 0,
    kCompanionTexelSize = 1,
    kCompanionHDR = 2,
};

const char* const kCompanionSuffixes[3] = {"_ST", "_TexelSize", "_HDR"};
const Vector4f kDefaultScaleOffset(1, 1, 0, 0);
// Texel width and height, then the size in pixels: the values of a 1 by 1 texture.
const Vector4f kDefaultTexelSize(1, 1, 1, 1);
const Vector4f kDefaultHDR(1, 1, 0, 0);
const float kScaleOffsetSnap = 1e-6f;

// Indexed by the dimension value itself, so the order must follow the kTexDim constants; a missing
// string would leave a null pointer for the error message.
const char* const kDimensionNames[kTexDimCount] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};

const TextureQueries* s_TextureQueries;

int32_t& CompanionField(TexturePropertyEntry& entry, int which)
{
    switch (which)
    {
        case kCompanionScaleOffset: return entry.scaleOffsetCompanion;
        case kCompanionTexelSize: return entry.texelSizeCompanion;
        default: return entry.hdrCompanion;
    }
}

FastPropertyName CompanionName(const TexturePropertyNames& names, int which)
{
    switch (which)
    {
        case kCompanionScaleOffset: return names.scaleOffsetName;
        case kCompanionTexelSize: return names.texelSizeName;
        default: return names.hdrName;
    }
}

// The queries when a texture can be used; without installed queries a texture counts as none.
const TextureQueries* QueriesFor(const Texture* texture)
{
    return texture != nullptr ? s_TextureQueries : nullptr;
}

// Only logs and leaves the entry as it is. An id of 0 with dimension 0 means nothing is bound and
// passes; a cubemap given to a 2D property is reported.
void CheckDimension(const TexturePropertyEntry& entry, FastPropertyName name)
{
    const bool bound = entry.textureId != 0 || entry.boundDimension != 0;
    if (bound && entry.expectedDimension != kTexDimAny && entry.boundDimension != entry.expectedDimension)
    {
        ErrorStringFormat("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                          GetTextureDimensionName(entry.boundDimension), GetTextureDimensionName(entry.expectedDimension), name.GetName());
    }
}
}

const char* GetTextureDimensionName(int32_t dimension)
{
    return dimension >= 0 && dimension < kTexDimCount ? kDimensionNames[dimension] : "unknown";
}

void SetTextureQueries(const TextureQueries* queries)
{
    s_TextureQueries = queries;
}

const TextureQueries* GetTextureQueries()
{
    return s_TextureQueries;
}

void InitTextureEntryFromDefault(TexturePropertyEntry& entry, const SerializedTextureProperty& defaultValue)
{
    entry.textureId = 0;
    entry.expectedDimension = defaultValue.m_TexDim;
    FastPropertyName defaultName;
    defaultName.Init(defaultValue.m_DefaultName.c_str());
    entry.defaultTextureName = defaultName.index;
}

// The offset is not checked and must come from a texture property of this sheet. The pointer lasts
// until the value buffer grows, so it must not be held across an add.
const TexturePropertyEntry* ShaderPropertySheet::GetTextureEntryAt(int32_t offset) const
{
    return ValueAt<TexturePropertyEntry>(uint32_t(offset));
}

int32_t ShaderPropertySheet::FindOrAddCompanionVector(FastPropertyName baseName, FastPropertyName companionId, const char* suffix)
{
    if (companionId.index == -1)
    {
        core::string text(baseName.GetName(), kMemTempAlloc);
        text += suffix;
        companionId.Init(text.c_str());
    }
    // A vector already set under that name becomes the companion, which keeps the name from being
    // added twice.
    int32_t index = Find(companionId, kShaderPropVector);
    if (index < 0)
        index = AddNewProperty(companionId, kShaderPropVector, 1);
    if (index < 0)
        return -1;
    m_Descriptors[size_t(index)] |= kShaderPropCompanionBit;
    // Relative, because a new float shifts the whole vector range: index 5 in a range starting at
    // 3 gives 2, and after one more float the same vector is index 6 in a range starting at 4,
    // still 2.
    return index - m_Ranges[kShaderPropVector];
}

// Turns a companion into the byte offset of its vector, making the vector and recording its
// position in the entry on first use. Returns -1 when the vector cannot be added; the field then
// stays -1 and the next write tries again.
int32_t ShaderPropertySheet::CompanionValueOffset(int32_t offset, const TexturePropertyNames& names, int which)
{
    int32_t position = CompanionField(*EntryAt(offset), which);
    if (position == -1)
    {
        position = FindOrAddCompanionVector(names.name, CompanionName(names, which), kCompanionSuffixes[which]);
        if (position < 0)
            return -1;
        CompanionField(*EntryAt(offset), which) = position;  // the add may have moved the buffer
    }
    // The descriptor also holds the array size and flag bits, so 0x80100040 has to be masked to
    // get offset 64.
    return int32_t(GetOffset(m_Descriptors[size_t(m_Ranges[kShaderPropVector] + position)]));
}

void ShaderPropertySheet::WriteCompanion(int32_t offset, const TexturePropertyNames& names, int which, const Vector4f& value)
{
    const int32_t valueOffset = CompanionValueOffset(offset, names, which);
    if (valueOffset >= 0)
        *ValueAt<Vector4f>(uint32_t(valueOffset)) = value;
}

// Stores the value as given, without the snapping of SetTextureScaleOffsetAt, and returns the byte
// offset of the vector or -1.
int32_t ShaderPropertySheet::SetTextureScaleOffsetVector(int32_t offset, const TexturePropertyNames& names, const Vector4f* value)
{
    const int32_t valueOffset = CompanionValueOffset(offset, names, kCompanionScaleOffset);
    if (valueOffset >= 0)
        *ValueAt<Vector4f>(uint32_t(valueOffset)) = *value;
    return valueOffset;
}

int32_t ShaderPropertySheet::SetTextureTexelSizeVector(int32_t offset, const TexturePropertyNames& names, const Vector4f* value)
{
    const int32_t valueOffset = CompanionValueOffset(offset, names, kCompanionTexelSize);
    if (valueOffset >= 0)
        *ValueAt<Vector4f>(uint32_t(valueOffset)) = *value;
    return valueOffset;
}

int32_t ShaderPropertySheet::SetTextureHDRVector(int32_t offset, const TexturePropertyNames& names, const Vector4f* value)
{
    const int32_t valueOffset = CompanionValueOffset(offset, names, kCompanionHDR);
    if (valueOffset >= 0)
        *ValueAt<Vector4f>(uint32_t(valueOffset)) = *value;
    return valueOffset;
}

// Adds the entry alone, without companions and without looking for an existing one, so callers
// check with Find first or must know that the name is absent.
int32_t ShaderPropertySheet::AddTextureEntry(FastPropertyName name)
{
    const int32_t index = AddNewProperty(name, kShaderPropTexture, 1);
    if (index < 0)
        return -1;
    // The new bytes are uninitialised, so the whole entry is set; its companion fields must read
    // -1 before anything writes a companion.
    const int32_t offset = int32_t(GetOffset(m_Descriptors[size_t(index)]));
    *EntryAt(offset) = TexturePropertyEntry();
    return offset;
}

// Each write can add a vector and so raise the absolute index of the texture, from 4 to 7 when all
// three are new. The byte offset stays the same, which is why the offset and not the index is
// passed around.
void ShaderPropertySheet::MakeDefaultCompanions(int32_t offset, const TexturePropertyNames& names)
{
    WriteCompanion(offset, names, kCompanionScaleOffset, kDefaultScaleOffset);
    WriteCompanion(offset, names, kCompanionTexelSize, kDefaultTexelSize);
    Vector4f hdr;
    GetTextureHDRDecodeValues(hdr, 0, false);
    WriteCompanion(offset, names, kCompanionHDR, hdr);
}

int32_t ShaderPropertySheet::AddTextureProperty(const TexturePropertyNames& names)
{
    const int32_t offset = AddTextureEntry(names.name);
    if (offset >= 0)
        MakeDefaultCompanions(offset, names);
    return offset;
}

int32_t ShaderPropertySheet::AddTexturePropertyFromDefault(const TexturePropertyNames& names, const SerializedTextureProperty* defaultValue)
{
    const int32_t offset = AddTextureEntry(names.name);
    if (offset < 0)
        return -1;
    if (defaultValue != nullptr)
        InitTextureEntryFromDefault(*EntryAt(offset), *defaultValue);
    MakeDefaultCompanions(offset, names);
    return offset;
}

int32_t ShaderPropertySheet::GetOrAddTextureEntry(const TexturePropertyNames& names)
{
    const int32_t index = Find(names.name, kShaderPropTexture);
    if (index >= 0)
        return int32_t(GetOffset(m_Descriptors[size_t(index)]));
    return AddTextureProperty(names);
}

void ShaderPropertySheet::SetTextureIdAndDimension(int32_t offset, FastPropertyName name, int32_t textureId, int32_t dimension, int32_t vrUsage)
{
    TexturePropertyEntry& entry = *EntryAt(offset);
    entry.textureId = textureId;
    entry.boundDimension = dimension;
    // The assignment stands either way; the device does not bind a texture of the wrong dimension.
    CheckDimension(entry, name);
    entry.vrUsage = vrUsage;
}

// Unbinds the texture but keeps the expected dimension, the default texture name and the scale and
// offset, which belong to the property rather than to the texture.
void ShaderPropertySheet::ResetTextureAt(int32_t offset, const TexturePropertyNames& names)
{
    TexturePropertyEntry& entry = *EntryAt(offset);
    entry.textureId = 0;
    entry.boundDimension = 0;
    entry.vrUsage = 0;
    WriteCompanion(offset, names, kCompanionTexelSize, kDefaultTexelSize);
    WriteCompanion(offset, names, kCompanionHDR, kDefaultHDR);
}

// Binds a texture to an existing entry and refreshes the two companions that depend on it, texel
// size and HDR decode; scale and offset stay. With normalMode the id from getTextureId goes with
// the data size, otherwise the unscaled id goes with the plain width and height. The two choices
// must stay paired, or the shader would see a size that does not fit the bound id.
void ShaderPropertySheet::SetTextureAt(int32_t offset, const TexturePropertyNames& names, const Texture* texture, bool normalMode)
{
    const TextureQueries* q = QueriesFor(texture);
    if (q == nullptr)
    {
        ResetTextureAt(offset, names);
        return;
    }
    const int32_t id = normalMode ? q->getTextureId(*texture) : q->getUnscaledTextureId(*texture);
    SetTextureIdAndDimension(offset, names.name, id, q->getDimension(*texture), q->getVRUsage(*texture));
    const int32_t width = normalMode ? q->getDataWidth(*texture) : q->getWidth(*texture);
    const int32_t height = normalMode ? q->getDataHeight(*texture) : q->getHeight(*texture);
    WriteCompanion(offset, names, kCompanionTexelSize,
                   Vector4f(q->getTexelSizeX(*texture), q->getTexelSizeY(*texture), float(width), float(height)));
    // Both the project and the texture have to ask for it: in a linear project, a texture whose
    // colour space is 0 still passes false here.
    const bool linear = GetActiveColorSpace() == kLinearColorSpace && q->getColorSpace(*texture) != 0;
    Vector4f hdr;
    GetTextureHDRDecodeValues(hdr, q->getUsageMode(*texture), linear);
    WriteCompanion(offset, names, kCompanionHDR, hdr);
}

void ShaderPropertySheet::SetTexture(const TexturePropertyNames& names, const Texture* texture)
{
    const TextureQueries* q = QueriesFor(texture);
    // A memoryless colour surface has no stored contents to sample, so it is bound as no texture;
    // the property is still added.
    if (q != nullptr && q->isColorMemoryless(*texture))
        texture = nullptr;
    const int32_t offset = GetOrAddTextureEntry(names);
    if (offset >= 0)
        SetTextureAt(offset, names, texture, true);
}

// Takes a bare name, so the companion names are composed from it. A property added here starts
// without an _ST vector, since SetTextureAt writes only the texel size and HDR ones.
void ShaderPropertySheet::SetTextureByName(FastPropertyName name, const Texture* texture)
{
    int32_t index = Find(name, kShaderPropTexture);
    int32_t offset;
    if (index >= 0)
        offset = int32_t(GetOffset(m_Descriptors[size_t(index)]));
    else
        offset = AddTextureEntry(name);
    if (offset < 0)
        return;
    TexturePropertyNames names = {name, FastPropertyName(), FastPropertyName(), FastPropertyName()};
    SetTextureAt(offset, names, texture, true);
}

void ShaderPropertySheet::SetTextureWithScaleOffset(const TexturePropertyNames& names, const Texture* texture, const float scale[2], const float offset[2])
{
    const TextureQueries* q = QueriesFor(texture);
    if (q != nullptr && q->isColorMemoryless(*texture))
        texture = nullptr;
    const int32_t entry = GetOrAddTextureEntry(names);
    if (entry < 0)
        return;
    SetTextureAt(entry, names, texture, true);
    SetTextureScaleOffsetAt(entry, names, scale[0], scale[1], offset[0], offset[1]);
}

void ShaderPropertySheet::SetTextureUnscaledWithScaleOffset(const TexturePropertyNames& names, const Texture* texture, const float scale[2], const float offset[2])
{
    const TextureQueries* q = QueriesFor(texture);
    if (q != nullptr && q->isColorMemoryless(*texture))
        texture = nullptr;
    const int32_t entry = GetOrAddTextureEntry(names);
    if (entry < 0)
        return;
    SetTextureAt(entry, names, texture, false);
    SetTextureScaleOffsetAt(entry, names, scale[0], scale[1], offset[0], offset[1]);
}

void ShaderPropertySheet::SetTextureId(FastPropertyName name, int32_t textureId, int32_t dimension, int32_t vrUsage)
{
    const int32_t index = Find(name, kShaderPropTexture);
    const int32_t offset = index >= 0 ? int32_t(GetOffset(m_Descriptors[size_t(index)])) : AddTextureEntry(name);
    if (offset >= 0)
        SetTextureIdAndDimension(offset, name, textureId, dimension, vrUsage);
}

// Binds a 2D texture known only by its id. The texel size is stored as passed and not derived from
// the size: 0.25 and 0.5 with 4 by 2 give the vector (0.25, 0.5, 4, 2). An id of 0 unbinds.
void ShaderPropertySheet::SetTextureIdWithSize(const TexturePropertyNames& names, int32_t textureId, int32_t width, int32_t height, float texelX, float texelY)
{
    const int32_t offset = GetOrAddTextureEntry(names);
    if (offset < 0)
        return;
    if (textureId != 0)
    {
        SetTextureIdAndDimension(offset, names.name, textureId, kTexDim2D, 0);
        WriteCompanion(offset, names, kCompanionTexelSize, Vector4f(texelX, texelY, float(width), float(height)));
    }
    else
    {
        TexturePropertyEntry& entry = *EntryAt(offset);
        entry.textureId = 0;
        entry.boundDimension = 0;
        entry.vrUsage = 0;
        WriteCompanion(offset, names, kCompanionTexelSize, kDefaultTexelSize);
    }
    WriteCompanion(offset, names, kCompanionHDR, kDefaultHDR);
}

void ShaderPropertySheet::SetTextureFromBindingAt(int32_t offset, const TexturePropertyNames& names, const TextureBindingInfo* binding)
{
    if (binding == nullptr || binding->textureId == 0)
    {
        ResetTextureAt(offset, names);
        return;
    }
    SetTextureIdAndDimension(offset, names.name, binding->textureId, binding->dimension, binding->vrUsage);
    WriteCompanion(offset, names, kCompanionTexelSize, binding->texelSize);
    WriteCompanion(offset, names, kCompanionHDR, binding->decode);
}

void ShaderPropertySheet::SetTextureFromBinding(const TexturePropertyNames& names, const TextureBindingInfo* binding)
{
    const int32_t offset = GetOrAddTextureEntry(names);
    if (offset >= 0)
        SetTextureFromBindingAt(offset, names, binding);
}

void ShaderPropertySheet::SetTextureEntry(FastPropertyName name, const TexturePropertyEntry* entry)
{
    const int32_t index = Find(name, kShaderPropTexture);
    int32_t offset;
    if (index >= 0)
        offset = int32_t(GetOffset(m_Descriptors[size_t(index)]));
    else
        offset = AddTextureProperty(TexturePropertyNames{name, FastPropertyName(), FastPropertyName(), FastPropertyName()});
    if (offset < 0)
        return;
    TexturePropertyEntry copy = *entry;
    // Companion positions from elsewhere must point into this sheet's vector range; any other
    // value would make later writes land on another property. Such fields are found again by name.
    const int32_t vectorCount = m_Ranges[kShaderPropVector + 1] - m_Ranges[kShaderPropVector];
    // With 4 vectors, positions 0 to 3 and -1 are kept and 7 becomes -1. The count is taken after
    // a possible add, which may have made companions itself.
    for (int which = 0; which < 3; ++which)
    {
        int32_t& field = CompanionField(copy, which);
        if (field < -1 || field >= vectorCount)
            field = -1;
    }
    *EntryAt(offset) = copy;
}

// Snaps a pair only when both its values are within 1e-6 of the default, so tiny rounding errors
// store the same bytes as 1 or 0. A scale of (1.0000005, 1) becomes (1, 1), while (1.0000005, 2)
// is stored unchanged.
void ShaderPropertySheet::SetTextureScaleOffsetAt(int32_t offset, const TexturePropertyNames& names, float sx, float sy, float ox, float oy)
{
    if (fabsf(sx - 1.0f) <= kScaleOffsetSnap && fabsf(sy - 1.0f) <= kScaleOffsetSnap)
    {
        sx = 1.0f;
        sy = 1.0f;
    }
    if (fabsf(ox) <= kScaleOffsetSnap && fabsf(oy) <= kScaleOffsetSnap)
    {
        ox = 0.0f;
        oy = 0.0f;
    }
    WriteCompanion(offset, names, kCompanionScaleOffset, Vector4f(sx, sy, ox, oy));
}

void ShaderPropertySheet::SetTextureScaleOffset(const TexturePropertyNames& names, const float scale[2], const float offset[2])
{
    const int32_t entry = GetOrAddTextureEntry(names);
    if (entry >= 0)
        SetTextureScaleOffsetAt(entry, names, scale[0], scale[1], offset[0], offset[1]);
}

void ShaderPropertySheet::SetTextureScaleOffsetComponent(const TexturePropertyNames& names, int component, float value)
{
    // Checked before the lookup, so a bad component does not add the property.
    if (component < 0 || component > 3)
        return;
    const int32_t offset = GetOrAddTextureEntry(names);
    if (offset < 0)
        return;
    // Supplies the other three components while no position is recorded. With a recorded vector of
    // (2, 2, 0, 0), setting component 3 to 0.5 writes (2, 2, 0, 0.5).
    Vector4f v = kDefaultScaleOffset;
    const int32_t position = EntryAt(offset)->scaleOffsetCompanion;
    if (position != -1)
        v = GetVectorAt(m_Ranges[kShaderPropVector] + position);
    v[component] = value;
    SetTextureScaleOffsetAt(offset, names, v.x, v.y, v.z, v.w);
}

void ShaderPropertySheet::CopyTexturePropertyFrom(const TexturePropertyNames& names, const ShaderPropertySheet& other)
{
    const int32_t sourceIndex = other.Find(names.name, kShaderPropTexture);
    if (sourceIndex < 0)
        return;  // nothing to copy: this sheet stays as it is
    const TexturePropertyEntry source = *other.ValueAt<TexturePropertyEntry>(GetOffset(other.m_Descriptors[size_t(sourceIndex)]));

    const int32_t index = Find(names.name, kShaderPropTexture);
    int32_t offset;
    if (index >= 0)
        offset = int32_t(GetOffset(m_Descriptors[size_t(index)]));
    else
        offset = AddTextureProperty(TexturePropertyNames{names.name, FastPropertyName(), FastPropertyName(), FastPropertyName()});
    if (offset < 0)
        return;
    TexturePropertyEntry& entry = *EntryAt(offset);
    entry.textureId = source.textureId;
    entry.boundDimension = source.boundDimension;
    entry.expectedDimension = source.expectedDimension;
    entry.vrUsage = source.vrUsage;
    entry.defaultTextureName = source.defaultTextureName;
    // Positions from the other sheet mean nothing in this one's vector range; -1 makes the next
    // companion write look the vector up by name.
    entry.scaleOffsetCompanion = -1;
    entry.texelSizeCompanion = -1;
    entry.hdrCompanion = -1;

    const int32_t sourceVectors = other.m_Ranges[kShaderPropVector + 1] - other.m_Ranges[kShaderPropVector];
    const int32_t fields[3] = {source.scaleOffsetCompanion, source.texelSizeCompanion, source.hdrCompanion};
    // Runs after the last use of entry, since copying a vector may add it here and move the
    // buffer. Fields of -1 or outside the other sheet's range are skipped.
    for (int32_t field : fields)
    {
        if (field >= 0 && field < sourceVectors)
            CopyVectorPropertyFrom(other, other.m_Ranges[kShaderPropVector] + field);
    }
}

// Visits the whole texture range, as several properties can hold the same id. Only the id is
// cleared; dimension, VR usage and companions keep their values.
void ShaderPropertySheet::ClearTextureId(int32_t textureId)
{
    for (int32_t i = m_Ranges[kShaderPropTexture]; i < m_Ranges[kShaderPropTexture + 1]; ++i)
    {
        TexturePropertyEntry& entry = *EntryAt(int32_t(GetOffset(m_Descriptors[size_t(i)])));
        if (entry.textureId == textureId)
            entry.textureId = 0;
    }
}
