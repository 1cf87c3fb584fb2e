#pragma once
// Reads of a sheet's values as script calls answer them: absent names read as 0 or as no array.
#include <cstdint>
#include "Runtime/Shaders/ShaderPropertySheet.h"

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
