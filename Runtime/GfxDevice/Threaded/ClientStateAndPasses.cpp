// The client's copy of the base device state (matrices, the state reset, context copies) is kept
// exact on the recording thread before the operation is forwarded or queued; render passes are
// emulated on the client, forwarded or queued depending on the capabilities.
#include <cstring>
#include "Runtime/GfxDevice/Interface/RenderPassSetup.h"
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientDispatch.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

void GfxDeviceClient::SetShaderProperties(uint32_t command, void (GfxDevice::*direct)(const ShaderPropertySheet*), const ShaderPropertySheet* properties)
{
    if (properties == nullptr || properties->GetPropertyCount() == 0)
        return;
    if (!m_Serializing)
        return (m_Real->*direct)(properties);
    const size_t size = properties->GetFlattenedSize();
    if (size > ThreadedCommandStream::kMaxBufferSize)
    {
        ErrorStringFormat("Shader properties of %zu bytes cannot be sent to the render thread", size);
        return;
    }
    m_SheetScratch.resize_uninitialized(size);
    properties->WriteFlattened(m_SheetScratch.data());
    BeginCommand(command);
    m_CurrentStream->WriteValue(uint32_t(size));
    (void)m_CurrentStream->WriteData(m_SheetScratch.data(), uint32_t(size), 4, 4096);
    EndCommand(kAfterNothing);
}

void GfxDeviceClient::SetShaderPropertiesShared(const ShaderPropertySheet* properties)
{
    SetShaderProperties(kGfxCommandSetShaderPropertiesShared, &GfxDevice::SetShaderPropertiesShared, properties);
}

void GfxDeviceClient::SetShaderPropertiesCopied(const ShaderPropertySheet* properties)
{
    SetShaderProperties(kGfxCommandSetShaderPropertiesCopied, &GfxDevice::SetShaderPropertiesCopied, properties);
}

void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_Context.world.SetIdentity();
    m_Context.projectionAsSet.SetIdentity();
    m_Context.worldView.SetIdentity();
    BuiltinShaderParamValues& builtins = m_Context.builtins;
    for (int matrix : {int(kShaderMatProj), int(kShaderMatView), int(kShaderMatViewProj)})
    {
        builtins.GetMatrix(matrix).SetIdentity();
        builtins.changed = 1;
    }
    m_Context.worldViewStale = false;
    GFX_CLIENT_DISPATCH(InvalidateState);
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool invert)
{
    if (invert == m_Context.invertProjection)
        return;
    GfxDevice::SetInvertProjectionMatrix(invert);
    GFX_CLIENT_DISPATCH(SetInvertProjectionMatrix, invert);
}

void GfxDeviceClient::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    GfxDevice::SetWorldMatrixAndType(matrix, transformType);
}

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    GFX_CLIENT_DISPATCH(SetWorldMatrix, matrix);
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    GFX_CLIENT_DISPATCH(SetViewMatrix, matrix);
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    GFX_CLIENT_DISPATCH(SetProjectionMatrix, matrix);
}

void GfxDeviceClient::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    GFX_CLIENT_DISPATCH(UpdateViewProjectionMatrix);
}

// The client holds the matrices itself.
const Matrix4x4f& GfxDeviceClient::GetWorldViewMatrix() { return GfxDevice::GetWorldViewMatrix(); }
const Matrix4x4f& GfxDeviceClient::GetWorldMatrix() { return GfxDevice::GetWorldMatrix(); }
const Matrix4x4f& GfxDeviceClient::GetViewMatrix() { return GfxDevice::GetViewMatrix(); }
const Matrix4x4f& GfxDeviceClient::GetProjectionMatrix() { return GfxDevice::GetProjectionMatrix(); }
const Matrix4x4f& GfxDeviceClient::GetDeviceProjectionMatrix() { return GfxDevice::GetDeviceProjectionMatrix(); }

// A secondary client starts from another client's state; its targets start unbound. The viewport
// and scissor it answers are the other's too: its job's commands run on the real device right after
// the other's, and a job that derives a rectangle from the viewport (a light's scissor) must not
// see the empty one of a fresh client.
// The context is the client's own copy: saving and restoring it never reaches the real device.
void GfxDeviceClient::SaveContextData(GfxContextData& data) { GfxDevice::SaveContextData(data); }
void GfxDeviceClient::RestoreContextData(const GfxContextData& data) { GfxDevice::RestoreContextData(data); }

void GfxDeviceClient::CopyContextDataFrom(GfxDevice& other)
{
    if (&other == this)
        return;
    GfxDevice::CopyContextDataFrom(other);
    memset(m_ActiveColor, 0, sizeof(m_ActiveColor));
    m_ActiveDepth = nullptr;
    m_ActiveColorCount = 0;
    m_SRGBWrite = other.GetSRGBWrite();
    m_Viewport = other.GetViewport();
    m_ScissorEnabled = other.IsScissorEnabled() ? 1 : 0;
    m_ScissorRect = other.GetScissorRect();
}

int GfxDeviceClient::GetDeviceLevel()
{
    return m_Real != nullptr ? m_Real->GetDeviceLevel() : 0;
}

namespace
{
// The pass description of the stream: sub-passes with their index lists, the attachments
// copied (client surfaces in them), the depth attachment.
void WriteIndexList(GfxCommandStream& stream, const dynamic_array<int32_t>& indices)
{
    stream.WriteValue<uint64_t>(indices.size());
    if (!indices.empty())
        stream.WriteBytes(indices.data(), uint32_t(indices.size() * sizeof(int32_t)));
}

void WriteRenderPass(GfxCommandStream& stream, const RenderPassSetup& setup)
{
    stream.WriteValue<uint64_t>(setup.subPasses.size());
    for (const SubPassDesc& sub : setup.subPasses)
    {
        WriteIndexList(stream, sub.inputs);
        WriteIndexList(stream, sub.colorAttachments);
        stream.WriteValue<uint8_t>(sub.readOnlyDepth ? 1 : 0);
    }
    stream.WriteValue<uint64_t>(setup.attachments.size());
    if (!setup.attachments.empty())
    {
        stream.AlignWrite(8);
        stream.WriteBytes(setup.attachments.data(), uint32_t(setup.attachments.size() * sizeof(RenderPassSetup::Attachment)));
    }
    stream.WriteValue<int32_t>(setup.depthAttachment);
}
}

void GfxDeviceClient::BeginRenderPassImpl(const RenderPassSetup& setup)
{
    if (!GetGraphicsCaps().hasNativeRenderPass)
        return GfxDevice::BeginRenderPassImpl(setup);
    if (m_Serializing)
    {
        BeginCommand(kGfxCommandBeginRenderPassImpl);
        WriteRenderPass(*m_CurrentStream, setup);
        EndCommand(kAfterPublish);
        return;
    }
    RenderPassSetup real;
    real.subPasses = setup.subPasses;
    real.attachments = setup.attachments;
    real.depthAttachment = setup.depthAttachment;
    for (RenderPassSetup::Attachment& attachment : real.attachments)
        attachment.surface = DeviceSurfaceOf(attachment.surface);
    m_Real->BeginRenderPass(real);
}

void GfxDeviceClient::NextSubPassImpl()
{
    if (!GetGraphicsCaps().hasNativeRenderPass)
        return GfxDevice::NextSubPassImpl();
    if (!m_Serializing)
        return m_Real->NextSubPass();
    BeginCommand(kGfxCommandNextSubPassImpl);
    EndCommand(kAfterPublish);
}

void GfxDeviceClient::EndRenderPassImpl()
{
    if (!GetGraphicsCaps().hasNativeRenderPass)
        return GfxDevice::EndRenderPassImpl();
    if (!m_Serializing)
        return m_Real->EndRenderPass();
    BeginCommand(kGfxCommandEndRenderPassImpl);
    EndCommand(kAfterPublish);
}
