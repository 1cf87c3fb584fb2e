#pragma once
// Reading and writing global shader values as scripts see them. Built-in vector and matrix ids
// (top bits 01 and 10) address the device's built-in tables; every other id is a property of the
// global sheet. An id whose index lies outside its built-in table is an ordinary global name:
// ids come from scripts and must never index past a table.
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Shaders/ShaderPropertyReads.h"

struct BuiltinShaderParamValues;

// The index into the built-in vector (or matrix) table, or -1 when the id does not name one.
int32_t BuiltinVectorIndex(int32_t nameId);
int32_t BuiltinMatrixIndex(int32_t nameId);

struct ShaderGlobals
{
    ShaderPropertySheet& sheet;
    BuiltinShaderParamValues& builtins;

    void SetVector(int32_t nameId, const Vector4f& value);
    void SetMatrix(int32_t nameId, const Matrix4x4f& value);
    // The zero vector and the identity matrix stand for absent names.
    Vector4f GetVector(int32_t nameId) const;
    Matrix4x4f GetMatrix(int32_t nameId) const;
};
