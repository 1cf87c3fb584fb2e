// Replaying a command buffer on the calling thread's device: the object references are resolved
// once into flat arrays, renderer and mesh draws get render nodes in the caller's queue, the
// device state commands may change is saved, the commands run in order and the state is put
// back unless the caller asks to keep it.
#include <cstdio>
#include <cstring>
#include "Runtime/Camera/CommandBuffers/Internal/CommandBufferExecution.h"
#include "Runtime/Camera/CulledRendererDispatch.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ImmediateMode.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshGpuBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

using commandbufferexec::LogErrorOnce;
using commandbufferexec::ObjectOf;

namespace
{
// Printed as the previous command when the very first code in a stream is already unknown, as no
// command has run by then.
const int32_t kFirstPreviousCode = 40;

// The alignment must be a power of two, since the mask clears the low bits: 13 aligned to 4 gives
// (13 + 3) & ~3 = 16, while 16 stays 16.
size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// The payload at the offset, which moves past it. The sizes are constants of each command, so the
// reader's next offset never waits on a table load.
template<class Payload>
const Payload& Take(const uint8_t* stream, size_t& offset)
{
    // Payloads sit on a multiple of 4 or of 8 and nothing wider. The code that writes the stream
    // has to pad by the same rule, or the fields are read from shifted bytes.
    constexpr size_t kAlignment = alignof(Payload) >= 8 ? 8 : 4;
    // A command code that starts at 8 ends at 12; a payload with 8-byte members then starts at 16,
    // and one with 4-byte members at 12.
    const size_t start = AlignUp(offset, kAlignment);
    offset = AlignUp(start + sizeof(Payload), kAlignment);
    // The reference points into the stream itself, so it holds only while the buffer's memory is
    // neither moved nor rewritten.
    return *reinterpret_cast<const Payload*>(stream + start);
}

// A payload followed by `extraBytes` of values; the offset moves past both.
template<class Payload>
const Payload& TakeWithValues(const uint8_t* stream, size_t& offset, size_t (*extraBytes)(const Payload&))
{
    // Unlike Take, this uses 4 for any payload, so the records read through it must not need
    // 8-byte alignment.
    const size_t start = AlignUp(offset, 4);
    const Payload& payload = *reinterpret_cast<const Payload*>(stream + start);
    // The length of the values stands in the payload itself, so the payload has to be located
    // before the next offset can be known. The sum is rounded up to 4: 6 bytes of values after a
    // payload whose size is a multiple of 4 take up 8.
    offset = AlignUp(start + sizeof(Payload) + extraBytes(payload), 4);
    return payload;
}

size_t ComputeValueBytes(const rendercommand::SetComputeValueParam& command)
{
    return size_t(command.byteCount);
}

// The mesh node's data lives in the execution's pages; the node gives its references back.
void CleanupCommandMeshNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    if (MeshRenderingData* data = static_cast<MeshRenderingData*>(queue.GetNode(nodeIndex).customData))
        data->Release();
}
}

// Gives null for a null shader, for one without a parsed form and for an active index outside the
// subshader list, so callers need a single null check.
SubShader* commandbufferexec::ActiveSubShaderOf(Shader* shader)
{
    ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (parsed == nullptr)
        return nullptr;
    const int32_t index = parsed->GetActiveSubShaderIndex();
    return index >= 0 && index < parsed->GetSubShaderCount() ? &parsed->GetSubShader(index) : nullptr;
}

// Takes the snapshot that Restore puts back. It has to run before the first command and before the
// execution changes the context's leading value, otherwise the changed state would be saved as the
// original.
void CommandBufferSavedState::Save(GfxDevice& device, const ShaderPassContext& context)
{
    device.GetDepthBias(depthBias, slopeDepthBias);
    world = device.GetWorldMatrix();
    view = device.GetViewMatrix();
    projection = device.GetProjectionMatrix();
    colorCount = device.GetActiveRenderTargetCount();
    // The surface and owner arrays are indexed up to this count, which therefore must not exceed
    // their capacity.
    if (colorCount > kMaxColorRenderTargets)
        colorCount = kMaxColorRenderTargets;
    for (int i = 0; i < colorCount; ++i)
    {
        colors[i] = device.GetActiveRenderColorSurface(i);
        // The owning texture is kept beside each surface because Restore hands both to
        // SetActiveSurfaces.
        owners[i] = RenderTexture::GetActive(i);
    }
    depth = device.GetActiveRenderDepthSurface();
    cubeFace = device.GetActiveCubeFace();
    contextLeading = context.leading;
}

// The buffer, context and queue are held by reference and must outlive this object. The device is
// fetched once here and used for the whole execution. Mesh node data comes from the queue's own
// page allocator, because nodes in that queue point to it.
CommandBufferExecution::CommandBufferExecution(RenderingCommandBuffer& buffer, ShaderPassContext& context, RenderNodeQueue& queue)
    : m_Buffer(buffer), m_Context(context), m_Queue(queue), m_Device(GetGfxDevice()), m_Grabs(kMemRenderer)
{
    // Pages are taken on the first mesh node only: most buffers make none.
    m_PageBlock.pageAllocator = &queue.GetPageAllocator();
}

// Fills tables that run parallel to the recorded ids, so an index stored in a command finds its
// object at the same position. An id of 0, or one whose object no longer exists, leaves null
// there, which users of the tables must expect. ReleaseAfterExecution has to run before the next
// resolve, since the array holding the material data references is overwritten here.
void RenderingCommandBuffer::ResolveObjects()
{
    const size_t textureCount = m_Textures.ids.size();
    // The resize leaves the slots unset, so the loop writes every one, null included; skipping a
    // slot would leave a garbage pointer.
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
        // This takes a reference for each material that resolves. ReleaseAfterExecution gives it
        // back, which keeps the data alive while the commands run.
        m_ResolvedMaterialData[i] = material != nullptr ? material->AcquireSharedMaterialData() : nullptr;
        m_ResolvedShaders[i] = material != nullptr ? material->GetShader() : nullptr;
    }
    const size_t targetCount = m_RenderTargets.ids.size();
    m_RenderTargets.objects.resize_uninitialized(targetCount);
    for (size_t i = 0; i < targetCount; ++i)
        m_RenderTargets.objects[i] = m_RenderTargets.ids[i] != 0 ? DereferenceInstanceID(m_RenderTargets.ids[i]) : nullptr;
}

// Does not release what it acquires: the caller calls ReleaseAfterExecution once it is done with
// the results. With a null temporary list the buffer uses its own.
void RenderingCommandBuffer::Execute(ShaderPassContext& context, RenderNodeQueue& queue, uint32_t flags, TempRTList* externalTempRTs)
{
    // An empty buffer leaves before anything is resolved, so no references are taken and the
    // device is not touched.
    if (m_Buffer.GetUsedSize() == 0)
        return;
    CommandBufferExecution execution(*this, context, queue);
    execution.Run(flags, externalTempRTs);
}

// Runs a buffer outside any caller's queue: pending renderer updates are applied first, then the
// commands run with the default pass context, the buffer's own temporary textures and flags of 0,
// so the saved state is put back. The buffer's temporaries and references are released before
// returning.
void ExecuteCommandBufferNow(RenderingCommandBuffer& buffer)
{
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->UpdateAll(GetRendererScene());
    // The queue lives for this call only, and so do the nodes the buffer adds to it.
    RenderNodeQueue queue(kMemTempAlloc);
    buffer.Execute(GetDefaultPassContext(), queue, 0, nullptr);
    buffer.ReleaseAfterExecution();
}

// The order matters. Objects are resolved first because the node step reads the material table and
// the grab step reads the shader table; both finish before the state is saved and the first
// command runs.
void CommandBufferExecution::Run(uint32_t flags, TempRTList* externalTempRTs)
{
    // Temporaries acquired into an external list outlive this buffer's release, as
    // ReleaseAfterExecution walks only the buffer's own list. This lets several buffers share
    // textures by name.
    m_Buffer.m_ActiveTempRTs = externalTempRTs != nullptr ? externalTempRTs : &m_Buffer.m_OwnTempRTs;
    m_Buffer.FillBuiltinTargets();
    m_Buffer.ResolveObjects();
    PrepareNodes();
    PrepareGrabTextures();
    // Saving comes before the next line, or the context's own leading value would be lost and
    // Restore would write back 1.
    m_Saved.Save(m_Device, m_Context);
    m_Context.leading = 1;
    RunCommands();
    // When the caller asks to keep the state, the render targets, matrices, depth bias and the
    // leading value of 1 stay as the commands left them.
    if ((flags & kExecuteDontRestoreState) == 0)
        Restore();
}

// Looks through the active subshader of each resolved material's shader for grab passes and
// prepares their textures ahead of the commands. Without a current camera it leaves early, because
// the preparation needs one.
void CommandBufferExecution::PrepareGrabTextures()
{
    Camera* camera = RenderManagerGetCurrentCamera();
    if (camera == nullptr)
        return;
    m_HasGrabs = true;
    for (Shader* shader : m_Buffer.m_ResolvedShaders)
    {
        // Entries for missing materials are null in the shader table; ActiveSubShaderOf turns
        // those into null too, so they are skipped below.
        const SubShader* subShader = commandbufferexec::ActiveSubShaderOf(shader);
        if (subShader == nullptr)
            continue;
        for (int32_t p = 0; p < subShader->GetPassCount(); ++p)
        {
            const ShaderPass* pass = subShader->GetPass(p);
            if (pass->GetKind() == kShaderPassGrab)
                (void)GrabPass::PrepareCommandBufferTexture(m_Grabs, *pass, *camera);
        }
    }
}

// Fills one reserved queue slot for a mesh draw and returns its index, or -1 when no node could be
// made. The material must not be null; PrepareNodes checks that before calling.
int32_t CommandBufferExecution::MakeMeshNode(uint32_t nodeIndex, const NodeSource& source, Material* material)
{
    Mesh* mesh = ObjectOf<Mesh>(source.mesh);
    if (mesh == nullptr)
        return -1;
    // Bit 0 of the source flags marks an instanced draw. The material must then have its
    // instancing variants enabled, otherwise the draw is dropped with an error.
    if ((source.flags & 1) != 0 && !material->GetEnableInstancingVariants())
    {
        char message[512];
        snprintf(message, sizeof(message), "CommandBuffer: material '%s' cannot be used with DrawMeshInstanced because it doesn't enable instancing.",
                 material->GetName());
        LogErrorOnce(message, material->GetInstanceID());
        return -1;
    }
    mesh->PreRenderHook();
    // The dirty flags are read after the hook, so changes it makes to the mesh are uploaded too.
    // The upload has to precede AcquireGpuBuffers below, or the node would refer to outdated
    // buffers.
    if (mesh->GetMeshFlags() & (kMeshVerticesDirty | kMeshIndicesDirty))
        mesh->UpdateGpuBuffers();
    // The size is rounded up to 8 so that the block is consumed in multiples of 8 by each mesh
    // node.
    MeshRenderingData* data = static_cast<MeshRenderingData*>(AllocateFromPageBlock(m_PageBlock, uint32_t(AlignUp(sizeof(MeshRenderingData), 8))));
    if (data == nullptr)
        return -1;
    *data = MeshRenderingData();
    // The two references taken here belong to the node. The clean-up callback releases them
    // through the data, while the memory itself stays with the pages.
    data->sharedMeshData = mesh->AcquireSharedMeshData();
    data->gpuBuffers = mesh->AcquireGpuBuffers();
    RenderNode& node = m_Queue.GetNode(nodeIndex);
    node.meshIndex = mesh->GetMeshId();
    node.customData = data;
    // Set only once the data holds its references, so the callback never meets a half-built node.
    node.cleanupCallback = CleanupCommandMeshNode;
    return int32_t(nodeIndex);
}

// Reserves one queue slot per recorded source and records, for source j, either the index of its
// node or -1. With 10 nodes already queued and 3 sources, the slots are 10, 11 and 12; if the
// second source fails, the index table reads 10, -1, 12.
void CommandBufferExecution::PrepareNodes()
{
    const dynamic_array<NodeSource>& sources = m_Buffer.m_NodeSources;
    const uint32_t previous = m_Queue.GetNodeCount();
    dynamic_array<RenderNode>& nodes = m_Queue.GetNodeArray();
    // The array grows once, before any slot is filled, so node references taken inside the loop
    // are not invalidated by a reallocation.
    nodes.resize_uninitialized(previous + sources.size());
    // Nodes start empty so that the queue's clean-up finds nothing to release in unused ones.
    if (!sources.empty())
        memset(static_cast<void*>(&nodes[previous]), 0, sizeof(RenderNode) * sources.size());
    m_Buffer.m_NodeIndices.resize_uninitialized(sources.size());
    for (size_t j = 0; j < sources.size(); ++j)
    {
        const NodeSource& source = sources[j];
        const uint32_t k = previous + uint32_t(j);
        // The material index is used unchecked and must lie within the material table. A null
        // material there means the source gets no node.
        Material* material = static_cast<Material*>(m_Buffer.m_Materials.objects[size_t(source.materialIndex)]);
        int32_t index = -1;
        Renderer* renderer = ObjectOf<Renderer>(source.renderer);
        // A renderer takes precedence over a mesh. The mesh is tried only when no renderer was
        // found for the source, and both paths need the material.
        if (renderer != nullptr && material != nullptr)
        {
            // Pending changes of this renderer are applied before its node is filled, so that the
            // node does not capture outdated data.
            if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
                updates->UpdateRendererNow(*renderer, GetRendererScene());
            BaseRenderer& base = *renderer;
            // Runs ahead of the fill, so whatever the callbacks change on the renderer can still
            // reach the node.
            InvokeTypeVisibleCallbacks(base);
            NodeFillRequest request = NodeFillRequest{&base, 0.0f, k, &m_PageBlock};
            index = FillRenderNodeForRenderer(m_Queue.GetNodes(), request);
        }
        else if (source.mesh != 0 && material != nullptr)
            index = MakeMeshNode(k, source, material);
        // A failed fill may have written part of the slot. The slot stays in the queue, so both
        // clean-up fields are cleared to give the queue nothing to release for it.
        if (index < 0)
        {
            m_Queue.GetNode(k).cleanupCallback = nullptr;
            m_Queue.GetNode(k).customData = nullptr;
        }
        m_Buffer.m_NodeIndices[j] = index;
    }
}

// A command without a property sheet can carry a negative index; that and an index past the end
// both give null.
const ShaderPropertySheet* CommandBufferExecution::PropertySheet(int32_t index) const
{
    const dynamic_array<ShaderPropertySheet*>& sheets = m_Buffer.m_PropertySheets;
    return index >= 0 && size_t(index) < sheets.size() ? sheets[size_t(index)] : nullptr;
}

// Indexes the texture table and accepts render textures only; an index out of range, a missing
// object or another texture type gives null.
RenderTexture* CommandBufferExecution::TextureObject(int32_t index) const
{
    Object* object = index >= 0 && size_t(index) < m_Buffer.m_Textures.objects.size() ? m_Buffer.m_Textures.objects[size_t(index)] : nullptr;
    return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
}

// Reads the same table as TextureObject but accepts any texture type, for uses that only read from
// the texture.
Texture* CommandBufferExecution::SourceTextureObject(int32_t index) const
{
    Object* object = index >= 0 && size_t(index) < m_Buffer.m_Textures.objects.size() ? m_Buffer.m_Textures.objects[size_t(index)] : nullptr;
    return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
}

// Indexes the render target table, which is separate from the texture table, so an index valid for
// one means nothing in the other.
RenderTexture* CommandBufferExecution::TargetObject(int32_t index) const
{
    Object* object =
        index >= 0 && size_t(index) < m_Buffer.m_RenderTargets.objects.size() ? m_Buffer.m_RenderTargets.objects[size_t(index)] : nullptr;
    return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
}

// Takes the command's record from the stream at the offset and runs it; the offset past the record.
// Inlined into the loop: a call per command would nearly double the cost of a stream of small
// state commands.
__attribute__((always_inline)) inline size_t CommandBufferExecution::RunCommand(int32_t code, const uint8_t* stream, size_t offset)
{
    using namespace rendercommand;
    // Each case must take exactly its own record, because the offset it leaves is where the next
    // command code is read. A record read with the wrong type would shift every later command.
    switch (code)
    {
    case kRenderCommandDrawRenderer: DrawRendererCommand(Take<DrawRenderer>(stream, offset)); break;
    case kRenderCommandDrawMesh: DrawMeshCommand(Take<DrawMesh>(stream, offset)); break;
    case kRenderCommandDrawProcedural: DrawProceduralCommand(Take<DrawProcedural>(stream, offset)); break;
    case kRenderCommandDrawProceduralIndirect: DrawProceduralIndirectCommand(Take<DrawProceduralIndirect>(stream, offset)); break;
    case kRenderCommandDrawMeshInstanced: DrawMeshInstancedCommand(Take<DrawMeshInstanced>(stream, offset)); break;
    case kRenderCommandDrawMeshInstancedIndirect: DrawMeshInstancedIndirectCommand(Take<DrawMeshInstancedIndirect>(stream, offset)); break;
    case kRenderCommandSetComputeValueParam:
        SetComputeValueCommand(TakeWithValues<SetComputeValueParam>(stream, offset, ComputeValueBytes));
        break;
    case kRenderCommandSetComputeTextureParam: SetComputeTextureCommand(Take<SetComputeTextureParam>(stream, offset)); break;
    case kRenderCommandSetComputeBufferParam: SetComputeBufferCommand(Take<SetComputeBufferParam>(stream, offset)); break;
    case kRenderCommandDispatchCompute: DispatchComputeCommand(Take<DispatchCompute>(stream, offset)); break;
    case kRenderCommandCopyCounterValue: CopyCounterValueCommand(Take<CopyCounterValue>(stream, offset)); break;
    case kRenderCommandSetRenderTarget: SetRenderTargetCommand(Take<SetRenderTarget>(stream, offset)); break;
    case kRenderCommandSetRenderTargetMulti: SetRenderTargetMultiCommand(Take<SetRenderTargetMulti>(stream, offset)); break;
    case kRenderCommandSetRandomWriteTargetTexture: SetRandomWriteTextureCommand(Take<SetRandomWriteTargetTexture>(stream, offset)); break;
    case kRenderCommandSetRandomWriteTargetBuffer: SetRandomWriteBufferCommand(Take<SetRandomWriteTargetBuffer>(stream, offset)); break;
    // This command has no record, so the offset already stands at the next code.
    case kRenderCommandClearRandomWriteTargets: m_Device.ClearRandomWriteTargets(); break;
    case kRenderCommandSetViewport: SetViewportCommand(Take<SetViewport>(stream, offset)); break;
    case kRenderCommandCopyTexture: CopyTextureCommand(Take<CopyTexture>(stream, offset)); break;
    case kRenderCommandBlit: BlitCommand(Take<Blit>(stream, offset)); break;
    case kRenderCommandClearRenderTarget:
    {
        // The record type and the function that clears share a name, so both are written with
        // their full scope.
        const rendercommand::ClearRenderTarget& command = Take<rendercommand::ClearRenderTarget>(stream, offset);
        ::ClearRenderTarget(command.flags, command.color, command.stencil, command.depth);
        break;
    }
    case kRenderCommandGetTemporaryRT: m_Buffer.ExecuteGetTemporaryRT(Take<GetTemporaryRT>(stream, offset), m_Context); break;
    case kRenderCommandReleaseTemporaryRT: m_Buffer.ExecuteReleaseTemporaryRT(Take<ReleaseTemporaryRT>(stream, offset).nameID); break;
    case kRenderCommandSetGlobalFloat: SetGlobalFloatCommand(Take<SetGlobalFloat>(stream, offset)); break;
    case kRenderCommandSetGlobalVector: SetGlobalVectorCommand(Take<SetGlobalVector>(stream, offset)); break;
    case kRenderCommandSetGlobalMatrix: SetGlobalMatrixCommand(Take<SetGlobalMatrix>(stream, offset)); break;
    case kRenderCommandSetGlobalTexture: SetGlobalTextureCommand(Take<SetGlobalTexture>(stream, offset)); break;
    case kRenderCommandSetGlobalBuffer: SetGlobalBufferCommand(Take<SetGlobalBuffer>(stream, offset)); break;
    // The three array kinds share one record layout and differ in element size only, so the code
    // is passed on to tell them apart.
    case kRenderCommandSetGlobalFloatArray:
    case kRenderCommandSetGlobalVectorArray:
    case kRenderCommandSetGlobalMatrixArray: SetGlobalArrayCommand(code, TakeGlobalArray(code, stream, offset)); break;
    case kRenderCommandSetShaderKeyword: SetShaderKeywordCommand(Take<SetShaderKeyword>(stream, offset)); break;
    case kRenderCommandSetViewProjectionMatrices: SetViewProjectionCommand(Take<SetViewProjectionMatrices>(stream, offset)); break;
    case kRenderCommandSetGlobalDepthBias:
    {
        const SetGlobalDepthBias& command = Take<SetGlobalDepthBias>(stream, offset);
        m_Device.SetDepthBias(command.bias, command.slopeBias);
        break;
    }
    case kRenderCommandSetShadowSamplingMode: ShadowSamplingCommand(Take<SetShadowSamplingMode>(stream, offset)); break;
    case kRenderCommandBeginSample:
    // Samples do nothing here, but their record still has to be taken to reach the next command.
    case kRenderCommandEndSample: (void)Take<Sample>(stream, offset); break;
    case kRenderCommandIssuePluginEvent: PluginEventCommand(Take<IssuePluginEvent>(stream, offset)); break;
    case kRenderCommandIssuePluginEventAndData: PluginEventAndDataCommand(Take<IssuePluginEventAndData>(stream, offset)); break;
    case kRenderCommandIssuePluginCustomBlit:
    {
        // The record is taken before the check on the callback, so the stream stays in step even
        // when the blit is skipped.
        const IssuePluginCustomBlit& command = Take<IssuePluginCustomBlit>(stream, offset);
        if (IsPluginCallbackStillLoaded(command.callback))
            CustomBlitCommand(command);
        break;
    }
    case kRenderCommandIssuePluginCustomTextureUpdate:
        PluginTextureUpdateCommand(Take<IssuePluginCustomTextureUpdate>(stream, offset));
        break;
    default: break;
    }
    return offset;
}

// Walks the stream from start to end. Each entry is a 4-byte code on a multiple of 4, followed by
// its record: a code at 0 with a 12-byte record of 4-byte fields puts the next code at 16.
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
        // The length of an unknown command can't be known, so nothing after it can be located and
        // the loop stops. Run still continues to the restore step, and the message names the last
        // command that ran to help find the bad record.
        if (code < 0 || code >= kRenderCommandCount)
        {
            char message[512];
            snprintf(message, sizeof(message), "Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", code, previousCode,
                     m_Buffer.GetName());
            LogErrorOnce(message);
            break;
        }
        offset = RunCommand(code, stream, offset);
        previousCode = code;
    }
}

// A global array's record is followed by its elements, whose size the command's kind gives.
const rendercommand::SetGlobalArray& CommandBufferExecution::TakeGlobalArray(int32_t code, const uint8_t* stream, size_t& offset)
{
    const size_t start = AlignUp(offset, 4);
    const rendercommand::SetGlobalArray& command = *reinterpret_cast<const rendercommand::SetGlobalArray*>(stream + start);
    // Elements are 4 bytes for a float, 16 for a vector and 64 for a matrix, so 3 vectors add 48
    // bytes after the record.
    const size_t element = code == kRenderCommandSetGlobalFloatArray ? 4 : (code == kRenderCommandSetGlobalVectorArray ? 16 : 64);
    offset = AlignUp(start + sizeof(command) + size_t(command.count) * element, 4);
    return command;
}

void CommandBufferExecution::CopyCounterValueCommand(const rendercommand::CopyCounterValue& command)
{
    ComputeBufferID source = 0;
    ComputeBufferID destination = 0;
    GfxBuffer* unused = nullptr;
    // Both buffers have to resolve before the copy is issued. If the source fails, the destination
    // is not looked up at all.
    if (ResolveComputeBuffer(command.source, "CopyCounterValue", source, unused) &&
        ResolveComputeBuffer(command.destination, "CopyCounterValue", destination, unused))
        m_Device.CopyComputeBufferCount(source, destination, command.offset);
}

// Binds a render texture to a random write slot. A target that is missing or lacks the random
// write flag still reaches the device call with id 0, so the slot does not keep its earlier
// texture.
void CommandBufferExecution::SetRandomWriteTextureCommand(const rendercommand::SetRandomWriteTargetTexture& command)
{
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
}

void CommandBufferExecution::SetRandomWriteBufferCommand(const rendercommand::SetRandomWriteTargetBuffer& command)
{
    ComputeBufferID buffer = 0;
    GfxBuffer* unused = nullptr;
    // Unlike the texture variant, a buffer that does not resolve leaves the slot as it was.
    if (!ResolveComputeBuffer(command.buffer, "SetRandomWriteTarget", buffer, unused))
        return;
    // The counter is reset before the buffer is bound, unless the command asked to keep its value.
    if (command.preserveCounter == 0)
        m_Device.SetComputeBufferCounterValue(buffer, 0);
    m_Device.SetRandomWriteTargetBuffer(command.slot, buffer);
}

void CommandBufferExecution::SetViewportCommand(const rendercommand::SetViewport& command)
{
    RectInt rect;
    rect.x = command.x;
    rect.y = command.y;
    rect.width = command.width;
    rect.height = command.height;
    m_Device.SetViewport(rect);
}

void CommandBufferExecution::SetGlobalFloatCommand(const rendercommand::SetGlobalFloat& command)
{
    // Without a property sheet in the context there is nowhere to store the value and the command
    // has no effect. Where one exists, Restore does not undo the change, so the global outlasts
    // the execution.
    if (m_Context.properties != nullptr)
        m_Context.properties->SetFloat(FastPropertyName(command.name), command.value, 0);
}

// The texture comes either straight from the texture table, when the type is -1, or from a
// built-in type or temporary name. If that name or type can't be resolved, the global keeps its
// previous value.
void CommandBufferExecution::SetGlobalTextureCommand(const rendercommand::SetGlobalTexture& command)
{
    // The index is not range-checked and must be one that was recorded for this buffer.
    Object* object = m_Buffer.m_Textures.objects[size_t(command.texture)];
    Texture* texture = object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
    if (command.type != -1)
    {
        // The target starts as the recorded render texture because ResolveTarget leaves it alone
        // when the command names neither a built-in type nor a temporary.
        RenderTexture* target = texture != nullptr && texture->Is<RenderTexture>() ? static_cast<RenderTexture*>(texture) : nullptr;
        if (!m_Buffer.ResolveTarget(command.type, command.nameID, "SetGlobalTexture", target))
            return;
        // Keeps a recorded texture that is not a render texture when resolving yielded nothing. In
        // the other cases the resolved target wins, even if it is null.
        if (target != nullptr || texture == nullptr || texture->Is<RenderTexture>())
            texture = target;
    }
    if (m_Context.properties != nullptr)
        m_Context.properties->SetTextureByName(FastPropertyName(command.name), texture);
}

void CommandBufferExecution::SetGlobalBufferCommand(const rendercommand::SetGlobalBuffer& command)
{
    if (m_Context.properties != nullptr)
        m_Context.properties->SetBuffer(FastPropertyName(command.name), command.buffer, 0);
}

void CommandBufferExecution::SetShaderKeywordCommand(const rendercommand::SetShaderKeyword& command)
{
    // Only valid indices are recorded; a stream that holds another is skipped here too.
    if (command.keyword < 0 || command.keyword >= kMaxShaderKeywords)
        return;
    // Keywords are changed directly in the pass context. They are not part of the saved state, so
    // they stay changed after the execution.
    if (command.enable != 0)
        m_Context.keywords.Enable(command.keyword);
    else
        m_Context.keywords.Disable(command.keyword);
}

void CommandBufferExecution::PluginEventCommand(const rendercommand::IssuePluginEvent& command)
{
    // The pointer was recorded earlier, and the plugin may have been unloaded since; calling into
    // it then would jump to unmapped code.
    if (IsPluginCallbackStillLoaded(command.callback))
        m_Device.InsertCustomEventCallback(reinterpret_cast<RenderPluginEventFunc>(command.callback), command.eventID);
}

void CommandBufferExecution::PluginEventAndDataCommand(const rendercommand::IssuePluginEventAndData& command)
{
    if (IsPluginCallbackStillLoaded(command.callback))
        m_Device.InsertCustomEventCallbackAndData(reinterpret_cast<RenderPluginEventAndDataFunc>(command.callback), command.eventID, command.data);
}

void CommandBufferExecution::PluginTextureUpdateCommand(const rendercommand::IssuePluginCustomTextureUpdate& command)
{
    // The callback is checked at execution time here as well, and an update whose plugin is gone
    // is skipped.
    if (IsPluginCallbackStillLoaded(command.callback))
        m_Device.IssuePluginTextureUpdate(reinterpret_cast<TextureUpdateCallback>(command.callback), 0, TextureID(command.textureID), command.userData);
}

// Puts back what Save stored, along with the changes the commands noted in this object: the shadow
// texture's sampling and the render targets. Global properties and keywords are left as the
// commands set them.
void CommandBufferExecution::Restore()
{
    // Non-null only if a command changed a texture's shadow sampling. The mode goes back to 0 and
    // the filter to the one remembered at that time.
    if (m_ShadowTexture != nullptr)
    {
        m_ShadowTexture->SetShadowSamplingMode(0);
        m_ShadowTexture->SetFilterMode(m_ShadowFilter);
    }
    // Targets are rebound only if a command switched them, which spares the device a needless
    // target change.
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
    // The frustum planes follow from the view and projection, so they are updated after both
    // matrices are back.
    UpdateFrustumPlanes(m_Device);
}
