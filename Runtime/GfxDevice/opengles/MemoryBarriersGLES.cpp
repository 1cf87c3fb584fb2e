/*
 * Decides when glMemoryBarrier has to be called by comparing clock values kept in DeviceStateGLES.
 * GPU writes are stamped, later uses mark or issue the kinds they need, and the step before a draw
 * or dispatch flushes marked kinds and moves the clock.
 */
#include "Runtime/GfxDevice/opengles/MemoryBarriersGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"

namespace
{
// GL bits in tracker order; 0x10 is not a GL barrier bit.
const uint32_t kBarrierBits[kMemoryBarrierKinds] = {0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};

void CallMemoryBarrier(GLFunctionsGLES& api, uint32_t bits)
{
    if (api.gl.glMemoryBarrier != nullptr)
        api.gl.glMemoryBarrier(bits);
}
}

int32_t MemoryBarrierIndexGLES(uint32_t glBit)
{
    for (int32_t i = 0; i < kMemoryBarrierKinds; ++i)
    {
        if (kBarrierBits[i] == glBit)
            return i;
    }
    return -1;
}

int64_t StampGpuWriteGLES(DeviceStateGLES& state)
{
    state.writesStamped = true;
    // One ahead of the clock, because the write happens after the coming ApplyPendingBarriersGLES.
    // At clock 5 the stamp is 6; barriers issued in that step record 5, so they still count as
    // older than the write.
    return state.barrierClock + 1;
}

void MarkBarrierIfNeededGLES(DeviceStateGLES& state, uint32_t glBit, int64_t writeTime)
{
    const int32_t index = MemoryBarrierIndexGLES(glBit);
    if (index >= 0 && writeTime > state.barrierTimes[index])
        state.pendingBarriers |= glBit;
}

void IssueBarrierIfNeededGLES(DeviceStateGLES& state, GLFunctionsGLES& api, uint32_t glBit, int64_t writeTime)
{
    const int32_t index = MemoryBarrierIndexGLES(glBit);
    if (index < 0 || writeTime <= state.barrierTimes[index])
        return;
    CallMemoryBarrier(api, glBit);
    // An immediate barrier also settles an earlier mark, so the next draw doesn't repeat it.
    state.pendingBarriers &= ~glBit;
    state.barrierTimes[index] = state.barrierClock;
    state.barrierClock += 1;
}

void ApplyPendingBarriersGLES(DeviceStateGLES& state, GLFunctionsGLES& api)
{
    // A stamp alone must still move the clock on; otherwise a later barrier would record a time
    // below the stamp and be issued again for the same write.
    if (state.pendingBarriers == 0 && !state.writesStamped)
        return;
    state.writesStamped = false;
    // Marked kinds this operation doesn't need stay pending for a later one.
    const uint32_t issued = state.pendingBarriers & state.relevantBarriers;
    if (issued != 0)
    {
        CallMemoryBarrier(api, issued);
        for (int32_t i = 0; i < kMemoryBarrierKinds; ++i)
        {
            if ((issued & kBarrierBits[i]) != 0)
                state.barrierTimes[i] = state.barrierClock;
        }
        state.pendingBarriers &= ~issued;
    }
    state.barrierClock += 1;
    state.relevantBarriers = kDrawRelevantBarriers;
}
