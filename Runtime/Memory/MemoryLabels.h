#pragma once
#include <cstdint>

// A memory label names the owner of an allocation. Every allocation carries one and is freed
// under the same label; the memory manager routes each label to one of its allocators.
typedef int32_t MemLabelIdentifier;

enum : MemLabelIdentifier
{
#define MEM_LABEL(number, name) kMem##name = number,
#include "Runtime/Memory/MemoryLabels.inc"
#undef MEM_LABEL
};

// Labels 0..kMemLabelLast are the engine's own; 0..4 are the temporary labels.
const MemLabelIdentifier kMemLabelCount = 143;
const MemLabelIdentifier kMemLabelLast = 142;

inline bool IsTempLabel(MemLabelIdentifier label) { return label >= 0 && label <= kMemTempBackgroundJobAlloc; }

// The label's name as the out-of-memory report prints it; "Custom" outside the engine's range.
const char* GetMemLabelName(MemLabelIdentifier label);
