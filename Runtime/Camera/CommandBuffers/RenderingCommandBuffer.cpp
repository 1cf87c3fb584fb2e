// The command buffer's life and its recording: the stream, the object lists and the copied
// property blocks.
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include <cstring>
#include <new>
#include "Runtime/Settings/NativePluginRegistry.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Interface/InstancedDrawing.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// The stream starts small because many buffers hold a few commands; AppendCommand asks for more as
// the recording grows.
const size_t kStreamInitialCapacity = 256;
const size_t kStreamGrowthStep = 8192;
const char kUnnamedBuffer[] = "Unnamed command buffer";

// The description the separate-argument forms record.
RecordedRenderTextureDesc DescFromArguments(int32_t width, int32_t height, int32_t volumeDepth, int32_t dimension, int32_t depthBits, int32_t format,
                                            int32_t readWrite, int32_t antiAliasing, bool randomWrite, int32_t memorylessMode)
{
    // Starts from all zeroes, then fills each field, so nothing undefined reaches the stream.
    RecordedRenderTextureDesc desc = RecordedRenderTextureDesc();
    desc.width = width;
    desc.height = height;
    desc.antiAliasing = antiAliasing;
    desc.volumeDepth = volumeDepth;
    desc.colorFormat = format;
    // Reduces a bit count to the three recorded codes: 0 or less gives 0, 16 gives 1, 24 gives 2.
    desc.depthCode = depthBits <= 0 ? 0 : (depthBits <= 16 ? 1 : 2);
    desc.dimension = dimension;
    desc.shadowSamplingMode = 2;
    desc.usageMode = 0;
    // Two bits are fixed and two depend on the arguments. With readWrite 0 and no random write the
    // result is 0x86; with readWrite 1 and random write it is 0x92.
    desc.creationFlags = 0x80u | 0x02u | (readWrite != 1 ? 0x04u : 0u) | (randomWrite ? 0x10u : 0u);
    desc.memorylessMode = memorylessMode;
    return desc;
}
}

// Returns the position of the new entry, which the command stores in place of the id. Duplicates
// are not merged: the same id appended twice gets two positions, so positions already written into
// the stream never shift.
int32_t CommandObjectList::Append(int32_t instanceID)
{
    ids.push_back(instanceID);
    return int32_t(ids.size() - 1);
}

// Drops the ids and the objects array together and gives the memory back. Indices handed out
// before this are void, so the commands holding them have to go at the same time, as in Clear.
void CommandObjectList::Free()
{
    ids.clear_dealloc();
    objects.clear_dealloc();
}

RenderingCommandBuffer::RenderingCommandBuffer(MemLabelIdentifier label)
    : m_Label(label), m_PropertySheets(label), m_ResolvedMaterialData(label), m_OwnTempRTs(kMemDynamicArray), m_NodeSources(label),
      m_NodeIndices(label), m_ResolvedShaders(label), m_Name(kUnnamedBuffer)
{
    m_Buffer.Init(label, kStreamInitialCapacity, kStreamGrowthStep);
    // Plain pointers in a member array have no value of their own, so they are nulled before
    // anything can read them.
    for (RenderTexture*& target : m_BuiltinTargets)
        target = nullptr;
}

// Clear handles what was recorded, including the references on the property blocks. The arrays
// freed after it are ones that Clear leaves alone.
RenderingCommandBuffer::~RenderingCommandBuffer()
{
    Clear();
    m_ResolvedMaterialData.clear_dealloc();
    m_NodeIndices.clear_dealloc();
    m_ResolvedShaders.clear_dealloc();
    m_OwnTempRTs.clear_dealloc();
}

RenderingCommandBuffer* RenderingCommandBuffer::Create(MemLabelIdentifier label)
{
    return TOVAN_NEW(RenderingCommandBuffer, label)(label);
}

// Copies what was recorded and not the results kept from executions: resolved shaders, node
// indices, material data and temporary textures stay with the source. The lists are copied in the
// same order, so the indices inside the copied bytes still point to the right entries.
RenderingCommandBuffer* RenderingCommandBuffer::CreateCopy(const RenderingCommandBuffer& source)
{
    RenderingCommandBuffer* copy = Create(source.m_Label);
    if (source.GetSizeInBytes() != 0)
    {
        // Reserving 4-byte alignment is enough even for payloads aligned to 8, because the block
        // starts at offset 0 of an empty stream and every command keeps its old offset.
        void* stream = copy->m_Buffer.Reserve(source.GetSizeInBytes(), 4);
        if (stream != nullptr)
            memcpy(stream, source.m_Buffer.GetData(), source.GetSizeInBytes());
    }
    // The property blocks are shared, not duplicated. Each copied pointer needs its own reference,
    // since both buffers release their blocks in Clear.
    copy->m_PropertySheets = source.m_PropertySheets;
    for (ShaderPropertySheet* sheet : copy->m_PropertySheets)
        if (sheet != nullptr)
            sheet->Retain();
    copy->m_NodeSources = source.m_NodeSources;
    // Ids alone are copied; the resolved object pointers beside them are left out.
    copy->m_Textures.ids = source.m_Textures.ids;
    copy->m_Materials.ids = source.m_Materials.ids;
    copy->m_RenderTargets.ids = source.m_RenderTargets.ids;
    copy->m_Name = source.m_Name;
    return copy;
}

void RenderingCommandBuffer::Release()
{
    // fetch_sub returns the count before the decrease, so 1 means this was the last reference. The
    // acquire-release order makes writes by earlier holders visible to the thread that deletes.
    // The caller must not touch the buffer afterwards.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TOVAN_DELETE(this, m_Label);
}

// Empties the stream and the lists its indices refer to as one unit; keeping either without the
// other would leave indices pointing at nothing or at the wrong entry. The name stays.
void RenderingCommandBuffer::Clear()
{
    m_Buffer.Clear();
    m_NodeSources.clear_dealloc();
    // Each list entry owns one reference, so the releases come before the pointers are thrown
    // away.
    for (ShaderPropertySheet* sheet : m_PropertySheets)
        if (sheet != nullptr)
            sheet->Release();
    m_PropertySheets.clear_dealloc();
    m_Textures.Free();
    m_Materials.Free();
    m_RenderTargets.Free();
}

// Writes the code and returns the place for the payload, or null when memory runs out. The pointer
// is good only until the next append, which may move the stream, so callers fill it at once.
void* RenderingCommandBuffer::AppendCommand(int32_t code, size_t payloadSize, size_t alignment)
{
    // At least the 8 KB step, and at least the capacity so far: growing by a fixed step alone
    // copies the whole stream again every 8 KB, which makes long recordings quadratic.
    const size_t worstEnd = m_Buffer.GetUsedSize() + 4 + payloadSize + 2 * alignment;
    // The bound allows 4 bytes for the code and two alignments for rounding. With 248 of 256 bytes
    // used, an 8-byte payload aligned to 4 gives 248 + 4 + 8 + 8 = 268, so the buffer grows.
    const size_t capacity = m_Buffer.GetCapacity();
    if (worstEnd > capacity)
    {
        // The larger of the two is requested. A shortfall of 12 at a capacity of 256 asks for 256;
        // a 40008-byte array payload into an empty stream has a bound of 40020 and asks for its
        // shortfall of 39764.
        const size_t shortfall = worstEnd - capacity;
        if (!m_Buffer.Grow(0, shortfall > capacity ? shortfall : capacity))
            return nullptr;
    }
    uint8_t* payload;
    if (alignment <= 4)
    {
        // The payload follows the code directly: one reservation for both.
        uint8_t* block = static_cast<uint8_t*>(m_Buffer.Reserve(4 + payloadSize, 4));
        if (block == nullptr)
            return nullptr;
        memcpy(block, &code, sizeof(code));
        payload = block + 4;
    }
    else
    {
        // Two reservations, because the payload may not follow the code directly. A code at offset
        // 8 ends at 12 and its payload starts at 16; a code at offset 12 ends at 16 and leaves no
        // gap.
        void* codeSlot = m_Buffer.Reserve(sizeof(int32_t), 4);
        if (codeSlot == nullptr)
            return nullptr;
        memcpy(codeSlot, &code, sizeof(code));
        payload = static_cast<uint8_t*>(m_Buffer.Reserve(payloadSize, alignment));
        if (payload == nullptr)
            return nullptr;
    }
    // The payload is written by the caller; the rounding after it is zeroed so that equal
    // recordings give equal streams.
    uint8_t* end = m_Buffer.GetData() + m_Buffer.GetUsedSize();
    // Commands without rounding skip this, since the payload then ends exactly at the used size.
    if (payload + payloadSize < end)
        memset(payload + payloadSize, 0, size_t(end - (payload + payloadSize)));
    return payload;
}

// Ties a payload type to the untyped reservation. The size passed on includes extraBytes, the raw
// values that the variable commands place right behind the struct.
template<class Payload>
Payload* RenderingCommandBuffer::Append(int32_t code, size_t extraBytes)
{
    // Structs holding a pointer or a 64-bit handle get 8 and the rest get 4, so the alignment
    // follows from the type and need not be given by each recording method.
    const size_t alignment = alignof(Payload) >= 8 ? 8 : 4;
    void* payload = AppendCommand(code, sizeof(Payload) + extraBytes, alignment);
    // Value-initialisation zeroes the struct, so fields and padding that a recording method leaves
    // unset read as 0. The extra bytes behind it are not touched here.
    return payload != nullptr ? new (payload) Payload() : nullptr;
}

// For commands that consist of the code alone.
void RenderingCommandBuffer::AppendRawCommand(int32_t code)
{
    AppendCommand(code, 0, 4);
}

// Returns the index a draw stores, with -1 for no block, which costs no list entry.
int32_t RenderingCommandBuffer::AppendPropertySheet(const ShaderPropertySheet* block)
{
    if (block == nullptr)
        return -1;
    // Copied so that changes the caller makes to its block after recording do not alter the
    // recorded draw. The list keeps the new block's reference until Clear.
    ShaderPropertySheet* copy = TOVAN_NEW(ShaderPropertySheet, m_Label)(m_Label, *block);
    m_PropertySheets.push_back(copy);
    return int32_t(m_PropertySheets.size() - 1);
}

// Describes what a draw's render node is made from. Renderer draws pass mesh 0, mesh draws pass
// renderer 0, and the material goes in as its list index.
int32_t RenderingCommandBuffer::AppendNodeSource(int32_t renderer, int32_t mesh, int32_t materialIndex, int32_t flags)
{
    m_NodeSources.push_back(NodeSource{renderer, mesh, materialIndex, flags});
    return int32_t(m_NodeSources.size() - 1);
}

void RenderingCommandBuffer::DrawRenderer(int32_t renderer, int32_t material, int32_t subMesh, int32_t pass)
{
    // The list entries are made first because the command stores their indices. The renderer is
    // not written into the stream at all; it is reached through the node source.
    const int32_t materialIndex = m_Materials.Append(material);
    const int32_t source = AppendNodeSource(renderer, 0, materialIndex, 0);
    // The casts keep the low 16 bits, so sub-mesh and pass must lie within the 16-bit range; a
    // pass of -1 survives unchanged.
    if (rendercommand::DrawRenderer* command = Append<rendercommand::DrawRenderer>(kRenderCommandDrawRenderer))
        *command = rendercommand::DrawRenderer{materialIndex, int16_t(subMesh), int16_t(pass), source};
}

void RenderingCommandBuffer::DrawMesh(int32_t mesh, const Matrix4x4f& matrix, int32_t material, int32_t subMesh, int32_t pass,
                                      const ShaderPropertySheet* block)
{
    // One draw can add to three lists: the material, the property block if there is one, and the
    // node source. The matrix has no list and travels inside the command.
    const int32_t materialIndex = m_Materials.Append(material);
    const int32_t sheet = AppendPropertySheet(block);
    const int32_t source = AppendNodeSource(0, mesh, materialIndex, 0);
    if (rendercommand::DrawMesh* command = Append<rendercommand::DrawMesh>(kRenderCommandDrawMesh))
        *command = rendercommand::DrawMesh{matrix, materialIndex, int16_t(subMesh), int16_t(pass), sheet, source};
}

void RenderingCommandBuffer::DrawProcedural(const Matrix4x4f& matrix, int32_t material, int32_t pass, int32_t topology, int32_t vertexCount,
                                            int32_t instanceCount, const ShaderPropertySheet* block)
{
    // Procedural draws have no mesh or renderer, so they add no node source.
    const int32_t materialIndex = m_Materials.Append(material);
    const int32_t sheet = AppendPropertySheet(block);
    if (rendercommand::DrawProcedural* command = Append<rendercommand::DrawProcedural>(kRenderCommandDrawProcedural))
        *command = rendercommand::DrawProcedural{matrix, materialIndex, pass, topology, vertexCount, instanceCount, sheet};
}

void RenderingCommandBuffer::DrawProceduralIndirect(const Matrix4x4f& matrix, int32_t material, int32_t pass, int32_t topology, uint32_t argsBuffer,
                                                    uint32_t argsOffset, const ShaderPropertySheet* block)
{
    const int32_t materialIndex = m_Materials.Append(material);
    const int32_t sheet = AppendPropertySheet(block);
    // The vertex and instance counts are absent here; the command carries a buffer handle and an
    // offset in their place.
    if (rendercommand::DrawProceduralIndirect* command = Append<rendercommand::DrawProceduralIndirect>(kRenderCommandDrawProceduralIndirect))
        *command = rendercommand::DrawProceduralIndirect{matrix, materialIndex, pass, topology, argsBuffer, argsOffset, sheet};
}

bool RenderingCommandBuffer::DrawMeshInstanced(int32_t mesh, int32_t subMesh, int32_t material, int32_t pass, const Matrix4x4f* matrices,
                                               int32_t matrixCount, int32_t count, const ShaderPropertySheet* block)
{
    // The count indexes the script's matrix array: one beyond it would read past the array.
    if (count < 0 || count > kMaxDrawMeshInstanceCount || count > matrixCount || (count > 0 && matrices == nullptr))
    {
        // Refused before anything is appended, so a bad call leaves the stream and the lists as
        // they were. With 10 matrices a count of 11 is refused, while a count of 0 passes even
        // with a null array.
        ErrorStringFormat("CommandBuffer.DrawMeshInstanced: count %d must be between 0 and %d and at most the %d matrices given", count,
                          kMaxDrawMeshInstanceCount, matrixCount);
        return false;
    }
    const int32_t materialIndex = m_Materials.Append(material);
    int32_t sheet = -1;
    if (block != nullptr)
    {
        // The matrices travel in the copied block as its instancing data.
        ShaderPropertySheet* instanced = BuildInstancedRendererProperties(matrices, uint32_t(count), block);
        // The helper's result is copied into a block allocated under this buffer's label, and the
        // helper's reference is then dropped, so the list holds the only reference this method
        // keeps.
        ShaderPropertySheet* copy = TOVAN_NEW(ShaderPropertySheet, m_Label)(m_Label, *instanced);
        instanced->Release();
        m_PropertySheets.push_back(copy);
        sheet = int32_t(m_PropertySheets.size() - 1);
    }
    // Instanced draws pass flag 1 in the node source; the other draws, the indirect instanced one
    // included, pass 0.
    const int32_t source = AppendNodeSource(0, mesh, materialIndex, 1);
    if (rendercommand::DrawMeshInstanced* command = Append<rendercommand::DrawMeshInstanced>(kRenderCommandDrawMeshInstanced))
        *command = rendercommand::DrawMeshInstanced{materialIndex, int16_t(subMesh), int16_t(pass), sheet, source};
    return true;
}

void RenderingCommandBuffer::DrawMeshInstancedIndirect(int32_t mesh, int32_t subMesh, int32_t material, int32_t pass, uint32_t argsBuffer,
                                                       uint32_t argsOffset, const ShaderPropertySheet* block)
{
    const int32_t materialIndex = m_Materials.Append(material);
    const int32_t sheet = AppendPropertySheet(block);
    const int32_t source = AppendNodeSource(0, mesh, materialIndex, 0);
    // Sub-mesh and pass are narrowed to 16 bits here too, while the buffer handle and offset keep
    // their full 32.
    if (rendercommand::DrawMeshInstancedIndirect* command = Append<rendercommand::DrawMeshInstancedIndirect>(kRenderCommandDrawMeshInstancedIndirect))
        *command = rendercommand::DrawMeshInstancedIndirect{materialIndex, int16_t(subMesh), int16_t(pass), argsBuffer, argsOffset, sheet, source};
}

void RenderingCommandBuffer::SetComputeValueParam(int32_t shader, int32_t name, const void* values, int32_t byteCount)
{
    // A negative count converted to size_t would become an enormous size, so it is treated as no
    // data; the command is still recorded with a count of 0.
    if (byteCount < 0)
        byteCount = 0;
    // The values share the command's reservation: four floats give a 12-byte header plus 16 bytes,
    // 28 in all.
    rendercommand::SetComputeValueParam* command = Append<rendercommand::SetComputeValueParam>(kRenderCommandSetComputeValueParam, size_t(byteCount));
    if (command == nullptr)
        return;
    *command = rendercommand::SetComputeValueParam{shader, name, byteCount};
    // command + 1 is the first byte after the header, where the extra bytes were reserved.
    if (byteCount != 0)
        memcpy(command + 1, values, size_t(byteCount));
}

void RenderingCommandBuffer::SetComputeTextureParam(int32_t shader, int32_t kernel, int32_t name, const RenderTargetIdentifier& texture)
{
    // Stores the instance id directly, with no entry in the texture list, so this command needs no
    // index to be resolved.
    if (rendercommand::SetComputeTextureParam* command = Append<rendercommand::SetComputeTextureParam>(kRenderCommandSetComputeTextureParam))
        *command = rendercommand::SetComputeTextureParam{shader, kernel, name, texture.instanceID, texture.type, texture.nameID};
}

void RenderingCommandBuffer::SetComputeBufferParam(int32_t shader, int32_t kernel, int32_t name, uint32_t buffer)
{
    if (rendercommand::SetComputeBufferParam* command = Append<rendercommand::SetComputeBufferParam>(kRenderCommandSetComputeBufferParam))
        *command = rendercommand::SetComputeBufferParam{shader, kernel, name, buffer};
}

void RenderingCommandBuffer::DispatchCompute(int32_t shader, int32_t kernel, uint32_t x, uint32_t y, uint32_t z)
{
    // Both dispatch forms use one command; this one leaves the argument buffer and offset at 0.
    if (rendercommand::DispatchCompute* command = Append<rendercommand::DispatchCompute>(kRenderCommandDispatchCompute))
        *command = rendercommand::DispatchCompute{shader, kernel, x, y, z, 0, 0};
}

void RenderingCommandBuffer::DispatchComputeIndirect(int32_t shader, int32_t kernel, uint32_t argsBuffer, uint32_t argsOffset)
{
    // The group counts are 0 because they come from the argument buffer.
    if (rendercommand::DispatchCompute* command = Append<rendercommand::DispatchCompute>(kRenderCommandDispatchCompute))
        *command = rendercommand::DispatchCompute{shader, kernel, 0, 0, 0, argsBuffer, argsOffset};
}

void RenderingCommandBuffer::CopyCounterValue(uint32_t source, uint32_t destination, uint32_t offset)
{
    // The 32-bit handles widen to the 8-byte slots of the payload, which is also what gives this
    // command its 8-byte alignment.
    if (rendercommand::CopyCounterValue* command = Append<rendercommand::CopyCounterValue>(kRenderCommandCopyCounterValue))
        *command = rendercommand::CopyCounterValue{source, destination, offset};
}

void RenderingCommandBuffer::SetRenderTarget(const RenderTargetIdentifier& target, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice)
{
    // An entry is added even when the target is a built-in type or a temporary name; its id is
    // then whatever the identifier carries, 0 when unused.
    const int32_t index = m_RenderTargets.Append(target.instanceID);
    if (rendercommand::SetRenderTarget* command = Append<rendercommand::SetRenderTarget>(kRenderCommandSetRenderTarget))
        *command = rendercommand::SetRenderTarget{index, target.type, target.nameID, mipLevel, cubeFace, depthSlice};
}

// Records up to eight colours and a depth target as one fixed-size command. The result tells
// whether the arguments were accepted.
bool RenderingCommandBuffer::SetRenderTargets(const RenderTargetIdentifier* colors, int32_t colorCount, const RenderTargetIdentifier& depth)
{
    // The count indexes eight-entry arrays in the payload, so 9 would write past them, and at
    // least one colour is required.
    if (colorCount < 1 || colorCount > 8 || colors == nullptr)
    {
        ErrorString("Invalid color buffer count for SetRenderTarget");
        return false;
    }
    // Built in a local first and written in one assignment, so the target list is complete before
    // the stream is touched.
    rendercommand::SetRenderTargetMulti multi = rendercommand::SetRenderTargetMulti();
    multi.colorCount = colorCount;
    for (int32_t i = 0; i < 8; ++i)
    {
        // Unused slots get type 0 and name id -1, so they name neither a built-in target nor a
        // temporary one. The index 0 in them is a filler, since 0 is also a valid position;
        // readers must go by colorCount.
        multi.colorTargets[i] = 0;
        multi.colorTypes[i] = 0;
        multi.colorNameIDs[i] = -1;
    }
    for (int32_t i = 0; i < colorCount; ++i)
    {
        multi.colorTargets[i] = m_RenderTargets.Append(colors[i].instanceID);
        multi.colorTypes[i] = colors[i].type;
        multi.colorNameIDs[i] = colors[i].nameID;
    }
    multi.depthTarget = m_RenderTargets.Append(depth.instanceID);
    multi.depthType = depth.type;
    multi.depthNameID = depth.nameID;
    // Defaults for the form without a sub-resource; SetRenderTargetColorDepth overwrites these
    // three after recording.
    multi.mipLevel = 0;
    multi.cubeFace = -1;
    multi.depthSlice = 0;
    if (rendercommand::SetRenderTargetMulti* command = Append<rendercommand::SetRenderTargetMulti>(kRenderCommandSetRenderTargetMulti))
        *command = multi;
    return true;
}

void RenderingCommandBuffer::SetRenderTargetColorDepth(const RenderTargetIdentifier& color, const RenderTargetIdentifier& depth, int32_t mipLevel,
                                                       int32_t cubeFace, int32_t depthSlice)
{
    // A single colour is passed as an array of one, which reuses the checks and the list handling
    // above.
    if (!SetRenderTargets(&color, 1, depth))
        return;
    // The command just written is the last 124 bytes of the stream.
    rendercommand::SetRenderTargetMulti* command = reinterpret_cast<rendercommand::SetRenderTargetMulti*>(
        m_Buffer.GetData() + m_Buffer.GetUsedSize() - sizeof(rendercommand::SetRenderTargetMulti));
    // Works because the payload size, 124, is a multiple of 4 and nothing is appended in between.
    // Adding another command or trailing bytes to SetRenderTargets would make these writes hit the
    // wrong place.
    command->mipLevel = mipLevel;
    command->cubeFace = cubeFace;
    command->depthSlice = depthSlice;
}

void RenderingCommandBuffer::SetRandomWriteTargetTexture(int32_t slot, const RenderTargetIdentifier& target)
{
    const int32_t index = m_RenderTargets.Append(target.instanceID);
    if (rendercommand::SetRandomWriteTargetTexture* command = Append<rendercommand::SetRandomWriteTargetTexture>(kRenderCommandSetRandomWriteTargetTexture))
        *command = rendercommand::SetRandomWriteTargetTexture{slot, index};
}

void RenderingCommandBuffer::SetRandomWriteTargetBuffer(int32_t slot, uint32_t buffer, bool preserveCounter)
{
    if (rendercommand::SetRandomWriteTargetBuffer* command = Append<rendercommand::SetRandomWriteTargetBuffer>(kRenderCommandSetRandomWriteTargetBuffer))
    {
        // Fields are set one by one on the zeroed struct, so the three padding bytes before the
        // handle stay 0.
        command->slot = slot;
        command->preserveCounter = preserveCounter ? 1 : 0;
        command->buffer = buffer;
    }
}

void RenderingCommandBuffer::ClearRandomWriteTargets()
{
    // No payload, so the stream grows by the 4-byte code alone.
    AppendCommand(kRenderCommandClearRandomWriteTargets, 0, 4);
}

void RenderingCommandBuffer::SetViewport(const RectInt& rect)
{
    if (rendercommand::SetViewport* command = Append<rendercommand::SetViewport>(kRenderCommandSetViewport))
        *command = rendercommand::SetViewport{rect.x, rect.y, rect.width, rect.height};
}

void RenderingCommandBuffer::CopyTexture(const RenderTargetIdentifier& source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
                                         int32_t width, int32_t height, const RenderTargetIdentifier& destination, int32_t destinationElement,
                                         int32_t destinationMip, int32_t destinationX, int32_t destinationY, int32_t mode)
{
    // Both ends go into the texture list, unlike Blit, whose destination goes into the
    // render-target list.
    const int32_t sourceIndex = m_Textures.Append(source.instanceID);
    const int32_t destinationIndex = m_Textures.Append(destination.instanceID);
    if (rendercommand::CopyTexture* command = Append<rendercommand::CopyTexture>(kRenderCommandCopyTexture))
        *command = rendercommand::CopyTexture{sourceIndex,        source.type,          source.nameID,      sourceElement,    sourceMip,
                                              sourceX,            sourceY,              width,              height,           destinationIndex,
                                              destination.type,   destination.nameID,   destinationElement, destinationMip,   destinationX,
                                              destinationY,       mode};
}

void RenderingCommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination, int32_t material, int32_t pass,
                                  const float scale[2], const float offset[2])
{
    // Three lists take part: the source among the textures, the destination among the targets and
    // the material among the materials. Looking an index up in another list would give an
    // unrelated object.
    const int32_t sourceIndex = m_Textures.Append(source.instanceID);
    const int32_t destinationIndex = m_RenderTargets.Append(destination.instanceID);
    const int32_t materialIndex = m_Materials.Append(material);
    if (rendercommand::Blit* command = Append<rendercommand::Blit>(kRenderCommandBlit))
    {
        *command = rendercommand::Blit{sourceIndex, source.type, source.nameID, destinationIndex, destination.type, destination.nameID,
                                       materialIndex, int16_t(pass), 0, {scale[0], scale[1]}, {offset[0], offset[1]}};
    }
}

void RenderingCommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, const float color[4], float depth)
{
    // Colour only gives 1, depth only gives 6, both give 7 and neither gives 0, which is still
    // recorded. The stencil value written with the command is 0.
    const uint32_t flags = (clearColor ? 1u : 0u) | (clearDepth ? 6u : 0u);
    if (rendercommand::ClearRenderTarget* command = Append<rendercommand::ClearRenderTarget>(kRenderCommandClearRenderTarget))
        *command = rendercommand::ClearRenderTarget{{color[0], color[1], color[2], color[3]}, flags, depth, 0};
}

bool RenderingCommandBuffer::GetTemporaryRT(int32_t nameID, const RecordedRenderTextureDesc& desc, int32_t filterMode, bool deriveUsage)
{
    // Sizes come from script: refuse what no device could create instead of asking the pool.
    // Sides below 1 would otherwise be read as fractions of the current camera's size.
    const int32_t maxSize = GetGraphicsCaps().maxRenderTextureSize;
    const int32_t samples = desc.antiAliasing;
    // Only these four sample counts pass; 0 is refused as well, so callers without anti-aliasing
    // must give 1.
    const bool samplesValid = samples == 1 || samples == 2 || samples == 4 || samples == 8;
    if (desc.width < 1 || desc.height < 1 || desc.width > maxSize || desc.height > maxSize || !samplesValid || desc.volumeDepth < 1 ||
        (desc.dimension != 2 && desc.dimension != 5))
    {
        // The text includes the sizes and the buffer's name, so different bad descriptors give
        // different messages. snprintf cuts a long name to fit the 256 bytes.
        char message[256];
        snprintf(message, sizeof(message),
                 "CommandBuffer.GetTemporaryRT: invalid descriptor (%d x %d, %d samples, depth %d, dimension %d) for '%s'; nothing is acquired",
                 desc.width, desc.height, samples, desc.volumeDepth, desc.dimension, m_Name.c_str());
        LogMessageOnce(message, kLogError, 0);
        return false;
    }
    if (rendercommand::GetTemporaryRT* command = Append<rendercommand::GetTemporaryRT>(kRenderCommandGetTemporaryRT))
    {
        // Nothing is created at this point: the name id and the description go into the stream,
        // and the texture is a matter for the execution.
        command->nameID = nameID;
        command->desc = desc;
        command->filterMode = filterMode;
        command->deriveUsage = deriveUsage ? 1 : 0;
    }
    return true;
}

bool RenderingCommandBuffer::GetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthBits, int32_t filterMode, int32_t format,
                                            int32_t readWrite, int32_t antiAliasing, bool randomWrite, int32_t memorylessMode)
{
    // Fixes the volume depth at 1 and the dimension at 2, then goes through the descriptor form,
    // so the same limits apply.
    return GetTemporaryRT(nameID, DescFromArguments(width, height, 1, 2, depthBits, format, readWrite, antiAliasing, randomWrite, memorylessMode),
                          filterMode, true);
}

bool RenderingCommandBuffer::GetTemporaryRTArray(int32_t nameID, int32_t width, int32_t height, int32_t slices, int32_t depthBits, int32_t filterMode,
                                                 int32_t format, int32_t readWrite, int32_t antiAliasing, bool randomWrite)
{
    // The slice count travels as the volume depth with dimension 5, so 0 slices is refused by the
    // check for a depth below 1. The memoryless mode is always 0 here.
    return GetTemporaryRT(nameID, DescFromArguments(width, height, slices, 5, depthBits, format, readWrite, antiAliasing, randomWrite, 0), filterMode,
                          true);
}

void RenderingCommandBuffer::ReleaseTemporaryRT(int32_t nameID)
{
    // Carries the name id alone. It is recorded without checking that a matching acquire came
    // earlier in the stream.
    if (rendercommand::ReleaseTemporaryRT* command = Append<rendercommand::ReleaseTemporaryRT>(kRenderCommandReleaseTemporaryRT))
        command->nameID = nameID;
}

void RenderingCommandBuffer::SetGlobalFloat(int32_t name, float value)
{
    if (rendercommand::SetGlobalFloat* command = Append<rendercommand::SetGlobalFloat>(kRenderCommandSetGlobalFloat))
        *command = rendercommand::SetGlobalFloat{name, value};
}

void RenderingCommandBuffer::SetGlobalVector(int32_t name, const float value[4])
{
    if (rendercommand::SetGlobalVector* command = Append<rendercommand::SetGlobalVector>(kRenderCommandSetGlobalVector))
    {
        command->name = name;
        // value is an array parameter, that is, a pointer, so the size is taken from the 16-byte
        // field in the payload.
        memcpy(command->value, value, sizeof(command->value));
    }
}

void RenderingCommandBuffer::SetGlobalMatrix(int32_t name, const Matrix4x4f& value)
{
    if (rendercommand::SetGlobalMatrix* command = Append<rendercommand::SetGlobalMatrix>(kRenderCommandSetGlobalMatrix))
        *command = rendercommand::SetGlobalMatrix{name, value};
}

void RenderingCommandBuffer::SetGlobalTexture(int32_t name, const RenderTargetIdentifier& texture)
{
    // The list entry keeps an id and not a pointer, so the object is looked up when the buffer
    // runs.
    const int32_t index = m_Textures.Append(texture.instanceID);
    if (rendercommand::SetGlobalTexture* command = Append<rendercommand::SetGlobalTexture>(kRenderCommandSetGlobalTexture))
        *command = rendercommand::SetGlobalTexture{name, index, texture.type, texture.nameID};
}

void RenderingCommandBuffer::SetGlobalBuffer(int32_t name, uint32_t buffer)
{
    if (rendercommand::SetGlobalBuffer* command = Append<rendercommand::SetGlobalBuffer>(kRenderCommandSetGlobalBuffer))
        *command = rendercommand::SetGlobalBuffer{name, buffer};
}

// Shared by the three array forms, which differ in code and element size. The reader derives the
// length from the code and count, so elementSize must match what the code stands for.
void RenderingCommandBuffer::SetGlobalArray(int32_t code, int32_t name, const void* values, int32_t count, size_t elementSize)
{
    // An empty or null array records nothing, and the global keeps whatever value it had.
    if (count <= 0 || values == nullptr)
        return;
    const size_t bytes = size_t(count) * elementSize;
    // For three vectors this reserves an 8-byte header and 3 * 16 = 48 value bytes in one block.
    rendercommand::SetGlobalArray* command = Append<rendercommand::SetGlobalArray>(code, bytes);
    if (command == nullptr)
        return;
    *command = rendercommand::SetGlobalArray{name, count};
    memcpy(command + 1, values, bytes);
}

void RenderingCommandBuffer::SetGlobalFloatArray(int32_t name, const float* values, int32_t count)
{
    SetGlobalArray(kRenderCommandSetGlobalFloatArray, name, values, count, sizeof(float));
}

void RenderingCommandBuffer::SetGlobalVectorArray(int32_t name, const float* values, int32_t count)
{
    // The count is in vectors, not floats: two vectors read eight floats from the caller's array.
    SetGlobalArray(kRenderCommandSetGlobalVectorArray, name, values, count, 4 * sizeof(float));
}

void RenderingCommandBuffer::SetGlobalMatrixArray(int32_t name, const Matrix4x4f* values, int32_t count)
{
    SetGlobalArray(kRenderCommandSetGlobalMatrixArray, name, values, count, sizeof(Matrix4x4f));
}

void RenderingCommandBuffer::SetShaderKeyword(int32_t keyword, bool enable)
{
    // Checked at recording, so an index outside the keyword range never enters the stream.
    if (keyword < 0 || keyword >= kMaxShaderKeywords)
    {
        ErrorStringFormat("CommandBuffer '%s': shader keyword index %d is outside 0 to %d and is not recorded", m_Name.c_str(), keyword,
                          kMaxShaderKeywords - 1);
        return;
    }
    if (rendercommand::SetShaderKeyword* command = Append<rendercommand::SetShaderKeyword>(kRenderCommandSetShaderKeyword))
    {
        command->keyword = keyword;
        command->enable = enable ? 1 : 0;
    }
}

void RenderingCommandBuffer::SetShaderKeyword(const char* name, bool enable)
{
    // A null name is replaced by an empty string, so the look-up never receives null. An unknown
    // name is created, as the function's name says, and the index it gives still passes the range
    // check above.
    SetShaderKeyword(GetOrCreateShaderKeyword(name != nullptr ? name : ""), enable);
}

// Either matrix may be null. The payload has a fixed size, so identity fills the missing slot and
// the two flags record which one was really given.
void RenderingCommandBuffer::SetViewProjectionMatrices(const Matrix4x4f* projection, const Matrix4x4f* view)
{
    rendercommand::SetViewProjectionMatrices* command = Append<rendercommand::SetViewProjectionMatrices>(kRenderCommandSetViewProjectionMatrices);
    if (command == nullptr)
        return;
    Matrix4x4f identity;
    identity.SetIdentity();
    command->projection = projection != nullptr ? *projection : identity;
    command->view = view != nullptr ? *view : identity;
    command->hasProjection = projection != nullptr ? 1 : 0;
    command->hasView = view != nullptr ? 1 : 0;
}

void RenderingCommandBuffer::SetGlobalDepthBias(float bias, float slopeBias)
{
    if (rendercommand::SetGlobalDepthBias* command = Append<rendercommand::SetGlobalDepthBias>(kRenderCommandSetGlobalDepthBias))
        *command = rendercommand::SetGlobalDepthBias{bias, slopeBias};
}

void RenderingCommandBuffer::SetShadowSamplingMode(const RenderTargetIdentifier& texture, int32_t mode)
{
    // The texture goes into the shared texture list; the mode is stored as given, without a range
    // check.
    const int32_t index = m_Textures.Append(texture.instanceID);
    if (rendercommand::SetShadowSamplingMode* command = Append<rendercommand::SetShadowSamplingMode>(kRenderCommandSetShadowSamplingMode))
        *command = rendercommand::SetShadowSamplingMode{index, texture.type, texture.nameID, mode};
}

// Gate for the four plug-in commands, run before anything is appended, so a refused call leaves
// the stream unchanged. A null callback fails the first test and is reported like any other
// refused address.
bool RenderingCommandBuffer::IsPluginCallbackAccepted(void* callback, const char* command) const
{
    // The address is called later as a function: only code of a plug-in the player loaded.
    if (callback != nullptr && IsAddressInNativePlugin(callback))
        return true;
    char message[256];
    // The message names the buffer and the command, which is what helps to find the script at
    // fault.
    snprintf(message, sizeof(message), "CommandBuffer '%s': %s callback %p is not inside a loaded native plug-in and is not recorded", m_Name.c_str(),
             command, callback);
    LogMessageOnce(message, kLogError, 0);
    return false;
}

bool RenderingCommandBuffer::IssuePluginEvent(void* callback, int32_t eventID)
{
    // The result reflects the callback check, so callers learn about a refusal without reading the
    // log.
    if (!IsPluginCallbackAccepted(callback, "IssuePluginEvent"))
        return false;
    if (rendercommand::IssuePluginEvent* command = Append<rendercommand::IssuePluginEvent>(kRenderCommandIssuePluginEvent))
        *command = rendercommand::IssuePluginEvent{callback, eventID};
    return true;
}

bool RenderingCommandBuffer::IssuePluginEventAndData(void* callback, int32_t eventID, void* data)
{
    if (!IsPluginCallbackAccepted(callback, "IssuePluginEventAndData"))
        return false;
    // The data pointer is stored as it is; what it points to is not copied. The memory has to stay
    // valid until the buffer has run, and for each further run or copy.
    if (rendercommand::IssuePluginEventAndData* command = Append<rendercommand::IssuePluginEventAndData>(kRenderCommandIssuePluginEventAndData))
        *command = rendercommand::IssuePluginEventAndData{callback, eventID, data};
    return true;
}

bool RenderingCommandBuffer::IssuePluginCustomBlit(void* callback, uint32_t command, const RenderTargetIdentifier& source,
                                                   const RenderTargetIdentifier& destination, uint32_t commandParam, uint32_t commandFlags)
{
    if (!IsPluginCallbackAccepted(callback, "IssuePluginCustomBlit"))
        return false;
    // Both identifiers are stored whole inside the payload, so this command adds nothing to the
    // texture or target lists.
    if (rendercommand::IssuePluginCustomBlit* record = Append<rendercommand::IssuePluginCustomBlit>(kRenderCommandIssuePluginCustomBlit))
        *record = rendercommand::IssuePluginCustomBlit{callback, command, source, destination, commandParam, commandFlags};
    return true;
}

bool RenderingCommandBuffer::IssuePluginCustomTextureUpdate(void* callback, uint32_t textureID, uint32_t userData)
{
    if (!IsPluginCallbackAccepted(callback, "IssuePluginCustomTextureUpdate"))
        return false;
    if (rendercommand::IssuePluginCustomTextureUpdate* record =
            Append<rendercommand::IssuePluginCustomTextureUpdate>(kRenderCommandIssuePluginCustomTextureUpdate))
        *record = rendercommand::IssuePluginCustomTextureUpdate{callback, textureID, userData};
    return true;
}
