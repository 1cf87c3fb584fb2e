#pragma once
// Named shader property values: floats, vectors (and colours), matrices, textures with their
// "_ST", "_TexelSize" and "_HDR" companion vectors, and GPU buffer handles, each a single value or
// an array of up to 1023 elements. All values lie in one byte buffer; each property is described
// by a name id and a descriptor word in two parallel arrays, grouped by kind in the order of
// ShaderPropertyKind. That makes copying, hashing and handing a sheet to the render thread
// (flattened into one block) straight passes over three arrays.
//
// Properties are only added or overwritten, never removed one by one. A property's byte offset
// and its position within its kind's range never change; its absolute index changes when a
// property of a lower kind is added. One thread changes a sheet at a time; shared sheets are
// reference counted and copied by a holder that wants to change one whose count is above 1.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Shaders/FastPropertyName.h"

struct Matrix4x4f;
class Texture;
struct SerializedTextureProperty;

enum ShaderPropertyKind : int32_t
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropBuffer = 4,
    kShaderPropKindCount = 5,
};

// Setter flags.
enum ShaderPropertyFlags : uint32_t
{
    kShaderPropFlagNone = 0,
    // The property is a colour given in gamma space; stored linear in a linear project. Sticky.
    kShaderPropFlagGamma = 1u << 0,
    // The caller guarantees the property is absent: added without searching.
    kShaderPropFlagNew = 1u << 1,
};

// Descriptor word: offset | array size << 20 | gamma bit 30 | companion bit 31.
const uint32_t kShaderPropOffsetMask = 0xFFFFF;
const uint32_t kShaderPropMaxValueOffset = kShaderPropOffsetMask;  // last byte a property may start at
const int kShaderPropArraySizeShift = 20;
const uint32_t kShaderPropArraySizeMask = 0x3FF;
const int kShaderPropMaxArraySize = 1023;
const uint32_t kShaderPropGammaBit = 1u << 30;
const uint32_t kShaderPropCompanionBit = 1u << 31;

// A texture property's value: eight int32 in the value buffer. Companion fields hold positions
// relative to the start of the vector range (-1 while not made).
struct TexturePropertyEntry
{
    int32_t textureId = 0;
    int32_t boundDimension = 0;
    int32_t expectedDimension = 1;  // any
    int32_t vrUsage = 0;
    int32_t defaultTextureName = -1;
    int32_t scaleOffsetCompanion = -1;
    int32_t texelSizeCompanion = -1;
    int32_t hdrCompanion = -1;
};
static_assert(sizeof(TexturePropertyEntry) == 32, "texture entries are 32 bytes of the value buffer");

// A texture property's name and its companions' names (-1: composed from the name when needed).
struct TexturePropertyNames
{
    FastPropertyName name;
    FastPropertyName scaleOffsetName;
    FastPropertyName texelSizeName;
    FastPropertyName hdrName;
};

// A prepared description of a texture to bind (lights, depth and shadow passes).
struct TextureBindingInfo
{
    int32_t textureId;
    int32_t dimension;
    int32_t vrUsage;
    Vector4f texelSize;
    Vector4f decode;
};

class ShaderPropertySheet
{
public:
    explicit ShaderPropertySheet(MemLabelIdentifier label);
    ShaderPropertySheet(MemLabelIdentifier label, const ShaderPropertySheet& other);
    ShaderPropertySheet(const ShaderPropertySheet&) = delete;
    ShaderPropertySheet& operator=(const ShaderPropertySheet&) = delete;
    virtual ~ShaderPropertySheet();
    virtual int32_t GetReservedQuery() const { return 0; }

    void CopyFrom(const ShaderPropertySheet& other);
    void Clear(bool keepMemory);
    void Reserve(size_t propertyCount);
    void ReserveValueBytes(size_t byteCount);

    // Shared sheets: the release that brings the count to 0 destroys the sheet and frees it
    // under its label.
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Absolute index of the new property, or -1 when its value would start past the 20-bit offset
    // range (logged; the setters then do nothing). The value bytes are not initialised.
    int32_t AddNewProperty(FastPropertyName name, ShaderPropertyKind kind, int32_t arraySize);
    int32_t GetOrAddProperty(FastPropertyName name, ShaderPropertyKind kind, int32_t arraySize, uint32_t flags);
    // Absolute index within the kind's range, -1 when absent.
    int32_t Find(FastPropertyName name, ShaderPropertyKind kind) const;
    bool HasProperty(FastPropertyName name) const;

    void SetFloat(FastPropertyName name, float value, uint32_t flags);
    void SetVector(FastPropertyName name, const Vector4f* value, uint32_t flags);
    void SetMatrix(FastPropertyName name, const Matrix4x4f* value, uint32_t flags);
    void SetBuffer(FastPropertyName name, uint32_t handle, uint32_t flags);
    void SetVectorComponent(FastPropertyName name, int component, const Vector4f* defaultValue, uint32_t flags, float value);
    void CopyVectorPropertyFrom(const ShaderPropertySheet& other, int32_t index);
    // Index of the array property, or -1 when count is 0. A null source writes zeros.
    int32_t SetArrayProperty(FastPropertyName name, ShaderPropertyKind kind, const void* source, int32_t count);
    void AddArrayProperty(FastPropertyName name, ShaderPropertyKind kind, int32_t count);

    float GetFloatAt(int32_t index) const;
    Vector4f GetColor(int32_t index) const;
    // The stored value, without colour conversion.
    Vector4f GetVectorAt(int32_t index) const;

    void ComputeHash();
    uint32_t GetHash() const { return m_Hash; }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }

    void LerpProperties(const ShaderPropertySheet& from, const ShaderPropertySheet& to, float t);

    // Flattened form: six range bounds, names, descriptors, values, full hash, layout hash.
    size_t GetFlattenedSize() const;
    void WriteFlattened(void* destination) const;
    // Refers into data without owning it; the block must outlive the sheet's use of it. A block
    // whose bounds do not fit its size is refused with an error and leaves the sheet empty.
    void AttachFlattened(void* data, size_t size);

    // Texture properties. Entries are addressed by name or by their byte offset, which stays
    // valid for the life of the sheet.
    int32_t FindOrAddCompanionVector(FastPropertyName baseName, FastPropertyName companionId, const char* suffix);
    int32_t AddTextureProperty(const TexturePropertyNames& names);
    int32_t AddTexturePropertyFromDefault(const TexturePropertyNames& names, const SerializedTextureProperty* defaultValue);
    int32_t GetOrAddTextureEntry(const TexturePropertyNames& names);

    void SetTexture(const TexturePropertyNames& names, const Texture* texture);
    void SetTextureByName(FastPropertyName name, const Texture* texture);
    void SetTextureWithScaleOffset(const TexturePropertyNames& names, const Texture* texture, const float scale[2], const float offset[2]);
    void SetTextureUnscaledWithScaleOffset(const TexturePropertyNames& names, const Texture* texture, const float scale[2], const float offset[2]);
    void SetTextureId(FastPropertyName name, int32_t textureId, int32_t dimension, int32_t vrUsage);
    void SetTextureIdWithSize(const TexturePropertyNames& names, int32_t textureId, int32_t width, int32_t height, float texelX, float texelY);
    void SetTextureFromBinding(const TexturePropertyNames& names, const TextureBindingInfo* binding);
    void SetTextureEntry(FastPropertyName name, const TexturePropertyEntry* entry);

    void SetTextureAt(int32_t offset, const TexturePropertyNames& names, const Texture* texture, bool normalMode);
    void SetTextureFromBindingAt(int32_t offset, const TexturePropertyNames& names, const TextureBindingInfo* binding);
    void SetTextureScaleOffsetAt(int32_t offset, const TexturePropertyNames& names, float scaleX, float scaleY, float offsetX, float offsetY);
    int32_t SetTextureScaleOffsetVector(int32_t offset, const TexturePropertyNames& names, const Vector4f* value);
    int32_t SetTextureTexelSizeVector(int32_t offset, const TexturePropertyNames& names, const Vector4f* value);
    int32_t SetTextureHDRVector(int32_t offset, const TexturePropertyNames& names, const Vector4f* value);

    void SetTextureScaleOffset(const TexturePropertyNames& names, const float scale[2], const float offset[2]);
    void SetTextureScaleOffsetComponent(const TexturePropertyNames& names, int component, float value);
    void CopyTexturePropertyFrom(const TexturePropertyNames& names, const ShaderPropertySheet& other);
    void ClearTextureId(int32_t textureId);

    const TexturePropertyEntry* GetTextureEntryAt(int32_t offset) const;

    // Layout access for the device's parameter code and for tests.
    int32_t GetRangeBegin(ShaderPropertyKind kind) const { return m_Ranges[kind]; }
    int32_t GetRangeEnd(ShaderPropertyKind kind) const { return m_Ranges[kind + 1]; }
    int32_t GetPropertyCount() const { return m_Ranges[kShaderPropKindCount]; }
    FastPropertyName GetName(int32_t index) const { return FastPropertyName(m_Names[size_t(index)]); }
    uint32_t GetDescriptor(int32_t index) const { return m_Descriptors[size_t(index)]; }
    static uint32_t GetOffset(uint32_t descriptor) { return descriptor & kShaderPropOffsetMask; }
    static int32_t GetArraySize(uint32_t descriptor) { return int32_t((descriptor >> kShaderPropArraySizeShift) & kShaderPropArraySizeMask); }
    const uint8_t* GetValueData() const { return m_Values.data(); }
    // For a writer that laid the sheet out itself and fills its values in place; it recomputes the
    // hash afterwards.
    uint8_t* GetValueDataForWriting() { return m_Values.data(); }
    // The parallel name and descriptor arrays, for loops that read many entries.
    const int32_t* GetNameData() const { return m_Names.data(); }
    const uint32_t* GetDescriptorData() const { return m_Descriptors.data(); }
    size_t GetValueSize() const { return m_Values.size(); }
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }
    uint8_t GetFlagByte() const { return m_FlagByte; }
    size_t GetNameCapacity() const { return m_Names.capacity(); }

    // Sheets built for one draw stage float, vector and matrix values: the value goes into the
    // value buffer at once, the entry joins the sorted layout at the merge (after any entry of
    // the same name, so lookups keep finding the older one). Staged entries take no part in the
    // layout, its hash or the flattened form until merged.
    void StageValue(ShaderPropertyKind kind, FastPropertyName name, const void* value, int32_t arraySize);
    void MergeStagedProperties();
    size_t GetStagedCount() const { return m_Staged.size(); }

private:
    struct StagedEntry
    {
        int32_t kind;
        int32_t nameId;
        uint32_t descriptor;
    };

    template<class T> T* ValueAt(uint32_t offset) { return reinterpret_cast<T*>(m_Values.data() + offset); }
    template<class T> const T* ValueAt(uint32_t offset) const { return reinterpret_cast<const T*>(m_Values.data() + offset); }
    TexturePropertyEntry* EntryAt(int32_t offset) { return ValueAt<TexturePropertyEntry>(uint32_t(offset)); }
    void WriteCompanion(int32_t offset, const TexturePropertyNames& names, int which, const Vector4f& value);
    int32_t CompanionValueOffset(int32_t offset, const TexturePropertyNames& names, int which);
    void SetTextureIdAndDimension(int32_t offset, FastPropertyName name, int32_t textureId, int32_t dimension, int32_t vrUsage);
    void ResetTextureAt(int32_t offset, const TexturePropertyNames& names);
    void MakeDefaultCompanions(int32_t offset, const TexturePropertyNames& names);
    int32_t AddTextureEntry(FastPropertyName name);

    MemLabelIdentifier m_Label;
    std::atomic<int32_t> m_RefCount;
    int32_t m_Ranges[kShaderPropKindCount + 1];
    dynamic_array<int32_t> m_Names;
    dynamic_array<uint32_t> m_Descriptors;
    dynamic_array<uint8_t> m_Values;
    uint32_t m_Hash;
    uint32_t m_LayoutHash;
    uint8_t m_FlagByte;
    dynamic_array<StagedEntry> m_Staged;
};

// Writes texture id 0, the expected dimension and the default texture name of a shader's
// declared default into an entry; bound dimension and VR usage are left alone.
void InitTextureEntryFromDefault(TexturePropertyEntry& entry, const SerializedTextureProperty& defaultValue);
