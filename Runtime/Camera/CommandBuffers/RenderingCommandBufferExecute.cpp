// Replaying a command buffer on the calling thread's device: the object references are resolved
// once into flat arrays, renderer and mesh draws get render nodes in the caller's queue, the
// device state commands may change is saved, the commands run in order and the state is put
// back unless the caller asks to keep it.
#include <cstdio>
#include <cstring>
#include "Runtime/Camera/CommandBuffers/CommandBufferHooks.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/MeshRendering/MeshNodeBatching.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ImmediateMode.h"
#include "Runtime/GfxDevice/Interface/InstancedDrawing.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/MeshRenderingData.h"
#include "Runtime/Graphics/Camera/RenderingHelpers.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshGpuBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Runtime/Material.h"
#include "Runtime/Shaders/Runtime/ParsedShader.h"
#include "Runtime/Shaders/Runtime/Shader.h"
#include "Runtime/Shaders/Runtime/ShaderPassContext.h"
#include "Runtime/Shaders/Runtime/ShaderProgram.h"
#include "Runtime/Shaders/Runtime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
const int32_t kFirstPreviousCode = 40;
const int kInstancingKeyword = 25;
const int kProceduralInstancingKeyword = 26;
const int32_t kShadowMapColorFormat = 3;
const float kMatrixScaleTolerance = 1e-5f;

const char* const kInvalidPassMessages[6] = {
    "RenderingCommandBuffer: invalid pass index %i in DrawRenderer",
    "RenderingCommandBuffer: invalid pass index %i in DrawMesh",
    "RenderingCommandBuffer: invalid pass index %i in DrawProcedural",
    "RenderingCommandBuffer: invalid pass index %i in DrawProceduralIndirect",
    "RenderingCommandBuffer: invalid pass index %i in DrawMeshInstanced",
    "RenderingCommandBuffer: invalid pass index %i in DrawMeshInstancedIndirect",
};

size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// The payload at the offset, which moves past it. The sizes are constants of each command, so the
// reader's next offset never waits on a table load.
template<class Payload>
const Payload& Take(const uint8_t* stream, size_t& offset)
{
    constexpr size_t kAlignment = alignof(Payload) >= 8 ? 8 : 4;
    const size_t start = AlignUp(offset, kAlignment);
    offset = AlignUp(start + sizeof(Payload), kAlignment);
    return *reinterpret_cast<const Payload*>(stream + start);
}

// A payload followed by `extraBytes` of values; the offset moves past both.
template<class Payload>
const Payload& TakeWithValues(const uint8_t* stream, size_t& offset, size_t (*extraBytes)(const Payload&))
{
    const size_t start = AlignUp(offset, 4);
    const Payload& payload = *reinterpret_cast<const Payload*>(stream + start);
    offset = AlignUp(start + sizeof(Payload) + extraBytes(payload), 4);
    return payload;
}

size_t ComputeValueBytes(const rendercommand::SetComputeValueParam& command)
{
    return size_t(command.byteCount);
}

void LogErrorOnce(const char* message, int32_t instanceID = 0)
{
    LogMessageOnce(message, kLogError, instanceID);
}

SubShader* ActiveSubShaderOf(Shader* shader)
{
    ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (parsed == nullptr)
        return nullptr;
    const int32_t index = parsed->GetActiveSubShaderIndex();
    return index >= 0 && index < parsed->GetSubShaderCount() ? &parsed->GetSubShader(index) : nullptr;
}

template<class T>
T* ObjectOf(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(instanceID);
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

// The mesh node's data lives in the execution's pages; the node gives its references back.
void CleanupCommandMeshNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    if (MeshRenderingData* data = static_cast<MeshRenderingData*>(queue.GetNode(nodeIndex).customData))
        data->Release();
}

}

// The device state commands may change, saved before the loop.
struct CommandBufferSavedState
{
    float depthBias = 0.0f;
    float slopeDepthBias = 0.0f;
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
    int colorCount = 0;
    RenderSurfaceHandle colors[kMaxColorRenderTargets] = {};
    RenderSurfaceHandle depth = nullptr;
    RenderTexture* owners[kMaxColorRenderTargets] = {};
    int32_t cubeFace = 0;
    int32_t contextLeading = 0;

    void Save(GfxDevice& device, const ShaderPassContext& context)
    {
        device.GetDepthBias(depthBias, slopeDepthBias);
        world = device.GetWorldMatrix();
        view = device.GetViewMatrix();
        projection = device.GetProjectionMatrix();
        colorCount = device.GetActiveRenderTargetCount();
        if (colorCount > kMaxColorRenderTargets)
            colorCount = kMaxColorRenderTargets;
        for (int i = 0; i < colorCount; ++i)
        {
            colors[i] = device.GetActiveRenderColorSurface(i);
            owners[i] = RenderTexture::GetActive(i);
        }
        depth = device.GetActiveRenderDepthSurface();
        cubeFace = device.GetActiveCubeFace();
        contextLeading = context.leading;
    }
};

// The working state of one execution and the command handlers.
class CommandBufferExecution
{
public:
    CommandBufferExecution(RenderingCommandBuffer& buffer, ShaderPassContext& context, RenderNodeQueue& queue)
        : m_Buffer(buffer), m_Context(context), m_Queue(queue), m_Device(GetGfxDevice())
    {
        // Pages are taken on the first mesh node only: most buffers make none.
        m_PageBlock.pageAllocator = &queue.GetPageAllocator();
    }

    void Run(uint32_t flags, TempRTList* externalTempRTs);

private:
    void PrepareNodes();
    int32_t MakeMeshNode(uint32_t nodeIndex, const NodeSource& source, Material* material);
    void RunCommands();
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
    bool ResolveComputeBuffer(uint64_t handle, const char* command, ComputeBufferID& id, GfxBuffer*& buffer);
    bool IsPluginCallbackStillLoaded(void* callback);
    const ShaderPropertySheet* PropertySheet(int32_t index) const;
    RenderTexture* TextureObject(int32_t index) const;
    RenderTexture* TargetObject(int32_t index) const;

    RenderingCommandBuffer& m_Buffer;
    ShaderPassContext& m_Context;
    RenderNodeQueue& m_Queue;
    GfxDevice& m_Device;
    PageBlock m_PageBlock;
    CommandBufferSavedState m_Saved;
    bool m_TargetsChanged = false;
    RenderTexture* m_ShadowTexture = nullptr;
    int32_t m_ShadowFilter = 0;
};

void RenderingCommandBuffer::ResolveObjects()
{
    const size_t textureCount = m_Textures.ids.size();
    m_Textures.objects.resize_uninitialized(textureCount);
    for (size_t i = 0; i < textureCount; ++i)
        m_Textures.objects[i] = m_Textures.ids[i] != 0 ? DereferenceInstanceID(m_Textures.ids[i]) : nullptr;
    const size_t materialCount = m_Materials.ids.size();
    m_Materials.objects.resize_uninitialized(materialCount);
    m_ResolvedMaterialData.resize_uninitialized(materialCount);
    m_ResolvedShaders.resize_uninitialized(materialCount);
    for (size_t i = 0; i < materialCount; ++i)
    {
        Material* material = ObjectOf<Material>(m_Materials.ids[i]);
        m_Materials.objects[i] = material;
        m_ResolvedMaterialData[i] = material != nullptr ? material->AcquireSharedMaterialData() : nullptr;
        m_ResolvedShaders[i] = material != nullptr ? material->GetShader() : nullptr;
    }
    const size_t targetCount = m_RenderTargets.ids.size();
    m_RenderTargets.objects.resize_uninitialized(targetCount);
    for (size_t i = 0; i < targetCount; ++i)
        m_RenderTargets.objects[i] = m_RenderTargets.ids[i] != 0 ? DereferenceInstanceID(m_RenderTargets.ids[i]) : nullptr;
}

void RenderingCommandBuffer::Execute(ShaderPassContext& context, RenderNodeQueue& queue, uint32_t flags, TempRTList* externalTempRTs)
{
    if (m_Buffer.GetUsedSize() == 0)
        return;
    CommandBufferExecution execution(*this, context, queue);
    execution.Run(flags, externalTempRTs);
}

void ExecuteCommandBufferNow(RenderingCommandBuffer& buffer)
{
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->UpdateAll(GetRendererScene());
    RenderNodeQueue queue(kMemTempAlloc);
    buffer.Execute(GetDefaultPassContext(), queue, 0, nullptr);
    buffer.ReleaseAfterExecution();
}

void CommandBufferExecution::Run(uint32_t flags, TempRTList* externalTempRTs)
{
    m_Buffer.m_ActiveTempRTs = externalTempRTs != nullptr ? externalTempRTs : &m_Buffer.m_OwnTempRTs;
    m_Buffer.FillBuiltinTargets();
    m_Buffer.ResolveObjects();
    PrepareNodes();
    m_Saved.Save(m_Device, m_Context);
    m_Context.leading = 1;
    RunCommands();
    if ((flags & kExecuteDontRestoreState) == 0)
        Restore();
}

int32_t CommandBufferExecution::MakeMeshNode(uint32_t nodeIndex, const NodeSource& source, Material* material)
{
    Mesh* mesh = ObjectOf<Mesh>(source.mesh);
    if (mesh == nullptr)
        return -1;
    if ((source.flags & 1) != 0 && !material->GetEnableInstancingVariants())
    {
        char message[512];
        snprintf(message, sizeof(message), "CommandBuffer: material '%s' cannot be used with DrawMeshInstanced because it doesn't enable instancing.",
                 material->GetName());
        LogErrorOnce(message, material->GetInstanceID());
        return -1;
    }
    mesh->PreRenderHook();
    if (mesh->GetMeshFlags() & (kMeshVerticesDirty | kMeshIndicesDirty))
        mesh->UpdateGpuBuffers();
    MeshRenderingData* data = static_cast<MeshRenderingData*>(AllocateFromPageBlock(m_PageBlock, uint32_t(AlignUp(sizeof(MeshRenderingData), 8))));
    if (data == nullptr)
        return -1;
    *data = MeshRenderingData();
    data->sharedMeshData = mesh->AcquireSharedMeshData();
    data->gpuBuffers = mesh->AcquireGpuBuffers();
    RenderNode& node = m_Queue.GetNode(nodeIndex);
    node.meshIndex = mesh->GetMeshId();
    node.customData = data;
    node.cleanupCallback = CleanupCommandMeshNode;
    return int32_t(nodeIndex);
}

void CommandBufferExecution::PrepareNodes()
{
    const dynamic_array<NodeSource>& sources = m_Buffer.m_NodeSources;
    const uint32_t previous = m_Queue.GetNodeCount();
    dynamic_array<RenderNode>& nodes = m_Queue.GetNodeArray();
    nodes.resize_uninitialized(previous + sources.size());
    // Nodes start empty so that the queue's clean-up finds nothing to release in unused ones.
    if (!sources.empty())
        memset(static_cast<void*>(&nodes[previous]), 0, sizeof(RenderNode) * sources.size());
    m_Buffer.m_NodeIndices.resize_uninitialized(sources.size());
    for (size_t j = 0; j < sources.size(); ++j)
    {
        const NodeSource& source = sources[j];
        const uint32_t k = previous + uint32_t(j);
        Material* material = static_cast<Material*>(m_Buffer.m_Materials.objects[size_t(source.materialIndex)]);
        int32_t index = -1;
        Renderer* renderer = ObjectOf<Renderer>(source.renderer);
        if (renderer != nullptr && material != nullptr)
        {
            if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
                updates->UpdateRendererNow(*renderer, GetRendererScene());
            BaseRenderer& base = *renderer;
            base.InvokeTypeVisibleCallbacks();
            NodeFillRequest request = NodeFillRequest{&base, 0.0f, k, &m_PageBlock};
            index = FillRenderNodeForRenderer(m_Queue.GetNodes(), request);
        }
        else if (source.mesh != 0 && material != nullptr)
            index = MakeMeshNode(k, source, material);
        if (index < 0)
        {
            m_Queue.GetNode(k).cleanupCallback = nullptr;
            m_Queue.GetNode(k).customData = nullptr;
        }
        m_Buffer.m_NodeIndices[j] = index;
    }
}

const ShaderPropertySheet* CommandBufferExecution::PropertySheet(int32_t index) const
{
    const dynamic_array<ShaderPropertySheet*>& sheets = m_Buffer.m_PropertySheets;
    return index >= 0 && size_t(index) < sheets.size() ? sheets[size_t(index)] : nullptr;
}

RenderTexture* CommandBufferExecution::TextureObject(int32_t index) const
{
    Object* object = index >= 0 && size_t(index) < m_Buffer.m_Textures.objects.size() ? m_Buffer.m_Textures.objects[size_t(index)] : nullptr;
    return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
}

RenderTexture* CommandBufferExecution::TargetObject(int32_t index) const
{
    Object* object =
        index >= 0 && size_t(index) < m_Buffer.m_RenderTargets.objects.size() ? m_Buffer.m_RenderTargets.objects[size_t(index)] : nullptr;
    return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
}

template<class Draw>
void CommandBufferExecution::ForEachPass(int32_t code, int32_t materialIndex, int32_t pass, int extraKeyword, Draw&& draw)
{
    if (materialIndex < 0 || size_t(materialIndex) >= m_Buffer.m_ResolvedMaterialData.size())
        return;
    SharedMaterialData* data = m_Buffer.m_ResolvedMaterialData[size_t(materialIndex)];
    Shader* shader = m_Buffer.m_ResolvedShaders[size_t(materialIndex)];
    SubShader* subShader = ActiveSubShaderOf(shader);
    if (data == nullptr || subShader == nullptr)
        return;
    const int32_t passCount = subShader->GetPassCount();
    if (pass != -1 && (pass < 0 || pass >= passCount))
    {
        char message[256];
        snprintf(message, sizeof(message), kInvalidPassMessages[code], pass);
        LogErrorOnce(message);
        return;
    }
    const ShaderKeywordSet saved = m_Context.keywords;
    for (int w = 0; w < 4; ++w)
        m_Context.keywords.words[w] |= data->m_Keywords[w];
    if (extraKeyword >= 0)
        m_Context.keywords.Enable(extraKeyword);
    const int32_t first = pass == -1 ? 0 : pass;
    const int32_t last = pass == -1 ? passCount : pass + 1;
    for (int32_t p = first; p < last; ++p)
    {
        ShaderSubProgram* programs[kInstancingStageCount] = {};
        const int32_t channels = data->ApplyPass(m_Context, shader, subShader->GetPass(p), p, true, nullptr, programs, nullptr);
        if (channels == -1)
            continue;
        draw(uint32_t(channels), programs, *data);
    }
    m_Context.keywords = saved;
}

void CommandBufferExecution::DrawRendererCommand(const rendercommand::DrawRenderer& command)
{
    const int32_t nodeIndex = m_Buffer.m_NodeIndices[size_t(command.nodeSource)];
    if (nodeIndex < 0)
        return;
    const RenderNode& node = m_Queue.GetNode(uint32_t(nodeIndex));
    m_Device.SetWorldMatrixAndType(node.rendererData.worldMatrix, int(node.rendererData.transformType));
    ForEachPass(kRenderCommandDrawRenderer, command.materialIndex, command.pass, -1, [&](uint32_t channels, ShaderSubProgram**, SharedMaterialData&) {
        const RenderNode& drawn = m_Queue.GetNode(uint32_t(nodeIndex));
        if (drawn.drawCallback == nullptr)
            return;
        const int32_t firstSubMesh = int32_t(drawn.rendererData.staticBatchInfo.firstSubMesh);
        const int32_t subMeshCount = int32_t(drawn.rendererData.staticBatchInfo.subMeshCount);
        int32_t subMesh = firstSubMesh + command.subMesh;
        if (subMeshCount != 0 && subMesh > subMeshCount - 1)
            subMesh = subMeshCount - 1;
        RenderNodeDrawArgs args;
        args.channels = channels;
        args.subMesh = subMesh;
        drawn.drawCallback(m_Queue, uint32_t(nodeIndex), args);
    });
}

void CommandBufferExecution::DrawMeshCommand(const rendercommand::DrawMesh& command)
{
    const int32_t nodeIndex = m_Buffer.m_NodeIndices[size_t(command.nodeSource)];
    if (nodeIndex < 0)
        return;
    m_Device.SetWorldMatrixAndType(command.matrix, int(ClassifyMatrixScale(command.matrix, kMatrixScaleTolerance)));
    const ShaderPropertySheet* block = PropertySheet(command.propertySheet);
    ForEachPass(kRenderCommandDrawMesh, command.materialIndex, command.pass, -1, [&](uint32_t channels, ShaderSubProgram**, SharedMaterialData&) {
        if (block != nullptr)
            m_Device.SetShaderPropertiesCopied(block);
        InstancedMeshBuffers buffers;
        DrawBuffersRange range;
        if (PrepareMeshNodeBuffers(m_Queue.GetNode(uint32_t(nodeIndex)).customData, channels, command.subMesh, buffers, range))
        {
            range.instanceCount = 1;
            m_Device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration);
        }
    });
}

void CommandBufferExecution::DrawProceduralCommand(const rendercommand::DrawProcedural& command)
{
    if (m_Buffer.m_ResolvedMaterialData[size_t(command.materialIndex)] == nullptr)
        return;
    m_Device.SetWorldMatrixAndType(command.matrix, 1);
    const ShaderPropertySheet* block = PropertySheet(command.propertySheet);
    ForEachPass(kRenderCommandDrawProcedural, command.materialIndex, command.pass, -1, [&](uint32_t, ShaderSubProgram**, SharedMaterialData&) {
        if (block != nullptr)
            m_Device.SetShaderPropertiesCopied(block);
        m_Device.DrawProcedural(command.topology, command.vertexCount, command.instanceCount);
    });
}

void CommandBufferExecution::DrawProceduralIndirectCommand(const rendercommand::DrawProceduralIndirect& command)
{
    if (m_Buffer.m_ResolvedMaterialData[size_t(command.materialIndex)] == nullptr)
        return;
    m_Device.SetWorldMatrixAndType(command.matrix, 1);
    const ShaderPropertySheet* block = PropertySheet(command.propertySheet);
    ForEachPass(kRenderCommandDrawProceduralIndirect, command.materialIndex, command.pass, -1, [&](uint32_t, ShaderSubProgram**, SharedMaterialData&) {
        ComputeBufferID args = 0;
        GfxBuffer* buffer = nullptr;
        if (!ResolveComputeBuffer(command.argsBuffer, "DrawProceduralIndirect", args, buffer))
            return;
        if (block != nullptr)
            m_Device.SetShaderPropertiesCopied(block);
        m_Device.DrawProceduralIndirect(command.topology, args, command.argsOffset);
    });
}

void CommandBufferExecution::DrawMeshInstancedCommand(const rendercommand::DrawMeshInstanced& command)
{
    const int32_t nodeIndex = m_Buffer.m_NodeIndices[size_t(command.nodeSource)];
    // Without a block the command holds no matrices: nothing to draw.
    const ShaderPropertySheet* block = PropertySheet(command.propertySheet);
    if (nodeIndex < 0 || block == nullptr)
        return;
    ForEachPass(kRenderCommandDrawMeshInstanced, command.materialIndex, command.pass, kInstancingKeyword,
                [&](uint32_t channels, ShaderSubProgram** programs, SharedMaterialData& data) {
                    const GpuProgramParameters* stages[kInstancingStageCount] = {};
                    for (int s = 0; s < kInstancingStageCount; ++s)
                        stages[s] = programs[s] != nullptr ? programs[s]->GetParameters() : nullptr;
                    InstancingLayout layout;
                    BuildInstancingLayout(layout, stages);
                    layout.defaultsSheet = &data.m_Properties;
                    InstancedMeshBuffers buffers;
                    DrawBuffersRange range;
                    if (layout.maxInstanceCount != 0 &&
                        PrepareMeshNodeBuffers(m_Queue.GetNode(uint32_t(nodeIndex)).customData, channels, command.subMesh, buffers, range))
                        DrawMeshInstancedFromArrays(m_Device, layout, *block, buffers, range);
                });
}

void CommandBufferExecution::DrawMeshInstancedIndirectCommand(const rendercommand::DrawMeshInstancedIndirect& command)
{
    const int32_t nodeIndex = m_Buffer.m_NodeIndices[size_t(command.nodeSource)];
    if (nodeIndex < 0)
        return;
    const ShaderPropertySheet* block = PropertySheet(command.propertySheet);
    ForEachPass(kRenderCommandDrawMeshInstancedIndirect, command.materialIndex, command.pass, kProceduralInstancingKeyword,
                [&](uint32_t channels, ShaderSubProgram**, SharedMaterialData&) {
                    ComputeBufferID id = 0;
                    GfxBuffer* args = nullptr;
                    InstancedMeshBuffers buffers;
                    DrawBuffersRange range;
                    if (!ResolveComputeBuffer(command.argsBuffer, "DrawMeshInstancedIndirect", id, args) || args == nullptr ||
                        !PrepareMeshNodeBuffers(m_Queue.GetNode(uint32_t(nodeIndex)).customData, channels, command.subMesh, buffers, range))
                        return;
                    if (block != nullptr)
                        m_Device.SetShaderPropertiesCopied(block);
                    m_Device.DrawBuffersIndirect(buffers.indexBuffer, buffers.streams, buffers.streamCount, args, command.argsOffset,
                                                 int(range.topology), buffers.declaration);
                });
}

bool CommandBufferExecution::ResolveComputeBuffer(uint64_t handle, const char* command, ComputeBufferID& id, GfxBuffer*& buffer)
{
    bool (*resolve)(uint32_t, ComputeBufferID&, GfxBuffer*&) = GetCommandBufferHooks().resolveComputeBuffer;
    id = 0;
    buffer = nullptr;
    // Handles are 32-bit; anything wider was never handed out.
    if (handle <= 0xFFFFFFFFu && resolve != nullptr && resolve(uint32_t(handle), id, buffer))
        return true;
    char message[256];
    snprintf(message, sizeof(message), "CommandBuffer '%s': %s names a compute buffer that no longer exists; the command is skipped",
             m_Buffer.GetName(), command);
    LogErrorOnce(message);
    return false;
}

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
    if (!m_Buffer.ResolveTarget(command.type, command.nameID, "SetRenderTarget", texture))
        return;
    RenderTexture::SetActive(texture, command.mipLevel, command.cubeFace, command.depthSlice, 0);
    m_TargetsChanged = true;
}

void CommandBufferExecution::SetRenderTargetMultiCommand(const rendercommand::SetRenderTargetMulti& command)
{
    RenderSurfaceHandle colors[kMaxColorRenderTargets] = {};
    RenderTexture* owners[kMaxColorRenderTargets] = {};
    const int32_t count = command.colorCount < 1 ? 1 : (command.colorCount > kMaxColorRenderTargets ? kMaxColorRenderTargets : command.colorCount);
    bool resolved = true;
    for (int32_t i = 0; i < count; ++i)
    {
        RenderTexture* texture = TargetObject(command.colorTargets[i]);
        resolved &= m_Buffer.ResolveTarget(command.colorTypes[i], command.colorNameIDs[i], "SetRenderTarget color buffer", texture);
        if (texture != nullptr)
            texture->Create();
        owners[i] = texture;
        colors[i] = texture != nullptr ? texture->GetColorSurface() : m_Device.GetBackBufferColorSurface();
    }
    RenderTexture* depthTexture = TargetObject(command.depthTarget);
    resolved &= m_Buffer.ResolveTarget(command.depthType, command.depthNameID, "SetRenderTarget depth buffer", depthTexture);
    if (depthTexture != nullptr)
        depthTexture->Create();
    RenderSurfaceHandle depth = depthTexture != nullptr ? depthTexture->GetDepthSurface() : m_Device.GetBackBufferDepthSurface();
    if (!resolved)
        return;
    RenderTexture::SetActiveSurfaces(count, colors, depth, owners, command.mipLevel, command.cubeFace, command.depthSlice, 0);
    m_TargetsChanged = true;
}

void CommandBufferExecution::CopyTextureCommand(const rendercommand::CopyTexture& command)
{
    RenderTexture* source = TextureObject(command.source);
    Texture* sourceTexture = source;
    if (sourceTexture == nullptr && command.source >= 0 && size_t(command.source) < m_Buffer.m_Textures.objects.size())
    {
        Object* object = m_Buffer.m_Textures.objects[size_t(command.source)];
        sourceTexture = object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
    }
    bool resolved = true;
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
        resolved &= m_Buffer.ResolveTarget(command.destinationType, command.destinationNameID, "Copy destination", destination);
        destinationTexture = destination;
    }
    if (!resolved || sourceTexture == nullptr || destinationTexture == nullptr)
        return;
    const TextureID from = sourceTexture->GetTextureID();
    const TextureID to = destinationTexture->GetTextureID();
    switch (command.mode)
    {
    case 1: m_Device.CopyTexture(from, to); break;
    case 2: m_Device.CopyTextureElement(from, command.sourceElement, 0, to, command.destinationElement, 0); break;
    case 3: m_Device.CopyTextureElement(from, command.sourceElement, command.sourceMip, to, command.destinationElement, command.destinationMip); break;
    case 4:
    {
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

void CommandBufferExecution::BlitCommand(const rendercommand::Blit& command)
{
    static const FastPropertyName s_MainTex = FastPropertyName::FromName("_MainTex");
    RenderTexture* source = TextureObject(command.source);
    const bool sourceIsCurrentTarget = source == nullptr && command.sourceType == 1;
    if (source == nullptr && !sourceIsCurrentTarget)
        m_Buffer.ResolveTarget(command.sourceType, command.sourceNameID, "Blit source", source);
    SharedMaterialData* data = command.materialIndex >= 0 ? m_Buffer.m_ResolvedMaterialData[size_t(command.materialIndex)] : nullptr;
    Shader* shader = command.materialIndex >= 0 ? m_Buffer.m_ResolvedShaders[size_t(command.materialIndex)] : nullptr;
    if (sourceIsCurrentTarget)
        source = RenderTexture::GetActive(0);
    int32_t blitFlags = 1;
    if (!sourceIsCurrentTarget && source != nullptr && data != nullptr && data->m_Properties.HasProperty(s_MainTex))
        blitFlags = 3;
    RenderTexture* destination = TargetObject(command.destination);
    if (!m_Buffer.ResolveTarget(command.destinationType, command.destinationNameID, "Blit destination", destination))
        return;
    int32_t slice = 0;
    if (command.destinationType == 1)
        slice = m_Device.GetActiveDepthSlice();
    else if (source != nullptr && destination != nullptr && source->GetDimension() == 5 && destination->GetDimension() == 5 &&
             source->GetVRUsage() == 2 && destination->GetVRUsage() == 2)
        slice = -1;
    const CommandBufferHooks& hooks = GetCommandBufferHooks();
    if (data != nullptr)
    {
        if (hooks.blitWithMaterial != nullptr)
            hooks.blitWithMaterial(m_Context, source, destination, slice, *data, "(Unknown material)", shader, command.pass, blitFlags);
    }
    else if (hooks.blit != nullptr)
        hooks.blit(m_Context, source, destination, slice, command.scale, command.offset);
    m_TargetsChanged = true;
}

void CommandBufferExecution::SetGlobalVectorCommand(const rendercommand::SetGlobalVector& command)
{
    const uint32_t id = uint32_t(command.name);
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
        builtins.changed = 1;
        return;
    }
    if (m_Context.properties != nullptr)
    {
        const Vector4f value(command.value[0], command.value[1], command.value[2], command.value[3]);
        m_Context.properties->SetVector(FastPropertyName(command.name), &value, 0);
    }
}

void CommandBufferExecution::SetGlobalMatrixCommand(const rendercommand::SetGlobalMatrix& command)
{
    const uint32_t id = uint32_t(command.name);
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

void CommandBufferExecution::SetGlobalArrayCommand(int32_t code, const rendercommand::SetGlobalArray& command)
{
    if (m_Context.properties == nullptr)
        return;
    const ShaderPropertyKind kind = code == kRenderCommandSetGlobalFloatArray    ? kShaderPropFloat
                                    : code == kRenderCommandSetGlobalVectorArray ? kShaderPropVector
                                                                                 : kShaderPropMatrix;
    m_Context.properties->SetArrayProperty(FastPropertyName(command.name), kind, &command + 1, command.count);
}

void CommandBufferExecution::SetViewProjectionCommand(const rendercommand::SetViewProjectionMatrices& command)
{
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
    UpdateFrustumPlanes(m_Device);
}

void CommandBufferExecution::ShadowSamplingCommand(const rendercommand::SetShadowSamplingMode& command)
{
    RenderTexture* texture = TextureObject(command.texture);
    if (!m_Buffer.ResolveTarget(command.type, command.nameID, "Shadowmap", texture) || texture == nullptr)
        return;
    if (texture->GetColorFormat() != kShadowMapColorFormat)
        return;
    texture->SetShadowSamplingMode(command.mode);
    m_ShadowTexture = texture;
    m_ShadowFilter = texture->GetFilterMode();
    if (command.mode == 1)
        texture->SetFilterMode(0);
}

void CommandBufferExecution::CustomBlitCommand(const rendercommand::IssuePluginCustomBlit& command)
{
    RenderTexture* source = ObjectOf<RenderTexture>(command.source.instanceID);
    if (source == nullptr && command.source.instanceID == 0)
        m_Buffer.ResolveTarget(command.source.type, command.source.nameID, "Plugin Custom Blit Source", source);
    RenderTexture* destination = ObjectOf<RenderTexture>(command.destination.instanceID);
    if (destination == nullptr && command.destination.instanceID == 0)
        m_Buffer.ResolveTarget(command.destination.type, command.destination.nameID, "Plugin Custom Blit Destination", destination);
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
    CustomBlitParams params = CustomBlitParams();
    params.sourceTexture = source != nullptr ? uint32_t(source->GetTextureID()) : 0;
    params.destination = destination != nullptr ? destination->GetColorSurface() : nullptr;
    params.command = command.command;
    params.commandParam = command.commandParam;
    params.commandFlags = command.commandFlags;
    m_Device.InsertCustomEventCallbackAndData(reinterpret_cast<RenderPluginEventAndDataFunc>(command.callback), int(command.command), &params);
}

void CommandBufferExecution::RunCommands()
{
    const uint8_t* stream = m_Buffer.m_Buffer.GetData();
    const size_t used = m_Buffer.m_Buffer.GetUsedSize();
    size_t offset = 0;
    int32_t previousCode = kFirstPreviousCode;
    while (offset < used)
    {
        offset = AlignUp(offset, 4);
        int32_t code;
        memcpy(&code, stream + offset, sizeof(code));
        offset += sizeof(code);
        if (code < 0 || code >= kRenderCommandCount)
        {
            char message[512];
            snprintf(message, sizeof(message), "Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", code, previousCode,
                     m_Buffer.GetName());
            LogErrorOnce(message);
            break;
        }
        switch (code)
        {
        case kRenderCommandDrawRenderer: DrawRendererCommand(Take<rendercommand::DrawRenderer>(stream, offset)); break;
        case kRenderCommandDrawMesh: DrawMeshCommand(Take<rendercommand::DrawMesh>(stream, offset)); break;
        case kRenderCommandDrawProcedural: DrawProceduralCommand(Take<rendercommand::DrawProcedural>(stream, offset)); break;
        case kRenderCommandDrawProceduralIndirect:
            DrawProceduralIndirectCommand(Take<rendercommand::DrawProceduralIndirect>(stream, offset));
            break;
        case kRenderCommandDrawMeshInstanced: DrawMeshInstancedCommand(Take<rendercommand::DrawMeshInstanced>(stream, offset)); break;
        case kRenderCommandDrawMeshInstancedIndirect:
            DrawMeshInstancedIndirectCommand(Take<rendercommand::DrawMeshInstancedIndirect>(stream, offset));
            break;
        case kRenderCommandSetComputeValueParam:
        {
            // Compute shaders run through their own area; without it the commands are skipped.
            (void)TakeWithValues<rendercommand::SetComputeValueParam>(stream, offset, ComputeValueBytes);
            break;
        }
        case kRenderCommandSetComputeTextureParam: (void)Take<rendercommand::SetComputeTextureParam>(stream, offset); break;
        case kRenderCommandSetComputeBufferParam: (void)Take<rendercommand::SetComputeBufferParam>(stream, offset); break;
        case kRenderCommandDispatchCompute: (void)Take<rendercommand::DispatchCompute>(stream, offset); break;
        case kRenderCommandCopyCounterValue:
        {
            const rendercommand::CopyCounterValue& command = Take<rendercommand::CopyCounterValue>(stream, offset);
            ComputeBufferID source = 0;
            ComputeBufferID destination = 0;
            GfxBuffer* unused = nullptr;
            if (ResolveComputeBuffer(command.source, "CopyCounterValue", source, unused) &&
                ResolveComputeBuffer(command.destination, "CopyCounterValue", destination, unused))
                m_Device.CopyComputeBufferCount(source, destination, command.offset);
            break;
        }
        case kRenderCommandSetRenderTarget: SetRenderTargetCommand(Take<rendercommand::SetRenderTarget>(stream, offset)); break;
        case kRenderCommandSetRenderTargetMulti:
            SetRenderTargetMultiCommand(Take<rendercommand::SetRenderTargetMulti>(stream, offset));
            break;
        case kRenderCommandSetRandomWriteTargetTexture:
        {
            const rendercommand::SetRandomWriteTargetTexture& command = Take<rendercommand::SetRandomWriteTargetTexture>(stream, offset);
            RenderTexture* texture = TargetObject(command.target);
            TextureID id = 0;
            if (texture != nullptr)
            {
                if ((texture->GetFlags() & kRTFlagRandomWrite) != 0)
                    id = texture->GetTextureID();
                else
                {
                    char message[512];
                    snprintf(message, sizeof(message),
                             "CommandBuffer: RenderTexture '%s' cannot be used with SetRandomWriteTarget because it does not have random write enabled",
                             texture->GetName());
                    LogErrorOnce(message);
                }
            }
            m_Device.SetRandomWriteTargetTexture(command.slot, id);
            break;
        }
        case kRenderCommandSetRandomWriteTargetBuffer:
        {
            const rendercommand::SetRandomWriteTargetBuffer& command = Take<rendercommand::SetRandomWriteTargetBuffer>(stream, offset);
            ComputeBufferID buffer = 0;
            GfxBuffer* unused = nullptr;
            if (!ResolveComputeBuffer(command.buffer, "SetRandomWriteTarget", buffer, unused))
                break;
            if (command.preserveCounter == 0)
                m_Device.SetComputeBufferCounterValue(buffer, 0);
            m_Device.SetRandomWriteTargetBuffer(command.slot, buffer);
            break;
        }
        case kRenderCommandClearRandomWriteTargets: m_Device.ClearRandomWriteTargets(); break;
        case kRenderCommandSetViewport:
        {
            const rendercommand::SetViewport& command = Take<rendercommand::SetViewport>(stream, offset);
            RectInt rect;
            rect.x = command.x;
            rect.y = command.y;
            rect.width = command.width;
            rect.height = command.height;
            m_Device.SetViewport(rect);
            break;
        }
        case kRenderCommandCopyTexture: CopyTextureCommand(Take<rendercommand::CopyTexture>(stream, offset)); break;
        case kRenderCommandBlit: BlitCommand(Take<rendercommand::Blit>(stream, offset)); break;
        case kRenderCommandClearRenderTarget:
        {
            const rendercommand::ClearRenderTarget& command = Take<rendercommand::ClearRenderTarget>(stream, offset);
            ClearRenderTarget(command.flags, command.color, command.stencil, command.depth);
            break;
        }
        case kRenderCommandGetTemporaryRT:
            m_Buffer.ExecuteGetTemporaryRT(Take<rendercommand::GetTemporaryRT>(stream, offset), m_Context);
            break;
        case kRenderCommandReleaseTemporaryRT:
            m_Buffer.ExecuteReleaseTemporaryRT(Take<rendercommand::ReleaseTemporaryRT>(stream, offset).nameID);
            break;
        case kRenderCommandSetGlobalFloat:
        {
            const rendercommand::SetGlobalFloat& command = Take<rendercommand::SetGlobalFloat>(stream, offset);
            if (m_Context.properties != nullptr)
                m_Context.properties->SetFloat(FastPropertyName(command.name), command.value, 0);
            break;
        }
        case kRenderCommandSetGlobalVector: SetGlobalVectorCommand(Take<rendercommand::SetGlobalVector>(stream, offset)); break;
        case kRenderCommandSetGlobalMatrix: SetGlobalMatrixCommand(Take<rendercommand::SetGlobalMatrix>(stream, offset)); break;
        case kRenderCommandSetGlobalTexture:
        {
            const rendercommand::SetGlobalTexture& command = Take<rendercommand::SetGlobalTexture>(stream, offset);
            Object* object = m_Buffer.m_Textures.objects[size_t(command.texture)];
            Texture* texture = object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
            if (command.type != -1)
            {
                RenderTexture* target = texture != nullptr && texture->Is<RenderTexture>() ? static_cast<RenderTexture*>(texture) : nullptr;
                if (!m_Buffer.ResolveTarget(command.type, command.nameID, "SetGlobalTexture", target))
                    break;
                if (target != nullptr || texture == nullptr || texture->Is<RenderTexture>())
                    texture = target;
            }
            if (m_Context.properties != nullptr)
                m_Context.properties->SetTextureByName(FastPropertyName(command.name), texture);
            break;
        }
        case kRenderCommandSetGlobalBuffer:
        {
            const rendercommand::SetGlobalBuffer& command = Take<rendercommand::SetGlobalBuffer>(stream, offset);
            if (m_Context.properties != nullptr)
                m_Context.properties->SetBuffer(FastPropertyName(command.name), command.buffer, 0);
            break;
        }
        case kRenderCommandSetGlobalFloatArray:
        case kRenderCommandSetGlobalVectorArray:
        case kRenderCommandSetGlobalMatrixArray:
        {
            const size_t start = AlignUp(offset, 4);
            const rendercommand::SetGlobalArray& command = *reinterpret_cast<const rendercommand::SetGlobalArray*>(stream + start);
            const size_t element = code == kRenderCommandSetGlobalFloatArray ? 4 : (code == kRenderCommandSetGlobalVectorArray ? 16 : 64);
            offset = AlignUp(start + sizeof(command) + size_t(command.count) * element, 4);
            SetGlobalArrayCommand(code, command);
            break;
        }
        case kRenderCommandSetShaderKeyword:
        {
            const rendercommand::SetShaderKeyword& command = Take<rendercommand::SetShaderKeyword>(stream, offset);
            // Only valid indices are recorded; a stream that holds another is skipped here too.
            if (command.keyword < 0 || command.keyword >= kMaxShaderKeywords)
                break;
            if (command.enable != 0)
                m_Context.keywords.Enable(command.keyword);
            else
                m_Context.keywords.Disable(command.keyword);
            break;
        }
        case kRenderCommandSetViewProjectionMatrices:
            SetViewProjectionCommand(Take<rendercommand::SetViewProjectionMatrices>(stream, offset));
            break;
        case kRenderCommandSetGlobalDepthBias:
        {
            const rendercommand::SetGlobalDepthBias& command = Take<rendercommand::SetGlobalDepthBias>(stream, offset);
            m_Device.SetDepthBias(command.bias, command.slopeBias);
            break;
        }
        case kRenderCommandSetShadowSamplingMode:
            ShadowSamplingCommand(Take<rendercommand::SetShadowSamplingMode>(stream, offset));
            break;
        case kRenderCommandIssuePluginEvent:
        {
            const rendercommand::IssuePluginEvent& command = Take<rendercommand::IssuePluginEvent>(stream, offset);
            if (IsPluginCallbackStillLoaded(command.callback))
                m_Device.InsertCustomEventCallback(reinterpret_cast<RenderPluginEventFunc>(command.callback), command.eventID);
            break;
        }
        case kRenderCommandBeginSample:
        case kRenderCommandEndSample:
            (void)Take<rendercommand::Sample>(stream, offset);
            break;
        case kRenderCommandIssuePluginEventAndData:
        {
            const rendercommand::IssuePluginEventAndData& command = Take<rendercommand::IssuePluginEventAndData>(stream, offset);
            if (IsPluginCallbackStillLoaded(command.callback))
                m_Device.InsertCustomEventCallbackAndData(reinterpret_cast<RenderPluginEventAndDataFunc>(command.callback), command.eventID,
                                                          command.data);
            break;
        }
        case kRenderCommandIssuePluginCustomBlit:
        {
            const rendercommand::IssuePluginCustomBlit& command = Take<rendercommand::IssuePluginCustomBlit>(stream, offset);
            if (IsPluginCallbackStillLoaded(command.callback))
                CustomBlitCommand(command);
            break;
        }
        case kRenderCommandIssuePluginCustomTextureUpdate:
        {
            const rendercommand::IssuePluginCustomTextureUpdate& command =
                Take<rendercommand::IssuePluginCustomTextureUpdate>(stream, offset);
            if (IsPluginCallbackStillLoaded(command.callback))
            {
                m_Device.IssuePluginTextureUpdate(reinterpret_cast<TextureUpdateCallback>(command.callback), 0, TextureID(command.textureID),
                                                  command.userData);
            }
            break;
        }
        default: break;
        }
        previousCode = code;
    }
}

void CommandBufferExecution::Restore()
{
    if (m_ShadowTexture != nullptr)
    {
        m_ShadowTexture->SetShadowSamplingMode(0);
        m_ShadowTexture->SetFilterMode(m_ShadowFilter);
    }
    if (m_TargetsChanged)
    {
        const int count = m_Saved.colorCount < 1 ? 1 : m_Saved.colorCount;
        RenderTexture::SetActiveSurfaces(count, m_Saved.colors, m_Saved.depth, m_Saved.owners, 0, m_Saved.cubeFace, 0, 0);
    }
    m_Context.leading = m_Saved.contextLeading;
    m_Device.SetDepthBias(m_Saved.depthBias, m_Saved.slopeDepthBias);
    m_Device.SetProjectionMatrix(m_Saved.projection);
    m_Device.SetViewMatrix(m_Saved.view);
    m_Device.SetWorldMatrix(m_Saved.world);
    UpdateFrustumPlanes(m_Device);
}
