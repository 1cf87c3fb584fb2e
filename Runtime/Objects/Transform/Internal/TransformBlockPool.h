#pragma once
// Where the memory of a TransformHierarchy block comes from. Most trees are a lone root or a root
// with a few children, made one after another as objects are created; their blocks come from a
// pool per memory label and capacity, handed out in address order, so that the blocks of objects
// created together sit side by side and a pass over many of them streams through memory instead
// of visiting a page per block. Larger blocks, labels outside the label table and sanitizer builds
// (which must see every block on its own) go to the label's allocator as before.
//
// Main thread only, as blocks are made and destroyed there. A pool keeps its chunks, under the
// label, for the life of the process: its blocks are handed out again.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

// Trees of up to this many transforms are pooled.
const uint32_t kPooledTransformBlockCapacity = 8;

// A block of `bytes` bytes, 16-byte aligned, for a tree of `capacity` slots, under the label.
void* AllocateTransformBlock(uint32_t capacity, size_t bytes, MemLabelIdentifier label);
// Gives back a block of AllocateTransformBlock with the same capacity and label.
void FreeTransformBlock(void* block, uint32_t capacity, MemLabelIdentifier label);
