/*
 * Replays one recorded command stream for a given buffer, pass context and render queue. A caller
 * builds the execution object and calls Run; preparation, the command loop and the restoring step
 * are private to it. Handlers take their payload by const reference, which leaves the recorded
 * bytes as they were, so a buffer can be replayed. They return nothing, so what one command leaves
 * for a later one travels through the members, the device or the context. Objects are named in the
 * stream by index or id and have to be looked up during the execution.
 */
#pragma once
// The working state of one command-buffer execution and its command handlers, shared by the
// files that implement them: set-up and the command loop, the draws, and the state commands.
#include <cstddef>
#include <cstdint>
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Camera/CameraRender/GrabPass.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

class GfxDevice;
class Material;
class SubShader;
class ShaderSubProgram;

namespace commandbufferexec
{
// The default id 0 is the value ObjectOf treats as no object, so a message without a related
// object needs no second argument.
inline void LogErrorOnce(const char* message, int32_t instanceID = 0)
{
    LogMessageOnce(message, kLogError, instanceID);
}

// The object of the instance id when it is of type T; null for 0 or anything else.
template<class T>
T* ObjectOf(int32_t instanceID)
{
    // Id 0 stands for no object and is answered before the look-up; a non-zero id can still find
    // nothing, which the test below covers.
    if (instanceID == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(instanceID);
    // The type test has to come before the cast, because static_cast checks nothing at run time. T
    // must be a complete type where this is used: the forward declarations of Material and
    // SubShader above are not enough.
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

SubShader* ActiveSubShaderOf(Shader* shader);
}

// The device state commands may change, saved before the loop.
struct CommandBufferSavedState
{
    float depthBias = 0.0f;
    float slopeDepthBias = 0.0f;
    // Unlike the scalars and arrays here, the matrices have no initialiser in this struct, so Save
    // has to run before they are read.
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
    int colorCount = 0;
    // The empty braces null the whole array, so a slot that Save leaves alone reads as null and
    // not as stray memory.
    RenderSurfaceHandle colors[kMaxColorRenderTargets] = {};
    RenderSurfaceHandle depth = nullptr;
    RenderTexture* owners[kMaxColorRenderTargets] = {};
    int32_t cubeFace = 0;
    int32_t contextLeading = 0;

    void Save(GfxDevice& device, const ShaderPassContext& context);
};

// The working state of one execution and the command handlers.
class CommandBufferExecution
{
public:
    CommandBufferExecution(RenderingCommandBuffer& buffer, ShaderPassContext& context, RenderNodeQueue& queue);

    void Run(uint32_t flags, TempRTList* externalTempRTs);

private:
    void PrepareNodes();
    // The grab textures of the grab passes the buffer's materials hold, taken while a camera
    // renders (outside one, grab passes grab nothing).
    void PrepareGrabTextures();
    int32_t MakeMeshNode(uint32_t nodeIndex, const NodeSource& source, Material* material);
    void RunCommands();
    size_t RunCommand(int32_t code, const uint8_t* stream, size_t offset);
    void Restore();

    template<class Draw>
    void ForEachPass(int32_t code, int32_t materialIndex, int32_t pass, int extraKeyword, Draw&& draw);
    void DrawRendererCommand(const rendercommand::DrawRenderer& command);
    void DrawMeshCommand(const rendercommand::DrawMesh& command);
    void DrawProceduralCommand(const rendercommand::DrawProcedural& command);
    void DrawProceduralIndirectCommand(const rendercommand::DrawProceduralIndirect& command);
    void DrawMeshInstancedCommand(const rendercommand::DrawMeshInstanced& command);
    void DrawMeshInstancedIndirectCommand(const rendercommand::DrawMeshInstancedIndirect& command);
    void SetRenderTargetCommand(const rendercommand::SetRenderTarget& command);
    void SetRenderTargetMultiCommand(const rendercommand::SetRenderTargetMulti& command);
    void CopyTextureCommand(const rendercommand::CopyTexture& command);
    void BlitCommand(const rendercommand::Blit& command);
    void SetGlobalVectorCommand(const rendercommand::SetGlobalVector& command);
    void SetGlobalMatrixCommand(const rendercommand::SetGlobalMatrix& command);
    void SetGlobalArrayCommand(int32_t code, const rendercommand::SetGlobalArray& command);
    void SetViewProjectionCommand(const rendercommand::SetViewProjectionMatrices& command);
    void ShadowSamplingCommand(const rendercommand::SetShadowSamplingMode& command);
    void CustomBlitCommand(const rendercommand::IssuePluginCustomBlit& command);
    void SetComputeValueCommand(const rendercommand::SetComputeValueParam& command);
    void SetComputeTextureCommand(const rendercommand::SetComputeTextureParam& command);
    void SetComputeBufferCommand(const rendercommand::SetComputeBufferParam& command);
    void DispatchComputeCommand(const rendercommand::DispatchCompute& command);
    void CopyCounterValueCommand(const rendercommand::CopyCounterValue& command);
    void SetRandomWriteTextureCommand(const rendercommand::SetRandomWriteTargetTexture& command);
    void SetRandomWriteBufferCommand(const rendercommand::SetRandomWriteTargetBuffer& command);
    void SetViewportCommand(const rendercommand::SetViewport& command);
    void SetGlobalFloatCommand(const rendercommand::SetGlobalFloat& command);
    void SetGlobalTextureCommand(const rendercommand::SetGlobalTexture& command);
    void SetGlobalBufferCommand(const rendercommand::SetGlobalBuffer& command);
    // The offset comes in by reference because the values after the header vary in length: three
    // vectors take 8 + 48 = 56 bytes, three floats 8 + 12 = 20.
    static const rendercommand::SetGlobalArray& TakeGlobalArray(int32_t code, const uint8_t* stream, size_t& offset);
    void SetShaderKeywordCommand(const rendercommand::SetShaderKeyword& command);
    void PluginEventCommand(const rendercommand::IssuePluginEvent& command);
    void PluginEventAndDataCommand(const rendercommand::IssuePluginEventAndData& command);
    void PluginTextureUpdateCommand(const rendercommand::IssuePluginCustomTextureUpdate& command);
    bool ResolveComputeBuffer(uint64_t handle, const char* command, ComputeBufferID& id, GfxBuffer*& buffer);
    // Recording checked the address once, but the stream may run much later, and a plug-in can be
    // unloaded in between.
    bool IsPluginCallbackStillLoaded(void* callback);
    // The index is the one a draw recorded, which is -1 when the draw was given no property block.
    const ShaderPropertySheet* PropertySheet(int32_t index) const;
    RenderTexture* TextureObject(int32_t index) const;
    // A blit reads any texture object, not only render textures.
    Texture* SourceTextureObject(int32_t index) const;
    // The recorder keeps texture ids and render-target ids in separate lists, so the same index
    // means different objects in each. A blit's source index belongs to the textures and its
    // destination index to the targets.
    RenderTexture* TargetObject(int32_t index) const;

    // The first three are references to the constructor's arguments, so those must outlive the
    // execution object.
    RenderingCommandBuffer& m_Buffer;
    ShaderPassContext& m_Context;
    RenderNodeQueue& m_Queue;
    GfxDevice& m_Device;
    PageBlock m_PageBlock;
    CommandBufferSavedState m_Saved;
    GrabPassSheetMap m_Grabs;
    bool m_HasGrabs = false;
    bool m_TargetsChanged = false;
    RenderTexture* m_ShadowTexture = nullptr;
    int32_t m_ShadowFilter = 0;
};
