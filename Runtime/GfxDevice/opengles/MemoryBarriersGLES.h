#pragma once
// The lazy memory-barrier tracker of the GL device. Each barrier kind remembers the barrier clock
// at which it was last issued; a resource written by the GPU remembers the clock of that write.
// A use that needs a kind whose barrier is older than the write marks it pending, and the next
// draw or dispatch issues the pending kinds it needs in one glMemoryBarrier. CPU transfers issue
// their barrier at once.
#include <cstdint>

class GLFunctionsGLES;
struct DeviceStateGLES;

// The barriers a draw needs, a dispatch needs, and an indirect draw needs (a draw plus commands).
const uint32_t kDrawRelevantBarriers = 0x3C2F;
const uint32_t kDispatchRelevantBarriers = 0x382C;

// The tracker's index of a GL barrier bit (one bit), -1 for bits it does not track.
int32_t MemoryBarrierIndexGLES(uint32_t glBit);

// The write time of a resource the coming draw or dispatch writes.
int64_t StampGpuWriteGLES(DeviceStateGLES& state);

// Marks the kind pending when the resource's write is newer than its last barrier.
void MarkBarrierIfNeededGLES(DeviceStateGLES& state, uint32_t glBit, int64_t writeTime);

// Issues the kind now when the resource's write is newer than its last barrier.
void IssueBarrierIfNeededGLES(DeviceStateGLES& state, GLFunctionsGLES& api, uint32_t glBit, int64_t writeTime);

// Issues the pending kinds the coming operation needs (relevantBarriers) in one call, then
// returns the relevant set to the draw default. Nothing happens while nothing is pending and
// nothing was stamped as written since the last step.
void ApplyPendingBarriersGLES(DeviceStateGLES& state, GLFunctionsGLES& api);
