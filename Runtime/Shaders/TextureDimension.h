#pragma once
#include <cstdint>

// The texture dimension shared by shader texture parameters, texture properties and kernels.
enum TextureDimension : int32_t
{
    kTexDimNone = 0,
    kTexDimAny = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCUBE = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
    kTexDimCount = 7,
};

// "NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"; "unknown" outside the range.
const char* GetTextureDimensionName(int32_t dimension);
