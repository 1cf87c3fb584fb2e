#pragma once
// The skinning influences of one vertex: four weights, then the four bones they belong to.
#include <cstdint>

struct BoneWeights4
{
    float weight[4];
    int32_t boneIndex[4];
};
