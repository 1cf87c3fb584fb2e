// The state commands of an execution: render targets, copies and blits, global values and the
// device's built-in tables, view and projection, shadow sampling, compute buffers by handle and
// plug-in events.
#include <cstdio>
#include <cstring>
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/Camera/ComputeScripting/ComputeScriptingWiring.h"
#include "Runtime/Settings/NativePluginRegistry.h"
#include "Runtime/Camera/CommandBuffers/Internal/CommandBufferExecution.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

using commandbufferexec::LogErrorOnce;
using commandbufferexec::ObjectOf;

namespace
{
// The only colour format whose sampling mode ShadowSamplingCommand will change.
const int32_t kShadowMapColorFormat = 3;
}

// Turns a recorded handle into the live buffer's id and object. On false the error has been logged
// and the caller must skip its command; on true the buffer may still be null, so a caller that
// needs the object tests it.
bool CommandBufferExecution::ResolveComputeBuffer(uint64_t handle, const char* command, ComputeBufferID& id, GfxBuffer*& buffer)
{
    // Cleared first because a handle wider than 32 bits skips the lookup, and the caller would
    // otherwise be left with whatever it passed in.
    id = 0;
    buffer = nullptr;
    // Handles are 32-bit; anything wider was never handed out.
    if (handle <= 0xFFFFFFFFu && ResolveComputeBufferForCommands(uint32_t(handle), id, buffer))
        return true;
    char message[256];
    snprintf(message, sizeof(message), "CommandBuffer '%s': %s names a compute buffer that no longer exists; the command is skipped",
             m_Buffer.GetName(), command);
    LogErrorOnce(message);
    return false;
}

// The address was recorded earlier, and its plug-in may have been unloaded since; calling it then
// would jump into unmapped memory. The answer holds only for the moment of the call.
bool CommandBufferExecution::IsPluginCallbackStillLoaded(void* callback)
{
    if (IsAddressInNativePlugin(callback))
        return true;
    char message[256];
    snprintf(message, sizeof(message), "CommandBuffer '%s': plug-in callback %p is not inside a loaded native plug-in; the command is skipped",
             m_Buffer.GetName(), callback);
    LogErrorOnce(message);
    return false;
}

void CommandBufferExecution::SetRenderTargetCommand(const rendercommand::SetRenderTarget& command)
{
    RenderTexture* texture = TargetObject(command.target);
    // ResolveTarget takes the recorded object, if any, and may replace it according to the type
    // and name. On false the current target stays as it was.
    if (!m_Buffer.ResolveTarget(command.type, command.nameID, "SetRenderTarget", texture))
        return;
    RenderTexture::SetActive(texture, command.mipLevel, command.cubeFace, command.depthSlice, 0);
    // Tells the rest of the execution that the active target is no longer the one it started with.
    // It is set only once the change has been made.
    m_TargetsChanged = true;
}

void CommandBufferExecution::SetRenderTargetMultiCommand(const rendercommand::SetRenderTargetMulti& command)
{
    RenderSurfaceHandle colors[kMaxColorRenderTargets] = {};
    RenderTexture* owners[kMaxColorRenderTargets] = {};
    // Kept between 1 and the size of the local arrays: a count of 0 becomes 1, and anything above
    // kMaxColorRenderTargets is cut to it.
    const int32_t count = command.colorCount < 1 ? 1 : (command.colorCount > kMaxColorRenderTargets ? kMaxColorRenderTargets : command.colorCount);
    bool resolved = true;
    for (int32_t i = 0; i < count; ++i)
    {
        RenderTexture* texture = TargetObject(command.colorTargets[i]);
        // `&=` does not short-circuit, so a failure does not stop the loop and every bad target
        // gets its own report.
        resolved &= m_Buffer.ResolveTarget(command.colorTypes[i], command.colorNameIDs[i], "SetRenderTarget color buffer", texture);
        // A render texture may not have its surfaces yet, so they are created before the surface
        // handle is read below.
        if (texture != nullptr)
            texture->Create();
        owners[i] = texture;
        // A null texture stands for the back buffer, whose surface has to come from the device.
        colors[i] = texture != nullptr ? texture->GetColorSurface() : m_Device.GetBackBufferColorSurface();
    }
    RenderTexture* depthTexture = TargetObject(command.depthTarget);
    resolved &= m_Buffer.ResolveTarget(command.depthType, command.depthNameID, "SetRenderTarget depth buffer", depthTexture);
    if (depthTexture != nullptr)
        depthTexture->Create();
    RenderSurfaceHandle depth = depthTexture != nullptr ? depthTexture->GetDepthSurface() : m_Device.GetBackBufferDepthSurface();
    // Checked after all targets have been looked at: the set is bound whole or not at all, never
    // with some of its surfaces missing.
    if (!resolved)
        return;
    RenderTexture::SetActiveSurfaces(count, colors, depth, owners, command.mipLevel, command.cubeFace, command.depthSlice, 0);
    m_TargetsChanged = true;
}

// Finds both textures, first in the buffer's table of recorded objects and then by type and name,
// and copies as much as the mode asks for. The active target does not change, so m_TargetsChanged
// is left alone.
void CommandBufferExecution::CopyTextureCommand(const rendercommand::CopyTexture& command)
{
    RenderTexture* source = TextureObject(command.source);
    Texture* sourceTexture = source;
    // TextureObject yields render textures only. A plain texture is therefore looked up in the
    // table directly, where a negative index means that none was recorded.
    if (sourceTexture == nullptr && command.source >= 0 && size_t(command.source) < m_Buffer.m_Textures.objects.size())
    {
        Object* object = m_Buffer.m_Textures.objects[size_t(command.source)];
        sourceTexture = object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
    }
    bool resolved = true;
    // The type and name are used only when no object was found, so a recorded texture takes
    // precedence over them.
    if (sourceTexture == nullptr)
    {
        resolved &= m_Buffer.ResolveTarget(command.sourceType, command.sourceNameID, "Copy source", source);
        sourceTexture = source;
    }
    Texture* destinationTexture = nullptr;
    if (command.destination >= 0 && size_t(command.destination) < m_Buffer.m_Textures.objects.size())
    {
        Object* object = m_Buffer.m_Textures.objects[size_t(command.destination)];
        destinationTexture = object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
    }
    if (destinationTexture == nullptr)
    {
        RenderTexture* destination = nullptr;
        // Only render textures can be found by type or name, so this fallback never yields a plain
        // texture as destination.
        resolved &= m_Buffer.ResolveTarget(command.destinationType, command.destinationNameID, "Copy destination", destination);
        destinationTexture = destination;
    }
    // A null texture means the back buffer in SetRenderTargetMultiCommand, but it has no texture
    // id to copy with, so here it ends the command.
    if (!resolved || sourceTexture == nullptr || destinationTexture == nullptr)
        return;
    const TextureID from = sourceTexture->GetTextureID();
    const TextureID to = destinationTexture->GetTextureID();
    switch (command.mode)
    {
    // The modes widen in detail: 1 copies the whole texture, 2 one element at mip 0, 3 one element
    // at a chosen mip, and 4 a rectangle of one. An unknown mode copies nothing.
    case 1: m_Device.CopyTexture(from, to); break;
    case 2: m_Device.CopyTextureElement(from, command.sourceElement, 0, to, command.destinationElement, 0); break;
    case 3: m_Device.CopyTextureElement(from, command.sourceElement, command.sourceMip, to, command.destinationElement, command.destinationMip); break;
    case 4:
    {
        // Value-initialised, so any field not set below is zero.
        TextureCopyRegion region = TextureCopyRegion();
        region.source = from;
        region.sourceElement = command.sourceElement;
        region.sourceMip = command.sourceMip;
        region.sourceX = command.sourceX;
        region.sourceY = command.sourceY;
        region.width = command.width;
        region.height = command.height;
        region.destination = to;
        region.destinationElement = command.destinationElement;
        region.destinationMip = command.destinationMip;
        region.destinationX = command.destinationX;
        region.destinationY = command.destinationY;
        m_Device.CopyTextureRegion(region);
        break;
    }
    default: break;
    }
}

// Draws the source into the destination, with the command's material if it has one and with the
// built-in copy otherwise. The source is settled before the destination, because it may be the
// target that is active now.
void CommandBufferExecution::BlitCommand(const rendercommand::Blit& command)
{
    static const FastPropertyName s_MainTex = FastPropertyName::FromName("_MainTex");
    Texture* sourceTexture = SourceTextureObject(command.source);
    // `source` is set only for render textures. A plain texture leaves it null, which also rules
    // out the all-slices case below.
    RenderTexture* source = sourceTexture != nullptr && sourceTexture->Is<RenderTexture>() ? static_cast<RenderTexture*>(sourceTexture) : nullptr;
    // Type 1 without a texture means whatever target is active when the command runs, so it cannot
    // be resolved by name and is read from the device state below.
    const bool sourceIsCurrentTarget = sourceTexture == nullptr && command.sourceType == 1;
    if (sourceTexture == nullptr && !sourceIsCurrentTarget)
    {
        m_Buffer.ResolveTarget(command.sourceType, command.sourceNameID, "Blit source", source);
        sourceTexture = source;
    }
    SharedMaterialData* data = command.materialIndex >= 0 ? m_Buffer.m_ResolvedMaterialData[size_t(command.materialIndex)] : nullptr;
    Shader* shader = command.materialIndex >= 0 ? m_Buffer.m_ResolvedShaders[size_t(command.materialIndex)] : nullptr;
    // Read before the blit, which makes the destination active; afterwards this would return the
    // destination itself.
    if (sourceIsCurrentTarget)
        sourceTexture = source = RenderTexture::GetActive(0);
    int32_t blitFlags = 1;
    // The flags change from 1 to 3 only when the material has its own _MainTex and the source is a
    // known texture other than the current target.
    if (!sourceIsCurrentTarget && sourceTexture != nullptr && data != nullptr && data->m_Properties.HasProperty(s_MainTex))
        blitFlags = 3;
    RenderTexture* destination = TargetObject(command.destination);
    if (!m_Buffer.ResolveTarget(command.destinationType, command.destinationNameID, "Blit destination", destination))
        return;
    int32_t slice = 0;
    // Blitting to the current target keeps the slice that is bound now, rather than falling back
    // to slice 0.
    if (command.destinationType == 1)
        slice = m_Device.GetActiveDepthSlice();
    else if (source != nullptr && destination != nullptr && source->GetDimension() == 5 && destination->GetDimension() == 5 &&
             source->GetVRUsage() == 2 && destination->GetVRUsage() == 2)
        slice = -1;
    if (data != nullptr)
    {
        static const float kUnitScale[2] = {1.0f, 1.0f};
        static const float kZeroOffset[2] = {0.0f, 0.0f};
        // The command's scale and offset are not used on this path: a material gets unit scale and
        // zero offset, and only the plain copy below applies the recorded values.
        BlitTextureWithMaterialData(m_Context, sourceTexture, destination, slice, *data, "(Unknown material)", shader, command.pass, uint32_t(blitFlags), -1,
                                    kUnitScale, kZeroOffset);
    }
    else
        BlitTexture(m_Context, sourceTexture, destination, slice, command.scale, command.offset, false);
    // Both paths leave the destination as the active target.
    m_TargetsChanged = true;
}

// Writes either a slot of the device's built-in table or a named global property; the top two bits
// of the name id tell them apart.
void CommandBufferExecution::SetGlobalVectorCommand(const rendercommand::SetGlobalVector& command)
{
    const uint32_t id = uint32_t(command.name);
    // Top bits 01 mark a built-in vector, and the low 30 bits are its index: 0x40000003 is slot 3.
    // Any other id goes to the named properties.
    if (id >= 0x40000000u && id <= 0x7FFFFFFFu)
    {
        // The id comes from the stream: only indices inside the table are written.
        const uint32_t index = id & 0x3FFFFFFFu;
        if (index >= uint32_t(kBuiltinVectorParamCount))
        {
            LogErrorOnce("CommandBuffer: SetGlobalVector names a built-in vector outside the table; nothing is changed");
            return;
        }
        BuiltinShaderParamValues& builtins = m_Device.GetBuiltinParamValues();
        memcpy(builtins.vectors[index], command.value, sizeof(command.value));
        // Marks the table as modified; a direct write to it goes unnoticed by the device without
        // this.
        builtins.changed = 1;
        return;
    }
    // Without a property sheet in the context there is nowhere to store a global, and the command
    // has no effect.
    if (m_Context.properties != nullptr)
    {
        const Vector4f value(command.value[0], command.value[1], command.value[2], command.value[3]);
        m_Context.properties->SetVector(FastPropertyName(command.name), &value, 0);
    }
}

// The matrix counterpart of SetGlobalVectorCommand, with its own id range and table size.
void CommandBufferExecution::SetGlobalMatrixCommand(const rendercommand::SetGlobalMatrix& command)
{
    const uint32_t id = uint32_t(command.name);
    // Top bits 10 mark a built-in matrix: 0x80000002 is slot 2. Vector ids stop at 0x7FFFFFFF, so
    // the two ranges cannot overlap.
    if (id >= 0x80000000u && id <= 0xBFFFFFFFu)
    {
        const uint32_t index = id & 0x3FFFFFFFu;
        if (index >= uint32_t(kBuiltinMatrixParamCount))
        {
            LogErrorOnce("CommandBuffer: SetGlobalMatrix names a built-in matrix outside the table; nothing is changed");
            return;
        }
        BuiltinShaderParamValues& builtins = m_Device.GetBuiltinParamValues();
        builtins.matrices[index] = command.value;
        builtins.changed = 1;
        return;
    }
    if (m_Context.properties != nullptr)
        m_Context.properties->SetMatrix(FastPropertyName(command.name), &command.value, 0);
}

// One handler for three command codes that share a record; the code alone says what the values
// are.
void CommandBufferExecution::SetGlobalArrayCommand(int32_t code, const rendercommand::SetGlobalArray& command)
{
    if (m_Context.properties == nullptr)
        return;
    // Anything that is neither the float nor the vector code is treated as a matrix array, so a
    // new array command needs its own case here.
    const ShaderPropertyKind kind = code == kRenderCommandSetGlobalFloatArray    ? kShaderPropFloat
                                    : code == kRenderCommandSetGlobalVectorArray ? kShaderPropVector
                                                                                 : kShaderPropMatrix;
    // The values follow the record directly in the command stream, so they start at `&command +
    // 1`. `count` is in elements of the chosen kind and must match what was recorded there.
    m_Context.properties->SetArrayProperty(FastPropertyName(command.name), kind, &command + 1, command.count);
}

void CommandBufferExecution::SetViewProjectionCommand(const rendercommand::SetViewProjectionMatrices& command)
{
    // The projection goes first. When a view follows, setting it finishes the change; when none
    // does, the combined matrix has to be refreshed explicitly or it would still hold the old
    // projection.
    if (command.hasProjection != 0)
    {
        m_Device.SetProjectionMatrix(command.projection);
        if (command.hasView != 0)
            m_Device.SetViewMatrix(command.view);
        else
            m_Device.UpdateViewProjectionMatrix();
    }
    else if (command.hasView != 0)
        m_Device.SetViewMatrix(command.view);
    // The planes are derived from the matrices, so this must come after them.
    UpdateFrustumPlanes(m_Device);
}

void CommandBufferExecution::ShadowSamplingCommand(const rendercommand::SetShadowSamplingMode& command)
{
    RenderTexture* texture = TextureObject(command.texture);
    // A lookup can succeed with no texture, meaning the back buffer, which has no sampling mode to
    // set.
    if (!m_Buffer.ResolveTarget(command.type, command.nameID, "Shadowmap", texture) || texture == nullptr)
        return;
    if (texture->GetColorFormat() != kShadowMapColorFormat)
        return;
    texture->SetShadowSamplingMode(command.mode);
    // The texture and its filter are remembered so that the filter can be put back later. The
    // filter has to be read before the line below overwrites it.
    m_ShadowTexture = texture;
    m_ShadowFilter = texture->GetFilterMode();
    // Mode 1 also forces filter mode 0; the other modes keep the texture's own filter.
    if (command.mode == 1)
        texture->SetFilterMode(0);
}

// Hands a source texture and a destination surface to a plug-in callback, in a record whose layout
// the plug-in shares.
void CommandBufferExecution::CustomBlitCommand(const rendercommand::IssuePluginCustomBlit& command)
{
    RenderTexture* source = ObjectOf<RenderTexture>(command.source.instanceID);
    // The type and name are tried only when no object was recorded. A recorded texture that has
    // since been destroyed stays null and is not replaced by another target.
    if (source == nullptr && command.source.instanceID == 0)
        m_Buffer.ResolveTarget(command.source.type, command.source.nameID, "Plugin Custom Blit Source", source);
    RenderTexture* destination = ObjectOf<RenderTexture>(command.destination.instanceID);
    if (destination == nullptr && command.destination.instanceID == 0)
        m_Buffer.ResolveTarget(command.destination.type, command.destination.nameID, "Plugin Custom Blit Destination", destination);
    // Plug-ins read this layout directly, so fields must not be moved or resized. With 8-byte
    // pointers it is 4 + 4 for the id and padding, 8 for the pointer and 4 × 4 for the rest, 32
    // bytes in all.
    struct CustomBlitParams
    {
        uint32_t sourceTexture;
        uint32_t padding0;
        RenderSurfaceBase* destination;
        uint32_t command;
        uint32_t commandParam;
        uint32_t commandFlags;
        uint32_t padding1;
    };
    static_assert(sizeof(CustomBlitParams) == 32, "plug-in record");
    // The record outlives this call: a threaded device hands it to the plug-in later, so it lives
    // in the execution's pages, which last as long as the caller's node queue.
    CustomBlitParams* params = static_cast<CustomBlitParams*>(AllocateFromPageBlock(m_PageBlock, sizeof(CustomBlitParams)));
    // If the pages cannot supply the memory, the event is dropped instead of being sent without
    // its data.
    if (params == nullptr)
        return;
    *params = CustomBlitParams();
    // A missing source is passed as 0 and a missing destination as null; the callback is still
    // issued and has to cope with both.
    params->sourceTexture = source != nullptr ? uint32_t(source->GetTextureID()) : 0;
    params->destination = destination != nullptr ? destination->GetColorSurface() : nullptr;
    params->command = command.command;
    params->commandParam = command.commandParam;
    params->commandFlags = command.commandFlags;
    m_Device.InsertCustomEventCallbackAndData(reinterpret_cast<RenderPluginEventAndDataFunc>(command.callback), int(command.command), params);
}
