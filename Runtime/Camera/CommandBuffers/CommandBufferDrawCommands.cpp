// The draw commands of an execution: each applies the material's passes with the material's
// keywords added for the command, then draws the renderer's node, the mesh, procedural geometry
// or instances.
#include <cstdio>
#include "Runtime/Camera/CommandBuffers/Internal/CommandBufferExecution.h"
#include "Runtime/Camera/MeshRendering/MeshNodeBatching.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/InstancedDrawing.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderProgram.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// DrawMeshInstancedCommand passes this index to ForEachPass, which enables it on top of the
// material's own keywords for that one command.
const int kInstancingKeyword = 25;
// The indirect instanced draw enables this one instead of kInstancingKeyword; the other draw
// commands pass -1 and add no keyword.
const int kProceduralInstancingKeyword = 26;
const float kMatrixScaleTolerance = 1e-5f;

// ForEachPass indexes this table with the command code, so the six draw codes must run from 0 to 5
// in exactly this order. Each text takes one int, the rejected pass index.
const char* const kInvalidPassMessages[6] = {
    "RenderingCommandBuffer: invalid pass index %i in DrawRenderer",
    "RenderingCommandBuffer: invalid pass index %i in DrawMesh",
    "RenderingCommandBuffer: invalid pass index %i in DrawProcedural",
    "RenderingCommandBuffer: invalid pass index %i in DrawProceduralIndirect",
    "RenderingCommandBuffer: invalid pass index %i in DrawMeshInstanced",
    "RenderingCommandBuffer: invalid pass index %i in DrawMeshInstancedIndirect",
};
}

// Shared by the draw commands. It checks the material and pass index, merges keywords, applies
// each chosen pass and calls `draw` with the vertex channels that pass reads and its programs. A
// return inside `draw` ends only that pass, not the loop.
template<class Draw>
void CommandBufferExecution::ForEachPass(int32_t code, int32_t materialIndex, int32_t pass, int extraKeyword, Draw&& draw)
{
    // A negative index means no material, and then nothing is drawn. The sign test comes first
    // because the cast to size_t would turn -1 into a huge number.
    if (materialIndex < 0 || size_t(materialIndex) >= m_Buffer.m_ResolvedMaterialData.size())
        return;
    SharedMaterialData* data = m_Buffer.m_ResolvedMaterialData[size_t(materialIndex)];
    Shader* shader = m_Buffer.m_ResolvedShaders[size_t(materialIndex)];
    SubShader* subShader = commandbufferexec::ActiveSubShaderOf(shader);
    // Either can be null for a material or shader that could not be resolved; the command is then
    // dropped without a message.
    if (data == nullptr || subShader == nullptr)
        return;
    const int32_t passCount = subShader->GetPassCount();
    // A pass of -1 asks for all passes and is exempt from the range check. With 3 passes, 0 to 2
    // are accepted, while 3 or -2 is logged and draws nothing.
    if (pass != -1 && (pass < 0 || pass >= passCount))
    {
        char message[256];
        snprintf(message, sizeof(message), kInvalidPassMessages[code], pass);
        commandbufferexec::LogErrorOnce(message);
        return;
    }
    // The context is shared by the whole execution, so its keywords are copied here and put back
    // after the loop. Any new exit between the two must restore them too, or this material's
    // keywords would leak into later commands.
    const ShaderKeywordSet saved = m_Context.keywords;
    // Keywords are only added: one already on in the context stays on even if the material does
    // not have it.
    for (int w = 0; w < 4; ++w)
        m_Context.keywords.words[w] |= data->m_Keywords[w];
    if (extraKeyword >= 0)
        m_Context.keywords.Enable(extraKeyword);
    // The range is half open. With 3 passes, -1 gives 0 to 3 and runs all of them; pass 2 gives 2
    // to 3 and runs only the last.
    const int32_t first = pass == -1 ? 0 : pass;
    const int32_t last = pass == -1 ? passCount : pass + 1;
    for (int32_t p = first; p < last; ++p)
    {
        // Cleared for each pass, so a stage the pass does not fill reads as null rather than as
        // the previous pass's program.
        ShaderSubProgram* programs[kInstancingStageCount] = {};
        const int32_t channels = data->ApplyPass(m_Context, shader, subShader->GetPass(p), p, true, m_HasGrabs ? &m_Grabs : nullptr, programs, nullptr);
        // -1 means the pass was not applied. It is tested before the cast below, which would make
        // it a mask with every channel set. Using `continue` keeps the keyword restore reachable.
        if (channels == -1)
            continue;
        draw(uint32_t(channels), programs, *data);
    }
    m_Context.keywords = saved;
}

// Draws one renderer through its own node's callback, with the command's material in place of the
// one the node would use.
void CommandBufferExecution::DrawRendererCommand(const rendercommand::DrawRenderer& command)
{
    const int32_t nodeIndex = m_Buffer.m_NodeIndices[size_t(command.nodeSource)];
    // A negative index means the renderer has no node in this queue, so there is nothing to draw.
    if (nodeIndex < 0)
        return;
    const RenderNode& node = m_Queue.GetNode(uint32_t(nodeIndex));
    m_Device.SetWorldMatrixAndType(node.rendererData.worldMatrix, int(node.rendererData.transformType));
    ForEachPass(kRenderCommandDrawRenderer, command.materialIndex, command.pass, -1, [&](uint32_t channels, ShaderSubProgram**, SharedMaterialData&) {
        // The node is looked up again by index for every pass, so no reference into the queue is
        // held while passes are being applied.
        const RenderNode& drawn = m_Queue.GetNode(uint32_t(nodeIndex));
        // A node without a callback cannot draw itself; its pass has been applied but nothing
        // follows.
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

// The mesh's buffers come from a node in the queue, but the transform comes from the command, so
// the node's own matrix plays no part.
void CommandBufferExecution::DrawMeshCommand(const rendercommand::DrawMesh& command)
{
    const int32_t nodeIndex = m_Buffer.m_NodeIndices[size_t(command.nodeSource)];
    if (nodeIndex < 0)
        return;
    // The transform type is worked out from the recorded matrix, since there is no renderer to
    // supply one; the tolerance decides how far its scale may drift and still count as the simpler
    // kind.
    m_Device.SetWorldMatrixAndType(command.matrix, int(ClassifyMatrixScale(command.matrix, kMatrixScaleTolerance)));
    const ShaderPropertySheet* block = PropertySheet(command.propertySheet);
    ForEachPass(kRenderCommandDrawMesh, command.materialIndex, command.pass, -1, [&](uint32_t channels, ShaderSubProgram**, SharedMaterialData&) {
        // Set after ApplyPass and again for every pass, so the block's values are laid over the
        // ones the material has just applied.
        if (block != nullptr)
            m_Device.SetShaderPropertiesCopied(block);
        InstancedMeshBuffers buffers;
        DrawBuffersRange range;
        // Preparation depends on the channels this pass reads, so it is repeated for each pass; if
        // it fails, only this pass goes undrawn.
        if (PrepareMeshNodeBuffers(m_Queue.GetNode(uint32_t(nodeIndex)).customData, channels, command.subMesh, buffers, range))
        {
            // The same preparation serves the instanced draws, so the count for a plain draw is
            // filled in here.
            range.instanceCount = 1;
            m_Device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration);
        }
    });
}

void CommandBufferExecution::DrawProceduralCommand(const rendercommand::DrawProcedural& command)
{
    // Tested before the world matrix is set, so a command whose material is gone leaves the
    // device's state untouched.
    if (m_Buffer.m_ResolvedMaterialData[size_t(command.materialIndex)] == nullptr)
        return;
    // The type is passed as a fixed 1 here, where DrawMeshCommand derives it from the matrix.
    m_Device.SetWorldMatrixAndType(command.matrix, 1);
    const ShaderPropertySheet* block = PropertySheet(command.propertySheet);
    ForEachPass(kRenderCommandDrawProcedural, command.materialIndex, command.pass, -1, [&](uint32_t, ShaderSubProgram**, SharedMaterialData&) {
        if (block != nullptr)
            m_Device.SetShaderPropertiesCopied(block);
        // No vertex or index buffers are bound: the shader builds its vertices from the vertex and
        // instance ids, so the channel mask is ignored.
        m_Device.DrawProcedural(command.topology, command.vertexCount, command.instanceCount);
    });
}

// Like DrawProceduralCommand, except that the counts are read from a compute buffer at draw time.
void CommandBufferExecution::DrawProceduralIndirectCommand(const rendercommand::DrawProceduralIndirect& command)
{
    if (m_Buffer.m_ResolvedMaterialData[size_t(command.materialIndex)] == nullptr)
        return;
    m_Device.SetWorldMatrixAndType(command.matrix, 1);
    const ShaderPropertySheet* block = PropertySheet(command.propertySheet);
    ForEachPass(kRenderCommandDrawProceduralIndirect, command.materialIndex, command.pass, -1, [&](uint32_t, ShaderSubProgram**, SharedMaterialData&) {
        ComputeBufferID args = 0;
        GfxBuffer* buffer = nullptr;
        // Resolved before the block is set, so a stale buffer changes no properties. The lookup
        // runs for every pass, and the error is logged once.
        if (!ResolveComputeBuffer(command.argsBuffer, "DrawProceduralIndirect", args, buffer))
            return;
        if (block != nullptr)
            m_Device.SetShaderPropertiesCopied(block);
        m_Device.DrawProceduralIndirect(command.topology, args, command.argsOffset);
    });
}

// Draws a mesh many times from per-instance arrays held in the property sheet. No world matrix is
// set on the device, because the matrices come from those arrays.
void CommandBufferExecution::DrawMeshInstancedCommand(const rendercommand::DrawMeshInstanced& command)
{
    const int32_t nodeIndex = m_Buffer.m_NodeIndices[size_t(command.nodeSource)];
    // Without a block the command holds no matrices: nothing to draw.
    const ShaderPropertySheet* block = PropertySheet(command.propertySheet);
    if (nodeIndex < 0 || block == nullptr)
        return;
    // The keyword must be on before the passes are applied, because the programs handed to the
    // callback are the ones ApplyPass chose under it.
    ForEachPass(kRenderCommandDrawMeshInstanced, command.materialIndex, command.pass, kInstancingKeyword,
                [&](uint32_t channels, ShaderSubProgram** programs, SharedMaterialData& data) {
                    // The layout is built from the parameters of the programs in use; a stage
                    // without a program stays null.
                    const GpuProgramParameters* stages[kInstancingStageCount] = {};
                    for (int s = 0; s < kInstancingStageCount; ++s)
                        stages[s] = programs[s] != nullptr ? programs[s]->GetParameters() : nullptr;
                    InstancingLayout layout;
                    BuildInstancingLayout(layout, stages);
                    // Points into the material's data without copying, so the layout must not be
                    // used after this callback.
                    layout.defaultsSheet = &data.m_Properties;
                    InstancedMeshBuffers buffers;
                    DrawBuffersRange range;
                    // A layout with room for no instances means the chosen programs cannot take
                    // instance data, and the pass is skipped.
                    if (layout.maxInstanceCount != 0 &&
                        PrepareMeshNodeBuffers(m_Queue.GetNode(uint32_t(nodeIndex)).customData, channels, command.subMesh, buffers, range))
                        DrawMeshInstancedFromArrays(m_Device, layout, *block, buffers, range);
                });
}

// The block is optional here, unlike in DrawMeshInstancedCommand, because the instance count comes
// from the argument buffer and not from arrays in the sheet.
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
                    // This draw needs the buffer object and not just its id, so a lookup that
                    // succeeds without one is refused too.
                    if (!ResolveComputeBuffer(command.argsBuffer, "DrawMeshInstancedIndirect", id, args) || args == nullptr ||
                        !PrepareMeshNodeBuffers(m_Queue.GetNode(uint32_t(nodeIndex)).customData, channels, command.subMesh, buffers, range))
                        return;
                    if (block != nullptr)
                        m_Device.SetShaderPropertiesCopied(block);
                    // Only the topology is taken from the prepared range; the counts come from the
                    // argument buffer at the given offset.
                    m_Device.DrawBuffersIndirect(buffers.indexBuffer, buffers.streams, buffers.streamCount, args, command.argsOffset,
                                                 int(range.topology), buffers.declaration);
                });
}
