// Command-buffer execution of the compute commands: values, textures and buffers set on a compute
// shader, and its dispatches. Shaders and textures are found again by instance id at execution
// and buffers by their device id among the live ones; a command whose object is gone is skipped
// (with one error for a buffer).
#include "Runtime/Camera/CommandBuffers/Internal/CommandBufferExecution.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/ShaderRuntime/ComputeBufferHandles.h"
#include "Runtime/ShaderRuntime/ComputeShader.h"

using commandbufferexec::ObjectOf;

void CommandBufferExecution::SetComputeValueCommand(const rendercommand::SetComputeValueParam& command)
{
    if (ComputeShader* shader = ObjectOf<ComputeShader>(command.shader))
        shader->SetValueParam(FastPropertyName(command.name), command.byteCount, &command + 1);
}

void CommandBufferExecution::SetComputeTextureCommand(const rendercommand::SetComputeTextureParam& command)
{
    ComputeShader* shader = ObjectOf<ComputeShader>(command.shader);
    if (shader == nullptr)
        return;
    Texture* texture = ObjectOf<Texture>(command.texture);
    if (command.type != -1)
    {
        RenderTexture* target = texture != nullptr && texture->Is<RenderTexture>() ? static_cast<RenderTexture*>(texture) : nullptr;
        if (!m_Buffer.ResolveTarget(command.type, command.nameID, "SetComputeTextureParam", target))
            return;
        if (target != nullptr || texture == nullptr || texture->Is<RenderTexture>())
            texture = target;
    }
    if (texture != nullptr)
        shader->SetTextureParam(command.kernel, FastPropertyName(command.name), texture->GetTextureID(), texture->GetDimension());
}

void CommandBufferExecution::SetComputeBufferCommand(const rendercommand::SetComputeBufferParam& command)
{
    ComputeShader* shader = ObjectOf<ComputeShader>(command.shader);
    ComputeBufferID id = 0;
    GfxBuffer* unused = nullptr;
    if (shader != nullptr && ResolveComputeBuffer(command.buffer, "SetComputeBufferParam", id, unused))
        shader->SetBufferParam(command.kernel, FastPropertyName(command.name), id);
}

void CommandBufferExecution::DispatchComputeCommand(const rendercommand::DispatchCompute& command)
{
    ComputeShader* shader = ObjectOf<ComputeShader>(command.shader);
    if (shader == nullptr)
        return;
    if (command.argsBuffer == 0)
    {
        // Counts past the int range arrive negative and are refused by the shader.
        shader->DispatchComputeShader(command.kernel, int32_t(command.x), int32_t(command.y), int32_t(command.z));
        return;
    }
    ComputeBufferID id = 0;
    GfxBuffer* unused = nullptr;
    if (ResolveComputeBuffer(command.argsBuffer, "DispatchCompute", id, unused))
        shader->DispatchComputeShaderIndirect(command.kernel, FindScriptComputeBufferByID(id), command.argsOffset);
}
