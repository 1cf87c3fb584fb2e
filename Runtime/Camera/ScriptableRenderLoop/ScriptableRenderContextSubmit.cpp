// Submit: every preparation job starts before the first command runs, then the commands replay in
// recording order on the calling thread.
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include <cstring>
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/ScriptableRenderLoop/DrawRenderers.h"
#include "Runtime/Camera/ScriptableRenderLoop/ShadowDrawGroups.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
// Camera set-up of a pipeline: matrices, viewport and the built-in camera values.
const uint32_t kPipelineCameraSetupFlags = 4;

// Command payloads are raw bytes, so the value is copied out with memcpy instead of being read
// through a cast pointer that might be misaligned.
int32_t ReadInt(const void* payload)
{
    int32_t value;
    std::memcpy(&value, payload, sizeof(value));
    return value;
}

// A shadow command's group job and its position in the group.
struct ShadowCommandEntry
{
    // Counts from 0 within the group; Submit turns it into the split mask bit 1u << position.
    int32_t position;
    // Null when the group's preparation failed; the group's commands are then skipped during the
    // replay.
    ShadowDrawJob* job;
};
}

// Handles the kinds that Submit does not draw itself. The command must be an element of
// m_Commands, not a copy, because the begin-pass case works out its index from its address.
void ScriptableRenderContext::ReplayCommand(const RenderLoopCommand& command, dynamic_array<RenderingCommandBuffer*>& executed)
{
    switch (command.kind)
    {
        case kRenderLoopExecuteCommandBuffer:
        {
            RenderingCommandBuffer* buffer;
            std::memcpy(&buffer, command.payload, sizeof(buffer));
            RenderNodeQueue queue(kMemTempJobAlloc);
            buffer->Execute(GetDefaultPassContext(), queue, kExecuteDontRestoreState, &m_TempRTs);
            // Listed once per execution, so a buffer recorded twice is also released twice after
            // the replay.
            executed.push_back(buffer);
            break;
        }
        case kRenderLoopSetupCameraProperties:
            // The payload holds an id, not a pointer, so a camera that does not resolve at submit
            // time skips the command.
            if (Camera* camera = DerefCameraPPtr(ReadInt(command.payload)))
                SetupCameraRenderDefault(*camera, GetDefaultPassContext(), kPipelineCameraSetupFlags);
            break;
        case kRenderLoopDrawSkybox:
            if (Camera* camera = DerefCameraPPtr(ReadInt(command.payload)))
                RenderSkyboxWithEvents(*camera);
            break;
        case kRenderLoopBeginRenderPass:
            ExecuteBeginRenderPass(size_t(&command - m_Commands.data()));
            break;
        case kRenderLoopBeginSubPass:
            if (m_InsideRenderPass)
            {
                // The first subpass command after the flag is set only clears it, and later ones
                // advance the device. Three subpass commands in a pass thus make two NextSubPass
                // calls.
                if (m_FirstSubPassPending)
                    m_FirstSubPassPending = false;
                else
                    GetGfxDevice().NextSubPass();
            }
            break;
        case kRenderLoopEndRenderPass:
            // An end without an open pass is ignored. The pass surfaces are released only after
            // the device has ended the pass.
            if (m_InsideRenderPass)
            {
                GetGfxDevice().EndRenderPass();
                m_InsideRenderPass = false;
                ReleasePassSurfaces();
            }
            break;
        default:
            LogMessageOnce(FormatString("Unknown RenderLoop command: %d", command.kind).c_str(), kLogError, 0);
            break;
    }
}

void ScriptableRenderContext::Submit()
{
    GetGfxDevice().SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);
    {
        JobBatch batch(0, -1);
        dynamic_array<ShadowDrawGroup> groups(kMemTempAlloc);
        FormShadowDrawGroups(m_ShadowDraws.data(), int32_t(m_ShadowDraws.size()), groups);
        dynamic_array<ShadowDrawJob*> shadowJobs(kMemTempAlloc);
        dynamic_array<ShadowCommandEntry> shadowEntries(kMemTempAlloc);
        // The slots can start uninitialized because the groups cover every record exactly once.
        // Lights 2, 2, 5 form the groups {0, 2} and {2, 1}, which fill positions 0, 1, 0.
        shadowEntries.resize_uninitialized(m_ShadowDraws.size());
        for (const ShadowDrawGroup& group : groups)
        {
            ShadowDrawJob* job = PrepareDrawShadowsJob(m_ShadowDraws[size_t(group.first)], group.count, batch);
            shadowJobs.push_back(job);
            for (int32_t k = 0; k < group.count; ++k)
                shadowEntries[size_t(group.first + k)] = ShadowCommandEntry{k, job};
        }
        batch.KickJobs();
        // The caster nodes must be complete before the collection scheduled below reads them.
        for (ShadowDrawJob* job : shadowJobs)
        {
            if (job != nullptr)
                FinishShadowCasterNodes(*job);
        }
        dynamic_array<DrawRenderersJob*> rendererJobs(kMemTempAlloc);
        rendererJobs.resize_uninitialized(m_RendererDraws.size());
        for (size_t i = 0; i < m_RendererDraws.size(); ++i)
            rendererJobs[i] = PrepareDrawRenderers(m_RendererDraws[i], batch);
        for (ShadowDrawJob* job : shadowJobs)
        {
            if (job != nullptr)
                ScheduleShadowCasterCollection(*job, batch);
        }
        // The collection jobs must be kicked before the replay, since RenderShadowCasters waits on
        // their fences.
        batch.KickJobs();

        dynamic_array<RenderingCommandBuffer*> executed(kMemTempAlloc);
        for (const RenderLoopCommand& command : m_Commands)
        {
            if (command.kind == kRenderLoopDrawRenderers)
            {
                DrawPreparedRenderers(rendererJobs[size_t(command.index)]);
                rendererJobs[size_t(command.index)] = nullptr;
            }
            else if (command.kind == kRenderLoopDrawShadows)
            {
                const ShadowCommandEntry& entry = shadowEntries[size_t(command.index)];
                // A group holds at most 32 commands, so the shift stays within 32 bits. The third
                // command of a group has position 2 and draws with mask 4.
                if (entry.job != nullptr)
                    RenderShadowCasters(*entry.job, 1u << entry.position);
            }
            else
                ReplayCommand(command, executed);
        }
        // Release waits for the whole replay, so a buffer that appears in several commands keeps
        // its references until the last of them has run.
        for (RenderingCommandBuffer* buffer : executed)
        {
            buffer->ReleaseAfterExecution();
            buffer->Release();
        }
        for (ShadowDrawJob* job : shadowJobs)
        {
            if (job != nullptr)
                ReleaseShadowDrawJob(*job);
        }
        for (DrawRenderersRecord& record : m_RendererDraws)
            FreeDrawRenderersStateList(record);
    }
    // Runs after the scope above has destroyed the batch and the temporary arrays built from the
    // recorded commands.
    ResetCommands();
}
