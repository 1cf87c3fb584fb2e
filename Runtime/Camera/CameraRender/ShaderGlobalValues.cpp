/*
 * Splits an integer id into two kind bits and a 30-bit index, and from that picks the store a
 * global vector or matrix is read from or written to. Each ShaderGlobals method decodes the id
 * first: an index of 0 or more selects the built-in table, -1 the property sheet. Setters and
 * getters share the same test, so a value is read back from where it was written. Built-in writes
 * also raise the shared changed flag, without comparing old and new values.
 */
#include "Runtime/Camera/CameraRender/ShaderGlobalValues.h"
#include <cstring>
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"

namespace
{
const uint32_t kBuiltinKindMask = 0xC0000000u;
const uint32_t kBuiltinIndexMask = 0x3FFFFFFFu;

// With kindBits 0x40000000, id 0x40000005 gives 5 if the table has more than five entries,
// otherwise -1; id 0x80000005 gives -1 at once. The index has at most 30 bits, so it cannot turn
// negative when cast.
int32_t BuiltinIndex(int32_t nameId, uint32_t kindBits, int32_t tableSize)
{
    const uint32_t id = uint32_t(nameId);
    if ((id & kBuiltinKindMask) != kindBits)
        return -1;
    const uint32_t index = id & kBuiltinIndexMask;
    return index < uint32_t(tableSize) ? int32_t(index) : -1;
}
}

int32_t BuiltinVectorIndex(int32_t nameId) { return BuiltinIndex(nameId, 0x40000000u, kBuiltinVectorParamCount); }
int32_t BuiltinMatrixIndex(int32_t nameId) { return BuiltinIndex(nameId, 0x80000000u, kBuiltinMatrixParamCount); }

void ShaderGlobals::SetVector(int32_t nameId, const Vector4f& value)
{
    const int32_t index = BuiltinVectorIndex(nameId);
    if (index < 0)
    {
        sheet.SetVector(FastPropertyName(nameId), &value, kShaderPropFlagNone);
        return;
    }
    memcpy(builtins.vectors[index], &value, sizeof(builtins.vectors[index]));
    builtins.changed = 1;
}

void ShaderGlobals::SetMatrix(int32_t nameId, const Matrix4x4f& value)
{
    const int32_t index = BuiltinMatrixIndex(nameId);
    if (index < 0)
    {
        sheet.SetMatrix(FastPropertyName(nameId), &value, kShaderPropFlagNone);
        return;
    }
    builtins.matrices[index] = value;
    builtins.changed = 1;
}

Vector4f ShaderGlobals::GetVector(int32_t nameId) const
{
    const int32_t index = BuiltinVectorIndex(nameId);
    if (index >= 0)
    {
        const float* v = builtins.vectors[index];
        return Vector4f(v[0], v[1], v[2], v[3]);
    }
    const int32_t property = sheet.Find(FastPropertyName(nameId), kShaderPropVector);
    return property >= 0 ? sheet.GetVectorAt(property) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

Matrix4x4f ShaderGlobals::GetMatrix(int32_t nameId) const
{
    const int32_t index = BuiltinMatrixIndex(nameId);
    if (index >= 0)
        return builtins.matrices[index];
    Matrix4x4f result;
    const int32_t property = sheet.Find(FastPropertyName(nameId), kShaderPropMatrix);
    if (property < 0)
    {
        result.SetIdentity();
        return result;
    }
    // The descriptor yields a byte offset into the sheet's raw data; copying bytes puts no
    // alignment demand on that position.
    memcpy(&result, sheet.GetValueData() + ShaderPropertySheet::GetOffset(sheet.GetDescriptor(property)), sizeof(result));
    return result;
}
