// Render targets named by built-in type or by temporary name during an execution, the temporary
// render textures a buffer acquires, and the release after an execution.
#include <cstdio>
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Text for log messages: a name without text becomes a placeholder, so a %s argument is never
// null.
const char* PropertyText(int32_t nameID)
{
    const char* text = FastPropertyName(nameID).GetName();
    return text != nullptr ? text : "<unknown>";
}

void WarnOnce(const char* message)
{
    LogMessageOnce(message, kLogScriptingWarning, 0);
}
}

// Caches the camera's built-in textures for one execution. Slots 0 and 1 stay null, and without a
// current camera so do the rest; type 1 is looked up at the moment of use instead.
void RenderingCommandBuffer::FillBuiltinTargets()
{
    Camera* camera = RenderManagerGetCurrentCamera();
    for (int j = 0; j < kBuiltinRenderTargetCount; ++j)
        m_BuiltinTargets[j] = camera != nullptr && j >= 2 ? camera->GetBuiltinRenderTexture(j) : nullptr;
}

// Returns whether the name could be resolved, not whether there is a texture: the result can be
// true with a null texture. The texture argument is both input and output, because one path leaves
// the caller's value in place.
bool RenderingCommandBuffer::ResolveTarget(int32_t type, int32_t nameID, const char* label, RenderTexture*& texture)
{
    // Read when the command runs, so it reflects target changes made by earlier commands of the
    // same buffer.
    if (type == 1)
    {
        texture = RenderTexture::GetActive(0);
        return true;
    }
    if (type >= 2 && type < kBuiltinRenderTargetCount)
    {
        texture = m_BuiltinTargets[type];
        // Type 2 may be null without a warning; a null for the higher types is an error to the
        // caller.
        if (texture != nullptr || type == 2)
            return true;
        char message[512];
        snprintf(message, sizeof(message), "CommandBuffer: built-in render texture type %i not found while executing %s (%s)", type, m_Name.c_str(), label);
        WarnOnce(message);
        return false;
    }
    // Neither a built-in type nor a temporary was named, so the texture the caller passed in
    // stands.
    if (nameID == -1)
        return true;
    const TempRTEntry* entry = FindTempRTPair(nameID);
    if (entry != nullptr && entry->texture != nullptr)
    {
        texture = entry->texture;
        return true;
    }
    // Cleared so that a caller that ignores the return value does not go on with the texture it
    // passed in.
    texture = nullptr;
    char message[512];
    snprintf(message, sizeof(message), "CommandBuffer: temporary render texture %s not found while executing %s (%s)", PropertyText(nameID),
             m_Name.c_str(), label);
    WarnOnce(message);
    return false;
}

// An instance id takes precedence over type and name; if its object is gone or is not a render
// texture, the result is null without a warning.
RenderTexture* RenderingCommandBuffer::ResolveIdentifier(const RenderTargetIdentifier& identifier, const char* label)
{
    if (identifier.instanceID != 0)
    {
        Object* object = DereferenceInstanceID(identifier.instanceID);
        return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
    }
    RenderTexture* texture = nullptr;
    // The return value can be ignored, since the texture is null after a failure.
    ResolveTarget(identifier.type, identifier.nameID, label, texture);
    return texture;
}

// Gives the first match, so the oldest entry left in front wins if a name was acquired twice.
// Returns -1 when the name is absent or no execution has set the active list.
int32_t RenderingCommandBuffer::FindTempRTIndex(int32_t nameID) const
{
    if (m_ActiveTempRTs == nullptr)
    {
        ErrorStringFormat("CommandBuffer %s FindTempRTIndex %s called while command buffer is not setup for execution (m_ActiveTempRTs is NULL)",
                          m_Name.c_str(), PropertyText(nameID));
        return -1;
    }
    for (size_t i = 0; i < m_ActiveTempRTs->size(); ++i)
        if ((*m_ActiveTempRTs)[i].nameID == nameID)
            return int32_t(i);
    return -1;
}

// The pointer leads into the list itself and is invalid once a temporary is acquired or released.
const TempRTEntry* RenderingCommandBuffer::FindTempRTPair(int32_t nameID) const
{
    if (m_ActiveTempRTs == nullptr)
    {
        ErrorStringFormat("CommandBuffer %s FindTempRTPair %s called while command buffer is not setup for execution (m_ActiveTempRTs is NULL)",
                          m_Name.c_str(), PropertyText(nameID));
        return nullptr;
    }
    for (const TempRTEntry& entry : *m_ActiveTempRTs)
        if (entry.nameID == nameID)
            return &entry;
    return nullptr;
}

RenderTexture* RenderingCommandBuffer::FindTempRT(int32_t nameID) const
{
    const TempRTEntry* entry = FindTempRTPair(nameID);
    return entry != nullptr ? entry->texture : nullptr;
}

// Takes a texture from the pool, lists it under its name and publishes it as a global property of
// that name. The active list must be set, as Run does before any command.
void RenderingCommandBuffer::ExecuteGetTemporaryRT(const rendercommand::GetTemporaryRT& command, ShaderPassContext& context)
{
    const RecordedRenderTextureDesc& recorded = command.desc;
    RenderTextureDesc desc;
    desc.width = recorded.width;
    desc.height = recorded.height;
    desc.antiAliasing = recorded.antiAliasing;
    desc.volumeDepth = recorded.volumeDepth;
    desc.format = recorded.colorFormat;
    desc.depth = recorded.depthCode;
    desc.dimension = recorded.dimension;
    desc.shadowSamplingMode = recorded.shadowSamplingMode;
    desc.vrUsage = recorded.usageMode;
    desc.flags = recorded.creationFlags;
    desc.memorylessMode = recorded.memorylessMode;
    // Replaces the recorded usage with one taken from the current device: 2 if single-pass stereo
    // is on, 0 if it is off or there is no device.
    if (command.deriveUsage != 0)
    {
        GfxDevice* device = IsGfxDevice() ? &GetGfxDevice() : nullptr;
        desc.vrUsage = device != nullptr && device->GetSinglePassStereoMode() != 0 ? 2 : 0;
    }
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* texture = pool != nullptr ? pool->GetTempBufferFromDesc(desc) : nullptr;
    // Nothing is listed on failure, so a later command that uses the name gets the not-found
    // warning.
    if (texture == nullptr)
        return;
    texture->SetFilterMode(command.filterMode);
    // Capacity doubles from 1 to 2, 4, 8, so repeated acquisitions don't reallocate each time.
    if (m_ActiveTempRTs->size() == m_ActiveTempRTs->capacity())
        m_ActiveTempRTs->reserve(m_ActiveTempRTs->capacity() == 0 ? 1 : m_ActiveTempRTs->capacity() * 2);
    m_ActiveTempRTs->push_back(TempRTEntry{command.nameID, texture});
    if (context.properties != nullptr)
        context.properties->SetTextureByName(FastPropertyName(command.nameID), texture);
}

// Releasing a name that is not listed does nothing.
void RenderingCommandBuffer::ExecuteReleaseTemporaryRT(int32_t nameID)
{
    const int32_t index = FindTempRTIndex(nameID);
    if (index < 0)
        return;
    TempRTList& list = *m_ActiveTempRTs;
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseTempBuffer(list[size_t(index)].texture);
    // The last entry fills the gap, which avoids shifting but changes the order: releasing A from
    // A, B, C leaves C, B.
    list[size_t(index)] = list.back();
    list.pop_back();
}

// Ends what ResolveObjects and the commands began. Temporaries in an external list are left to its
// owner. A second call finds empty lists and releases nothing twice.
void RenderingCommandBuffer::ReleaseAfterExecution()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    for (const TempRTEntry& entry : m_OwnTempRTs)
        if (pool != nullptr && entry.texture != nullptr)
            pool->ReleaseTempBuffer(entry.texture);
    m_OwnTempRTs.clear_dealloc();
    // From here on, name lookups report that the buffer is not set up for execution.
    m_ActiveTempRTs = nullptr;
    // Gives back the references that ResolveObjects acquired; null entries stand for materials
    // that were missing.
    for (SharedMaterialData* data : m_ResolvedMaterialData)
        if (data != nullptr)
            data->Release();
    m_ResolvedMaterialData.clear_dealloc();
    m_NodeIndices.clear_dealloc();
    m_ResolvedShaders.clear_dealloc();
}
