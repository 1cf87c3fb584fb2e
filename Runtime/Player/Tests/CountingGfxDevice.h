#pragma once
// The engine's null device with the answers the frame stages read set by the test, counting what
// they ask of it. Its dynamic buffers are left alone, and it begins their frame with the frame
// rather than at present, so that the counts are the frame stages' own.
#include <utility>
#include <vector>
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"

class CountingGfxDevice : public NullGfxDevice
{
public:
    bool IsValidState() override { return valid; }
    bool HandleInvalidState() override
    {
        ++recoveries;
        return recoveryAnswer;
    }
    void PresentFrame() override { ++presents; }
    void FinishPendingJobs() override { ++pendingJobWaits; }
    void FinishRendering() override { ++gpuWaits; }
    int GetPresentTiming() override { return presentMode; }
    bool SyncsAtPresent() override { return false; }
    void ResetDynamicResources(uint32_t) override {}
    void AsyncResourceUpload(int timeSliceMilliseconds, int bufferSizeMegabytes, bool) override
    {
        uploadSteps.push_back({timeSliceMilliseconds, bufferSizeMegabytes});
    }

    std::vector<std::pair<int32_t, int32_t>> uploadSteps;
    bool valid = true;
    bool recoveryAnswer = false;
    int recoveries = 0;
    int presents = 0;
    int pendingJobWaits = 0;
    int gpuWaits = 0;
    int32_t presentMode = 0;
};
