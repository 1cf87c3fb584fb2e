#pragma once
// Reading and writing global shader values as scripts see them. Built-in vector and matrix ids
// (top bits 01 and 10) address the device's built-in tables; every other id is a property of the
// global sheet. An id whose index lies outside its built-in table is an ordinary global name:
// ids come from scripts and must never index past a table.
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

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

// A single float of a sheet; 0 when the name is absent from the float range.
float GetSheetFloat(const ShaderPropertySheet& sheet, int32_t nameId);

// The elements of an array property: kind 0 floats, 1 vectors, 2 matrices. Count 0 (and null
// data) for an absent name or a single value.
struct SheetArrayView
{
    const void* data = nullptr;
    int32_t count = 0;
};
SheetArrayView GetSheetArray(const ShaderPropertySheet& sheet, int32_t nameId, ShaderPropertyKind kind);
// Bytes per element of an array kind: 4, 16 or 64.
int32_t SheetArrayElementSize(ShaderPropertyKind kind);
