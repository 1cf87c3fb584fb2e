#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include <cstring>

void BuiltinShaderParamValues::Init()
{
    memset(this, 0, sizeof(*this));
    for (BuiltinTextureEnv& env : textures)
        env = BuiltinTextureEnv{0, 0, 1, 0, -1};
    for (int i = 0; i < 8; ++i)
        vectors[kShaderVecLightPosition0 + i][0] = 1.0f;
}

namespace
{
const int kInstancedMatrixCount = 6;
const char* const kInstancedMatrixNames[kInstancedMatrixCount] = {
    "tovan_ObjectToWorld", "tovan_WorldToObject", "tovan_MatrixV", "tovan_MatrixInvV", "glstate_matrix_projection", "tovan_MatrixVP",
};

const char* const kBuiltinArrayNames[] = {
    "tovan_LightColor", "tovan_LightPosition", "tovan_SpotDirection", "tovan_LightAtten",
    "_ShadowOffsets", "tovan_ShadowSplitSpheres", "tovan_CameraWorldClipPlanes", "tovan_WorldToShadow",
};

bool StoreFound(bool found, int value, int* index)
{
    if (found && index != nullptr)
        *index = value;
    return found;
}
}

void InitBuiltinShaderParamNames() { BuiltinShaderParamNames::Initialize(); }
void CleanupBuiltinShaderParamNames() { BuiltinShaderParamNames::Cleanup(); }

bool FindBuiltinInstancedMatrix(const char* name, int* index)
{
    // Six names: a sorted table would not beat a scan.
    for (int i = 0; i < kInstancedMatrixCount; ++i)
        if (strcmp(kInstancedMatrixNames[i], name) == 0)
            return StoreFound(true, i, index);
    return false;
}

bool FindBuiltinVector(const char* name, int* index)
{
    int found = -1;
    const bool known = FindBuiltinVectorParam(name, found);
    return StoreFound(known, found, index);
}

bool FindBuiltinMatrix(const char* name, int* index)
{
    int found = -1;
    const bool known = FindBuiltinMatrixParam(name, found);
    return StoreFound(known, found, index);
}

bool FindBuiltinTexture(const char* name, int* index)
{
    int found = -1;
    const bool known = FindBuiltinTextureParam(name, found);
    return StoreFound(known, found, index);
}

int GetBuiltinVectorArraySize(int index) { return GetBuiltinVectorParamArraySize(index); }
int GetBuiltinMatrixArraySize(int index) { return GetBuiltinMatrixParamArraySize(index); }
const char* GetBuiltinVectorName(int index) { return GetBuiltinVectorParamName(index); }
const char* GetBuiltinMatrixName(int index) { return GetBuiltinMatrixParamName(index); }
const char* GetBuiltinTextureName(int index) { return GetBuiltinTextureParamName(index); }

const char* GetBuiltinInstancedMatrixName(int index)
{
    return index >= 0 && index < kInstancedMatrixCount ? kInstancedMatrixNames[index] : "<noninit>";
}

bool IsNotBuiltinArrayName(const char* name)
{
    for (const char* arrayName : kBuiltinArrayNames)
        if (strcmp(arrayName, name) == 0)
            return false;
    return true;
}
