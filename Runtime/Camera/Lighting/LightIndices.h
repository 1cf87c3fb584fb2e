#pragma once
// The per-object light lists of a cull as a scriptable pipeline reads them: their total length,
// an upload of the light indices into a buffer, and the light index map, which renames visible
// lights in every list (a negative entry removes the light). Each operation first waits for the
// per-object light job that fills the lists. Main thread only.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

struct CullResults;

// The destination of FillLightIndices: a GPU buffer of count elements of stride bytes.
class LightIndexBuffer
{
public:
    virtual ~LightIndexBuffer() = default;
    virtual int32_t GetCount() const = 0;
    virtual int32_t GetStride() const = 0;
    virtual void SetData(const void* data, size_t byteCount, size_t destinationOffset) = 0;
};

// The number of (light, word) entries of all objects together.
int32_t GetLightIndicesCount(CullResults& cull);
// Uploads every entry's light index as int32, in entry order, to the start of the buffer; a null
// or too small buffer logs an error and uploads nothing.
void FillLightIndices(CullResults& cull, LightIndexBuffer* buffer);
dynamic_array<int32_t> GetLightIndexMap(const CullResults& cull);
// Replaces the map and rewrites the lists: each entry's light index becomes map[index]; entries
// mapped below 0, or whose index the map does not cover (with one warning), are removed.
void SetLightIndexMap(CullResults& cull, const int32_t* map, size_t count);
