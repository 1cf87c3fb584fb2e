#pragma once
// Offsets of the runtime's 64-bit object layout that the bridge reads directly.
#include <cstddef>

const size_t kScriptingObjectHeaderSize = 16;        // class vtable pointer, synchronisation word
const size_t kScriptingStringLengthOffset = 16;      // int32 length in UTF-16 units
const size_t kScriptingStringCharsOffset = 20;
const size_t kScriptingArrayLengthOffset = 24;
const size_t kScriptingArrayElementsOffset = 32;
const size_t kScriptingCachedPtrOffset = 16;         // first field of an engine object's wrapper

// The runtime's element-type codes the bridge tests.
const int kScriptingTypeBoolean = 2;
const int kScriptingTypeInt32 = 8;
const int kScriptingTypeString = 14;
