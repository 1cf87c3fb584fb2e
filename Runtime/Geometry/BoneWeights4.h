#pragma once
// The skinning influences of one vertex: four weights, then the four bones they belong to.
#include <cstdint>
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

struct BoneWeights4
{
    float weight[4];
    int32_t boneIndex[4];
    DECLARE_SERIALIZE_BLITTABLE(BoneWeights4)
};

template<class TransferFunction>
void BoneWeights4::Transfer(TransferFunction& transfer)
{
    static const char* const kWeightNames[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
    static const char* const kBoneNames[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(weight[i], kWeightNames[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(boneIndex[i], kBoneNames[i]);
}
