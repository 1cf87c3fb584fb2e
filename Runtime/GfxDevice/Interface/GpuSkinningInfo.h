#pragma once
// The device's object for one GPU-skinned renderer (CreateGpuSkinningInfo): what a back end keeps
// between a renderer's poses. The base answers its bone count; back ends derive their own form.
#include <cstdint>

struct GpuSkinningInfo
{
    virtual ~GpuSkinningInfo() = default;
    virtual uint32_t GetBoneCount() const = 0;
};
