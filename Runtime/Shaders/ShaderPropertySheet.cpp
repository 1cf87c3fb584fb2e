/*
 * Stores named shader values of several kinds in one compact sheet that can be hashed, blended and
 * flattened to a single block. Names and descriptors are parallel lists grouped by kind, with
 * m_Ranges marking where each kind starts; a descriptor packs the value's byte offset, its array
 * size and mark bits, while the value bytes lie in the order they were added. Setters find or add
 * a property and then write through its descriptor. They do not refresh the hashes, so ComputeHash
 * has to run after changes and before the hashes are used or flattened.
 */
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include <cmath>
#include <cstring>
#include <xxhash.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Shaders/ShaderColorSpace.h"

namespace
{
// Bytes per element, indexed by kind. All are multiples of 4, so values appended one after another
// start at multiples of 4.
const int kElementSizes[kShaderPropKindCount] = {4, 16, 64, 32, 4};
const uint32_t kHashSeed = 0x8F37154B;

bool ProjectIsLinear()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}

// Only x, y and z are converted; w, the alpha of a colour, stays as it is. ConvertColorToGamma
// follows the same rule.
void ConvertColorToLinear(Vector4f& v)
{
    v.z = SheetGammaToLinear(v.z);
    v.y = SheetGammaToLinear(v.y);
    v.x = SheetGammaToLinear(v.x);
}

void ConvertColorToGamma(Vector4f& v)
{
    v.x = SheetLinearToGamma(v.x);
    v.y = SheetLinearToGamma(v.y);
    v.z = SheetLinearToGamma(v.z);
}
}

ShaderPropertySheet::ShaderPropertySheet(MemLabelIdentifier label)
    : m_Label(label), m_RefCount(1), m_Ranges{0, 0, 0, 0, 0, 0}, m_Names(label), m_Descriptors(label), m_Values(label),
      m_Hash(0), m_LayoutHash(0), m_FlagByte(1), m_Staged(label)
{
}

// The copy starts with a reference count of its own and takes over the hashes, which stay right
// because names, descriptors and values are copied unchanged.
ShaderPropertySheet::ShaderPropertySheet(MemLabelIdentifier label, const ShaderPropertySheet& other)
    : m_Label(label), m_RefCount(1), m_Names(label), m_Descriptors(label), m_Values(label),
      m_Hash(other.m_Hash), m_LayoutHash(other.m_LayoutHash), m_FlagByte(other.m_FlagByte), m_Staged(label)
{
    memcpy(m_Ranges, other.m_Ranges, sizeof(m_Ranges));
    m_Names.assign(other.m_Names.begin(), other.m_Names.end());
    m_Descriptors.assign(other.m_Descriptors.begin(), other.m_Descriptors.end());
    m_Values.assign(other.m_Values.begin(), other.m_Values.end());
}

ShaderPropertySheet::~ShaderPropertySheet() = default;

void ShaderPropertySheet::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes writes done by other holders before their release visible to
    // the deletion.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TOVAN_DELETE(this, m_Label);
}

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& other)
{
    if (&other == this)
        return;
    memcpy(m_Ranges, other.m_Ranges, sizeof(m_Ranges));
    m_Names.assign(other.m_Names.begin(), other.m_Names.end());
    m_Descriptors.assign(other.m_Descriptors.begin(), other.m_Descriptors.end());
    m_Values.assign(other.m_Values.begin(), other.m_Values.end());
    m_Hash = other.m_Hash;
    m_LayoutHash = other.m_LayoutHash;
    m_FlagByte = other.m_FlagByte;
}

void ShaderPropertySheet::Clear(bool keepMemory)
{
    // The ranges must drop to zero together with the lists, since searches trust them as bounds
    // for m_Names.
    memset(m_Ranges, 0, sizeof(m_Ranges));
    m_Hash = 0;
    m_LayoutHash = 0;
    if (keepMemory)
    {
        m_Names.clear();
        m_Descriptors.clear();
        m_Values.clear();
    }
    else
    {
        m_Names.clear_dealloc();
        m_Descriptors.clear_dealloc();
        m_Values.clear_dealloc();
    }
}

void ShaderPropertySheet::Reserve(size_t propertyCount)
{
    m_Names.reserve(propertyCount);
    m_Descriptors.reserve(propertyCount);
}

void ShaderPropertySheet::ReserveValueBytes(size_t byteCount)
{
    m_Values.reserve(byteCount);
}

// Inserts the property at the end of its kind's range and appends room for its value at the end of
// the buffer. Properties of later kinds move up by one, so an index held from before the call may
// be stale, but value offsets do not move. The new value bytes are uninitialised. Returns -1, with
// nothing changed, when the offset would not fit.
int32_t ShaderPropertySheet::AddNewProperty(FastPropertyName name, ShaderPropertyKind kind, int32_t arraySize)
{
    const size_t offset = m_Values.size();
    // Offsets have 20 bits: a property starting further on would alias another's value.
    if (offset > kShaderPropMaxValueOffset)
    {
        ErrorStringFormat("Property (%s) cannot be added: its value would start at byte %zu, and values must start below byte %u.",
                          name.GetName(), offset, kShaderPropMaxValueOffset + 1);
        return -1;
    }
    // With ranges {0, 2, 3, 3, 3, 3}, a new vector (kind 1) goes to index 3 and the ranges become
    // {0, 2, 4, 4, 4, 4}.
    const int32_t index = m_Ranges[kind + 1];
    for (int k = kind + 1; k <= kShaderPropKindCount; ++k)
        ++m_Ranges[k];
    m_Names.insert(m_Names.begin() + index, name.index);
    m_Descriptors.insert(m_Descriptors.begin() + index, uint32_t(offset) | (uint32_t(arraySize) << kShaderPropArraySizeShift));
    // The value buffer grows exactly: builders that know their sizes reserve first.
    const size_t newSize = offset + size_t(arraySize) * size_t(kElementSizes[kind]);
    // The reserve also runs for values attached from outside, which the sheet does not own, even
    // if their capacity would do.
    if (newSize > m_Values.capacity() || !m_Values.owns_data())
        m_Values.reserve(newSize);
    m_Values.resize_uninitialized(newSize);
    return index;
}

// Linear search within one kind, so the same name may exist once per kind without a clash. Of
// duplicates in a kind, the first is found.
int32_t ShaderPropertySheet::Find(FastPropertyName name, ShaderPropertyKind kind) const
{
    for (int32_t i = m_Ranges[kind], end = m_Ranges[kind + 1]; i < end; ++i)
    {
        if (m_Names[size_t(i)] == name.index)
            return i;
    }
    return -1;
}

int32_t ShaderPropertySheet::GetOrAddProperty(FastPropertyName name, ShaderPropertyKind kind, int32_t arraySize, uint32_t flags)
{
    // kShaderPropFlagNew skips the search, so the caller must know that the name is absent from
    // this kind; otherwise a second entry is added behind the one Find returns. An entry that is
    // found keeps its old array size, whatever was asked for.
    if ((flags & kShaderPropFlagNew) == 0)
    {
        const int32_t index = Find(name, kind);
        if (index >= 0)
            return index;
    }
    return AddNewProperty(name, kind, arraySize);
}

bool ShaderPropertySheet::HasProperty(FastPropertyName name) const
{
    for (int32_t i = 0; i < m_Ranges[kShaderPropKindCount]; ++i)
    {
        if (m_Names[size_t(i)] == name.index)
            return true;
    }
    return false;
}

void ShaderPropertySheet::SetFloat(FastPropertyName name, float value, uint32_t flags)
{
    const int32_t index = GetOrAddProperty(name, kShaderPropFloat, 1, flags);
    if (index < 0)
        return;
    // The gamma mark stays on the descriptor once set, so later calls without the flag convert
    // too. In a linear project the buffer then holds the linear value, and GetFloatAt converts it
    // back.
    uint32_t& descriptor = m_Descriptors[size_t(index)];
    if (flags & kShaderPropFlagGamma)
        descriptor |= kShaderPropGammaBit;
    if ((descriptor & kShaderPropGammaBit) && ProjectIsLinear())
        value = SheetGammaToLinear(value);
    *ValueAt<float>(GetOffset(descriptor)) = value;
}

void ShaderPropertySheet::SetVector(FastPropertyName name, const Vector4f* value, uint32_t flags)
{
    const int32_t index = GetOrAddProperty(name, kShaderPropVector, 1, flags);
    if (index < 0)
        return;
    uint32_t& descriptor = m_Descriptors[size_t(index)];
    if (flags & kShaderPropFlagGamma)
        descriptor |= kShaderPropGammaBit;
    Vector4f v = *value;
    if ((descriptor & kShaderPropGammaBit) && ProjectIsLinear())
        ConvertColorToLinear(v);
    *ValueAt<Vector4f>(GetOffset(descriptor)) = v;
}

void ShaderPropertySheet::SetMatrix(FastPropertyName name, const Matrix4x4f* value, uint32_t flags)
{
    // Only the "new" flag is passed on: matrices are stored as given, with no gamma mark or
    // conversion.
    const int32_t index = GetOrAddProperty(name, kShaderPropMatrix, 1, flags & kShaderPropFlagNew);
    if (index < 0)
        return;
    memcpy(ValueAt<uint8_t>(GetOffset(m_Descriptors[size_t(index)])), value, 64);
}

void ShaderPropertySheet::SetBuffer(FastPropertyName name, uint32_t handle, uint32_t flags)
{
    const int32_t index = GetOrAddProperty(name, kShaderPropBuffer, 1, flags & kShaderPropFlagNew);
    if (index < 0)
        return;
    *ValueAt<uint32_t>(GetOffset(m_Descriptors[size_t(index)])) = handle;
}

// Replaces one component and keeps the other three, taken from the stored vector or, for an absent
// name, from defaultValue. A component outside 0..3 is ignored.
void ShaderPropertySheet::SetVectorComponent(FastPropertyName name, int component, const Vector4f* defaultValue, uint32_t flags, float value)
{
    if (component < 0 || component > 3)
        return;
    const bool linear = ProjectIsLinear();
    Vector4f start;
    // A stored vector is already in the project's colour space and is read raw. The default is
    // not, so it is converted when the gamma flag asks for it.
    const int32_t existing = Find(name, kShaderPropVector);
    if (existing >= 0)
        start = GetVectorAt(existing);
    else
    {
        start = *defaultValue;
        if ((flags & kShaderPropFlagGamma) && linear)
            ConvertColorToLinear(start);
    }
    const int32_t index = (flags & kShaderPropFlagNew) || existing < 0 ? AddNewProperty(name, kShaderPropVector, 1) : existing;
    if (index < 0)
        return;
    uint32_t& descriptor = m_Descriptors[size_t(index)];
    if (flags & kShaderPropFlagGamma)
        descriptor |= kShaderPropGammaBit;
    if ((descriptor & kShaderPropGammaBit) && linear)
        value = SheetGammaToLinear(value);
    start[component] = value;
    *ValueAt<Vector4f>(GetOffset(descriptor)) = start;
}

// Copies the raw stored value together with its gamma and companion marks; index refers to the
// vector range of the other sheet.
void ShaderPropertySheet::CopyVectorPropertyFrom(const ShaderPropertySheet& other, int32_t index)
{
    const FastPropertyName name = other.GetName(index);
    const Vector4f value = other.GetVectorAt(index);
    SetVector(name, &value, kShaderPropFlagNone);
    const int32_t mine = Find(name, kShaderPropVector);
    if (mine < 0)
        return;
    // For a name new to this sheet the marks must follow the write: with the gamma flag given to
    // SetVector, a value already stored as linear would be converted a second time.
    m_Descriptors[size_t(mine)] |= other.m_Descriptors[size_t(index)] & (kShaderPropGammaBit | kShaderPropCompanionBit);
}

// The first call fixes the array's size and later calls can only fill up to it. For an array of 10
// floats, a count of 12 is cut to 10 with a warning, while a count of 4 overwrites 16 bytes and
// leaves the last six elements alone. A null source writes zeros. Returns the index, or -1 for a
// count below 1 or a refused property.
int32_t ShaderPropertySheet::SetArrayProperty(FastPropertyName name, ShaderPropertyKind kind, const void* source, int32_t count)
{
    if (count <= 0)
        return -1;
    if (count > kShaderPropMaxArraySize)
    {
        WarningStringFormat("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", name.GetName(), count, kShaderPropMaxArraySize);
        count = kShaderPropMaxArraySize;
    }
    int32_t index = Find(name, kind);
    if (index < 0)
        index = AddNewProperty(name, kind, count);
    if (index < 0)
        return -1;
    const uint32_t descriptor = m_Descriptors[size_t(index)];
    const int32_t arraySize = GetArraySize(descriptor);
    if (count > arraySize)
    {
        WarningStringFormat("Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.", name.GetName(), count, arraySize);
        count = arraySize;
    }
    const size_t bytes = size_t(count) * size_t(kElementSizes[kind]);
    uint8_t* destination = ValueAt<uint8_t>(GetOffset(descriptor));
    if (source != nullptr)
        memcpy(destination, source, bytes);
    else
        memset(destination, 0, bytes);
    return index;
}

// Declares an array only when the name is absent from its kind; an existing one keeps its size and
// contents.
void ShaderPropertySheet::AddArrayProperty(FastPropertyName name, ShaderPropertyKind kind, int32_t count)
{
    if (count <= 0 || Find(name, kind) >= 0)
        return;
    if (count > kShaderPropMaxArraySize)
    {
        WarningStringFormat("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", name.GetName(), count, kShaderPropMaxArraySize);
        count = kShaderPropMaxArraySize;
    }
    (void)AddNewProperty(name, kind, count);
}

// Returns the stored value without conversion; GetColor is the counterpart that undoes the linear
// conversion of marked vectors.
Vector4f ShaderPropertySheet::GetVectorAt(int32_t index) const
{
    return *ValueAt<Vector4f>(GetOffset(m_Descriptors[size_t(index)]));
}

float ShaderPropertySheet::GetFloatAt(int32_t index) const
{
    const uint32_t descriptor = m_Descriptors[size_t(index)];
    const float value = *ValueAt<float>(GetOffset(descriptor));
    if ((descriptor & kShaderPropGammaBit) && ProjectIsLinear())
        return SheetLinearToGamma(value);
    return value;
}

Vector4f ShaderPropertySheet::GetColor(int32_t index) const
{
    const uint32_t descriptor = m_Descriptors[size_t(index)];
    Vector4f value = *ValueAt<Vector4f>(GetOffset(descriptor));
    if ((descriptor & kShaderPropGammaBit) && ProjectIsLinear())
        ConvertColorToGamma(value);
    return value;
}

void ShaderPropertySheet::ComputeHash()
{
    const size_t n = size_t(m_Ranges[kShaderPropKindCount]);
    if (n == 0)
    {
        m_Hash = 0;
        m_LayoutHash = 0;
        return;
    }
    // The hashes are chained, each seeding the next: names, then descriptors, then values. Sheets
    // that differ only in values therefore share m_LayoutHash. Descriptors contain offsets, so the
    // order in which properties were added counts as well.
    const uint32_t nameHash = XXH32(m_Names.data(), 4 * n, kHashSeed);
    m_LayoutHash = XXH32(m_Descriptors.data(), 4 * n, nameHash);
    m_Hash = XXH32(m_Values.data(), m_Values.size(), m_LayoutHash);
}

// Writes the blend of the float and vector properties of from into this sheet. The names come from
// from alone: one that to lacks fades towards zero, so 2 at t = 0.25 gives 1.5, and one found only
// in to is skipped.
void ShaderPropertySheet::LerpProperties(const ShaderPropertySheet& from, const ShaderPropertySheet& to, float t)
{
    const bool linear = ProjectIsLinear();
    for (int32_t i = from.m_Ranges[kShaderPropFloat]; i < from.m_Ranges[kShaderPropFloat + 1]; ++i)
    {
        const FastPropertyName name = from.GetName(i);
        const float a = *from.ValueAt<float>(GetOffset(from.m_Descriptors[size_t(i)]));
        const int32_t j = to.Find(name, kShaderPropFloat);
        const float b = j >= 0 ? *to.ValueAt<float>(GetOffset(to.m_Descriptors[size_t(j)])) : 0.0f;
        float v = b * t + (1.0f - t) * a;
        if (from.m_Descriptors[size_t(i)] & kShaderPropGammaBit)
        {
            // The blend ran on stored, linear values. It goes back to gamma here because SetFloat
            // with the gamma flag converts to linear again; the vector loop does the same.
            if (linear)
                v = SheetLinearToGamma(v);
            SetFloat(name, v, kShaderPropFlagGamma);
        }
        else
            SetFloat(name, v, kShaderPropFlagNone);
    }
    for (int32_t i = from.m_Ranges[kShaderPropVector]; i < from.m_Ranges[kShaderPropVector + 1]; ++i)
    {
        const FastPropertyName name = from.GetName(i);
        const Vector4f a = from.GetVectorAt(i);
        const int32_t j = to.Find(name, kShaderPropVector);
        const Vector4f b = j >= 0 ? to.GetVectorAt(j) : Vector4f(0, 0, 0, 0);
        Vector4f v;
        for (int c = 0; c < 4; ++c)
            v[c] = a[c] * (1.0f - t) + b[c] * t;
        if (from.m_Descriptors[size_t(i)] & kShaderPropGammaBit)
        {
            if (linear)
                ConvertColorToGamma(v);
            SetVector(name, &v, kShaderPropFlagGamma);
        }
        else
            SetVector(name, &v, kShaderPropFlagNone);
    }
}

size_t ShaderPropertySheet::GetFlattenedSize() const
{
    // The fixed 32 bytes are the six range words (24) and the two hashes (8). One float and one
    // vector take 32 + 16 + 20 = 68 bytes.
    return 32 + 4 * (m_Names.size() + m_Descriptors.size()) + m_Values.size();
}

// The destination must have room for GetFlattenedSize bytes. For one float and one vector, names
// start at byte 24, descriptors at 32, values at 40, and the hashes at 60 and 64.
void ShaderPropertySheet::WriteFlattened(void* destination) const
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    const size_t n = m_Names.size();
    memcpy(out, m_Ranges, 24);
    memcpy(out + 24, m_Names.data(), 4 * n);
    memcpy(out + 24 + 4 * n, m_Descriptors.data(), 4 * n);
    memcpy(out + 24 + 8 * n, m_Values.data(), m_Values.size());
    memcpy(out + 24 + 8 * n + m_Values.size(), &m_Hash, 4);
    memcpy(out + 28 + 8 * n + m_Values.size(), &m_LayoutHash, 4);
}

// Makes the sheet use a block laid out by WriteFlattened in place, so the block must outlive that
// use and be aligned for 32-bit words. The former contents are dropped even when the block is
// refused, which leaves an empty sheet and one logged error.
void ShaderPropertySheet::AttachFlattened(void* data, size_t size)
{
    uint8_t* in = static_cast<uint8_t*>(data);
    int32_t ranges[kShaderPropKindCount + 1] = {};
    bool valid = size >= 32;
    if (valid)
        memcpy(ranges, in, 24);
    // Ranges that start at 0 and never fall also guarantee a property count that is not negative
    // before it is widened to size_t.
    for (int k = 0; valid && k < kShaderPropKindCount; ++k)
        valid = ranges[0] == 0 && ranges[k] <= ranges[k + 1];
    const size_t n = valid ? size_t(ranges[kShaderPropKindCount]) : 0;
    valid = valid && size >= 32 + 8 * n;
    m_Names.clear_dealloc();
    m_Descriptors.clear_dealloc();
    m_Values.clear_dealloc();
    if (!valid)
    {
        ErrorStringFormat("A flattened property sheet of %zu bytes does not hold the properties it declares.", size);
        memset(m_Ranges, 0, sizeof(m_Ranges));
        m_Hash = 0;
        m_LayoutHash = 0;
        return;
    }
    memcpy(m_Ranges, ranges, sizeof(m_Ranges));
    int32_t* names = reinterpret_cast<int32_t*>(in + 24);
    uint32_t* descriptors = reinterpret_cast<uint32_t*>(in + 24 + 4 * n);
    uint8_t* values = in + 24 + 8 * n;
    // The value size is not stored but is what remains: 68 - 16 - 32 = 20 bytes for one float and
    // one vector. The hashes are read from the end, so size must be the exact flattened size.
    const size_t valueBytes = size - 8 * n - 32;
    m_Names.assign_external(names, names + n);
    m_Descriptors.assign_external(descriptors, descriptors + n);
    m_Values.assign_external(values, values + valueBytes);
    memcpy(&m_Hash, in + size - 8, 4);
    memcpy(&m_LayoutHash, in + size - 4, 4);
}
