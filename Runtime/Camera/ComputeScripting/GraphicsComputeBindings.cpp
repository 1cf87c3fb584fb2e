// Script calls that hand a compute buffer to drawing and to material properties: indirect draws
// of Graphics (beside their instanced sibling, whose matrices come from an array), and the buffer
// properties of materials, property blocks and the global sheet. A buffer goes on by
// its device id, 0 for a null buffer or one without a GPU buffer.
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Camera/MeshRendering/MeshIntermediateRenderers.h"
#include "Runtime/Camera/ComputeScripting/ComputeScriptingWiring.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RendererScripting/RendererScriptingWiring.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ShaderRuntime/ComputeBuffer.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
uint32_t BufferIdOf(ScriptingObjectPtr buffer)
{
    const ComputeBuffer* record = GetManagedComputeBuffer(buffer);
    return record != nullptr ? uint32_t(record->GetBufferID()) : 0;
}

void Graphics_DrawProceduralIndirect(int32_t topology, ScriptingObjectPtr arguments, int32_t offset)
{
    const ComputeBuffer* record = GetManagedComputeBuffer(arguments);
    if (record == nullptr)
    {
        ErrorString("Graphics.DrawProceduralIndirect with null buffer");
        return;
    }
    // A negative offset wraps far past the buffer and is refused by the draw.
    DrawProceduralIndirect(topology, record->GetBufferID(), uint32_t(offset), record->GetByteSize());
}

void Graphics_DrawMeshInstancedIndirect(ScriptingObjectPtr mesh, int32_t subMesh, ScriptingObjectPtr material, const AABB* bounds,
                                        ScriptingObjectPtr arguments, int32_t offset, ScriptingObjectPtr properties, int32_t castShadows,
                                        uint8_t receiveShadows, int32_t layer, ScriptingObjectPtr camera)
{
    const ComputeBuffer* record = GetManagedComputeBuffer(arguments);
    if (record == nullptr)
        RaiseNullReferenceException("GetRef");
    PendingScriptingException pending;
    Mesh* native = static_cast<Mesh*>(ResolveReceiver(mesh, pending));
    if (!pending.IsSet())
        (void)ResolveReceiver(material, pending);
    RaisePending(pending);
    RaiseNullReferenceIfNull(bounds);
    MeshDrawSettings settings;
    settings.mesh = native;
    settings.subMesh = subMesh;
    settings.materialID = GetInstanceIDFromScriptingObject(material);
    settings.properties = GetPropertyBlockSheet(properties);
    settings.castShadows = uint8_t(castShadows);
    settings.receiveShadows = receiveShadows != 0;
    settings.layer = layer;
    settings.cameraID = GetInstanceIDFromScriptingObject(camera);
    (void)DrawMeshInstancedIndirect(settings, *bounds, record->GetBufferID(), uint32_t(offset));
}

// The instanced sibling of the indirect draw: the matrices come from the script's array. The count
// is the script's own argument and is checked against the array, since a larger one would read
// past the end of managed memory.
void Graphics_Internal_DrawMeshInstanced(ScriptingObjectPtr mesh, int32_t subMesh, ScriptingObjectPtr material, ScriptingArrayPtr matrices,
                                         int32_t count, ScriptingObjectPtr properties, int32_t castShadows, uint8_t receiveShadows,
                                         int32_t layer, ScriptingObjectPtr camera)
{
    PendingScriptingException pending;
    Mesh* native = static_cast<Mesh*>(ResolveReceiver(mesh, pending));
    if (!pending.IsSet())
        (void)ResolveReceiver(material, pending);
    RaisePending(pending);
    RaiseNullReferenceIfNull(matrices);
    const int32_t length = GetScriptingArrayLength(matrices);
    if (count < 0 || count > length)
        RaiseArgumentException("count (%d) must be between 0 and the length of the matrices array (%d)", count, length);
    MeshDrawSettings settings;
    settings.mesh = native;
    settings.subMesh = subMesh;
    settings.materialID = GetInstanceIDFromScriptingObject(material);
    settings.properties = GetPropertyBlockSheet(properties);
    settings.castShadows = uint8_t(castShadows);
    settings.receiveShadows = receiveShadows != 0;
    settings.layer = layer;
    settings.cameraID = GetInstanceIDFromScriptingObject(camera);
    const Matrix4x4f* elements = count > 0 ? static_cast<const Matrix4x4f*>(GetScriptingArrayElementPtr(matrices, 0, int32_t(sizeof(Matrix4x4f)))) : nullptr;
    (void)DrawMeshInstanced(settings, elements, count);
}

void Material_SetBufferImpl(ScriptingObjectPtr self, int32_t name, ScriptingObjectPtr buffer)
{
    const uint32_t id = BufferIdOf(buffer);
    PendingScriptingException pending;
    Material* material = static_cast<Material*>(ResolveReceiver(self, pending));
    RaisePending(pending);
    material->SetBuffer(FastPropertyName(name), id);
}

void MaterialPropertyBlock_SetBufferImpl(ScriptingObjectPtr self, int32_t name, ScriptingObjectPtr buffer)
{
    const uint32_t id = BufferIdOf(buffer);
    ShaderPropertySheet* sheet = GetPropertyBlockSheet(self);
    if (sheet == nullptr)
        RaiseNullReferenceException("GetRef");
    sheet->SetBuffer(FastPropertyName(name), id, kShaderPropFlagNone);
}

// The global sheet is the one every pass reads when neither material nor block names the buffer.
void Shader_SetGlobalBuffer(int32_t name, ScriptingObjectPtr buffer)
{
    GetDefaultPassContext().properties->SetBuffer(FastPropertyName(name), BufferIdOf(buffer), kShaderPropFlagNone);
}

const InternalCallEntry kGraphicsComputeCalls[] = {
    {"TovanEngine.Graphics::DrawProceduralIndirect", reinterpret_cast<const void*>(Graphics_DrawProceduralIndirect)},
    {"TovanEngine.Graphics::Internal_DrawMeshInstanced", reinterpret_cast<const void*>(Graphics_Internal_DrawMeshInstanced)},
    {"TovanEngine.Graphics::INTERNAL_CALL_Internal_DrawMeshInstancedIndirect", reinterpret_cast<const void*>(Graphics_DrawMeshInstancedIndirect)},
    {"TovanEngine.Material::SetBufferImpl", reinterpret_cast<const void*>(Material_SetBufferImpl)},
    {"TovanEngine.MaterialPropertyBlock::SetBufferImpl", reinterpret_cast<const void*>(MaterialPropertyBlock_SetBufferImpl)},
    {"TovanEngine.Shader::SetGlobalBuffer", reinterpret_cast<const void*>(Shader_SetGlobalBuffer)},
    {nullptr, nullptr},
};
}

void RegisterGraphicsComputeBindings()
{
    RegisterInternalCallBlock(kGraphicsComputeCalls);
}
