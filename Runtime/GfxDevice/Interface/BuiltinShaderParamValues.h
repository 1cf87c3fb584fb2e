#pragma once
// The values of the built-in shader parameters that every graphics device keeps: written by
// render code through the device, read by program parameter binding and the back ends. The
// device projection, view, inverse view and view-projection are matrices 0 to 3.
#include <cstdint>
#include "Runtime/GfxDeviceShared/BuiltinShaderParamNames.h"
#include "Runtime/Math/Matrix4x4f.h"

enum BuiltinMatrixParam : int32_t
{
    kShaderMatProj = 0,
    kShaderMatView = 1,
    kShaderMatInvView = 2,
    kShaderMatViewProj = 3,
};

enum BuiltinVectorParamIndex : int32_t
{
    kShaderVecLightPosition0 = 8,
    kShaderVecProjectionParams = 38,
    kShaderVecCameraWorldClipPlanes0 = 87,   // six planes: left, right, bottom, top, near, far
    kShaderVecStereoEyeIndex = 111,
};

// The texture environment of a built-in texture: five words, 0, 0, 1, 0, -1 at start.
struct BuiltinTextureEnv
{
    int32_t textureID;
    int32_t dimension;
    int32_t multiplier;
    int32_t reserved;
    int32_t samplerIndex;
};

struct BuiltinShaderParamValues
{
    int32_t changed;
    float vectors[kBuiltinVectorParamCount][4];
    Matrix4x4f matrices[kBuiltinMatrixParamCount];
    BuiltinTextureEnv textures[kBuiltinTextureParamCount];

    // Everything zero except the texture records and the first component of the eight light
    // positions (1.0: directional lights at start).
    void Init();

    float* GetVector(int index) { return vectors[index]; }
    Matrix4x4f& GetMatrix(int index) { return matrices[index]; }
    const Matrix4x4f& GetMatrix(int index) const { return matrices[index]; }
};

// Build and free the name tables (the property-name registry does both).
void InitBuiltinShaderParamNames();
void CleanupBuiltinShaderParamNames();

// The lookups under the names shader code and the program reflection use; the tables are the
// ones the property-name registry searches.
bool FindBuiltinInstancedMatrix(const char* name, int* index);
bool FindBuiltinVector(const char* name, int* index);
bool FindBuiltinMatrix(const char* name, int* index);
bool FindBuiltinTexture(const char* name, int* index);
int GetBuiltinVectorArraySize(int index);
int GetBuiltinMatrixArraySize(int index);
const char* GetBuiltinInstancedMatrixName(int index);
const char* GetBuiltinVectorName(int index);
const char* GetBuiltinMatrixName(int index);
const char* GetBuiltinTextureName(int index);
// False exactly for the names of the built-in arrays (they name element 0 and a count).
bool IsNotBuiltinArrayName(const char* name);
