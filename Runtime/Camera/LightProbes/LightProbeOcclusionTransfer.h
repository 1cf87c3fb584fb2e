#pragma once
// The stored form of a probe's baked occlusion ("LightProbeOcclusion"): three counted arrays of
// up to four entries ("staticvector"), with no padding between them. The writer always writes all
// four entries. A reader takes the stored count but keeps at most four entries: the rest are read
// past (a count larger than the bytes left fails the read as every count does), and entries the
// data lacks read as "no light" (-1, 1.0, -1).
#include <cstdint>
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Transfer/SerializeTraits.h"

// The four entries of one occlusion field while it is transferred.
template<class T>
struct LightProbeStaticVector
{
    T* entries;
    T missing;
};

template<class T>
struct SerializeTraits<LightProbeStaticVector<T>>
{
    static const char* GetTypeString(const LightProbeStaticVector<T>*) { return "staticvector"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 4;
    template<class TransferFunction>
    static void Transfer(LightProbeStaticVector<T>& data, TransferFunction& transfer)
    {
        dynamic_array<T> list(kMemTempAlloc);
        if constexpr (!TransferFunction::kIsReading)
            list.assign(data.entries, data.entries + kLightProbeOcclusionCapacity);
        transfer.TransferSTLStyleArray(list, kNoTransferFlags);
        if constexpr (TransferFunction::kIsReading)
        {
            for (int i = 0; i < kLightProbeOcclusionCapacity; ++i)
                data.entries[i] = size_t(i) < list.size() ? list[size_t(i)] : data.missing;
        }
    }
};

template<>
struct SerializeTraits<LightProbeOcclusion>
{
    static const char* GetTypeString(const LightProbeOcclusion*) { return "LightProbeOcclusion"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(LightProbeOcclusion& data, TransferFunction& transfer)
    {
        LightProbeStaticVector<int32_t> lights = {data.occlusionIDs, -1};
        LightProbeStaticVector<float> occlusion = {data.occlusion, 1.0f};
        LightProbeStaticVector<int8_t> channels = {data.channels, -1};
        transfer.Transfer(lights, "m_ProbeOcclusionLightIndex");
        transfer.Transfer(occlusion, "m_Occlusion");
        transfer.Transfer(channels, "m_OcclusionMaskChannel");
    }
};
