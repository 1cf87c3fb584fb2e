#pragma once
// The names of the shader parameters whose values the graphics device keeps itself (lights,
// camera, time, shadows, fog, built-in textures). A built-in parameter is addressed by its index
// in one of three tables (vectors, matrices, textures); the same index selects the device's value
// slot. The tables are constant; the sorted lookup tables are built once on first use and are
// then read by any thread without a lock.
#include <cstdint>

const int kBuiltinVectorParamCount = 114;
const int kBuiltinMatrixParamCount = 22;
const int kBuiltinTextureParamCount = 23;

namespace BuiltinShaderParamNames
{
// Builds the sorted lookup tables; a second call does nothing.
void Initialize();
// The tables are constant data; nothing is held that needs freeing.
void Cleanup();
}

// Exact, case-sensitive search among canonical names, aliases and array base names. An alias or
// array base name yields the index of its canonical (first) entry.
bool FindBuiltinVectorParam(const char* text, int& index);
bool FindBuiltinMatrixParam(const char* text, int& index);
bool FindBuiltinTextureParam(const char* text, int& index);

// The canonical text of index i, or "<noninit>" outside the table.
const char* GetBuiltinVectorParamName(int i);
const char* GetBuiltinMatrixParamName(int i);
const char* GetBuiltinTextureParamName(int i);

// The element count of the array that starts at index i, 1 for every other index.
int GetBuiltinVectorParamArraySize(int i);
int GetBuiltinMatrixParamArraySize(int i);
