/*
 * Draws the two eye images onto one target through lens-distortion grids supplied by the VR
 * provider. Update has to run first: it finds the shader, makes the material and turns each eye's
 * grid into a mesh, keeping material and meshes as instance IDs. Draw resolves those IDs and
 * creates nothing, so without a material it returns at once, and an eye without a mesh is left
 * out. Grid indices come from the provider and are checked before a mesh is filled with them.
 */
#include "Modules/VR/Rendering/VRDistortionPass.h"

#include <algorithm>
#include "Modules/VR/Rendering/VREyeBlits.h"
#include "Modules/VR/TovanVRDeviceRecords.h"
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
const char kDistortionShaderName[] = "Hidden/VR/Internal-VRDistortion";
const uint32_t kMaterialHideFlags = 125;
const uint32_t kMeshHideFlags = 61;
const uint32_t kMeshChannels = kChannelMaskVertex | kChannelMaskTexCoord0;

FastPropertyName DistortionMainTex()
{
    static const FastPropertyName s_Name = FastPropertyName::FromName("_MainTex");
    return s_Name;
}

// Looking the object up by ID on each use means that one destroyed elsewhere comes back as null
// and not as a dangling pointer.
template<class T>
T* Resolve(InstanceID id)
{
    return id != kInstanceIDNone ? PPtr<T>::FromInstanceID(id).Get() : nullptr;
}

void DestroyIfAlive(InstanceID& id, Object* object)
{
    if (object != nullptr)
        DestroySingleObject(object);
    id = kInstanceIDNone;
}
} // namespace

// A value of 1 is raised to 2 and 300 is lowered to 256, so BuildMesh can subtract 1 from a side
// without reaching zero cells.
uint32_t VRDistortionGridSide(uint32_t value)
{
    if (value == 0)
        return kVRDistortionGridDefault;
    return std::clamp(value, kVRDistortionGridMin, kVRDistortionGridMax);
}

// The shader is left alone: it was found through the script mapper, not created here.
VRDistortionPass::~VRDistortionPass()
{
    DestroyIfAlive(m_Material, Resolve<Material>(m_Material));
    for (InstanceID& mesh : m_Meshes)
        DestroyIfAlive(mesh, Resolve<Mesh>(mesh));
}

Mesh* VRDistortionPass::GetMesh(int32_t eye) const
{
    return Resolve<Mesh>(m_Meshes[eye == 1 ? 1 : 0]);
}

void VRDistortionPass::Update(const VRDeviceCallbacks& callbacks)
{
    if (m_Shader == nullptr)
        if (ScriptMapper* mapper = GetScriptMapperPtr())
            m_Shader = mapper->FindShader(kDistortionShaderName);
    if (Resolve<Material>(m_Material) == nullptr && m_Shader != nullptr)
        if (Material* material = Material::CreateMaterial(m_Shader, kMaterialHideFlags))
            m_Material = material->GetInstanceID();
    // Asked once, ahead of the loop, so both eyes act on the same answer.
    const bool rebuild = callbacks.distortionMeshChanged != nullptr && callbacks.distortionMeshChanged();
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        Mesh* existing = Resolve<Mesh>(m_Meshes[eye]);
        // An eye whose last build failed has no mesh, so it is tried again on each Update even
        // when the provider reports no change.
        if (existing != nullptr && !rebuild)
            continue;
        // The old mesh goes before the new one is built; if that build fails, the eye is left
        // without a mesh and not with an outdated one.
        DestroyIfAlive(m_Meshes[eye], existing);
        if (Mesh* mesh = NewEyeMesh(callbacks, eye))
            m_Meshes[eye] = mesh->GetInstanceID();
    }
}

Mesh* VRDistortionPass::NewEyeMesh(const VRDeviceCallbacks& callbacks, int32_t eye)
{
    Mesh* mesh = NewObject<Mesh>(kMemBaseObject);
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    if (!BuildMesh(callbacks, eye, *mesh))
    {
        // No ID has been stored for this mesh yet, so nothing else here could destroy it later.
        DestroySingleObject(mesh);
        return nullptr;
    }
    return mesh;
}

bool VRDistortionPass::BuildMesh(const VRDeviceCallbacks& callbacks, int32_t eye, Mesh& mesh)
{
    if (callbacks.getDistortionMesh == nullptr)
        return false;
    const uint32_t columns = VRDistortionGridSide(callbacks.distortionGridColumns);
    const uint32_t rows = VRDistortionGridSide(callbacks.distortionGridRows);
    const uint32_t vertexCount = columns * rows;
    // Each grid cell is two triangles, or six indices. The default 40 x 40 grid has 1600 vertices
    // and 6 * 39 * 39 = 9126 indices.
    const uint32_t indexCount = 6 * (columns - 1) * (rows - 1);
    dynamic_array<Vector2f> positions(kMemTempAlloc);
    dynamic_array<Vector2f> coordinates(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    positions.resize_initialized(vertexCount);
    coordinates.resize_initialized(vertexCount);
    indices.resize_initialized(indexCount, 0u);
    // The provider writes straight into these arrays and trusts the counts, so a shorter array
    // would be written past its end.
    if (positions.size() != vertexCount || coordinates.size() != vertexCount || indices.size() != indexCount)
        return false;
    // A provider that refuses its mesh (it reported why) leaves the eye without one.
    if (!callbacks.getDistortionMesh(eye, columns, rows, &positions[0].x, &coordinates[0].x, indices.data()))
        return false;
    // A provider's index past the grid would make the draw read outside the vertex buffer.
    for (uint32_t index : indices)
        if (index >= vertexCount)
        {
            ErrorStringFormat("VR distortion mesh of eye %d refers to vertex %u of a %u x %u grid; the mesh is not used.", eye, index, columns, rows);
            return false;
        }
    mesh.SetName("DistortMesh");
    mesh.SetHideFlags(kMeshHideFlags);
    mesh.ResizeVertices(vertexCount, kMeshChannels);
    dynamic_array<Vector3f> placed(kMemTempAlloc);
    placed.resize_uninitialized(vertexCount);
    // Both eyes share one target, so x is halved and the right eye shifted: an x of 0.8 lands at
    // 0.4 for the left eye and at 0.9 for the right.
    const float offset = eye == 1 ? 0.5f : 0.0f;
    for (uint32_t i = 0; i < vertexCount; ++i)
        placed[i] = Vector3f(positions[i].x * 0.5f + offset, positions[i].y, 0.0f);
    mesh.SetVertices(placed.data(), vertexCount);
    mesh.SetUVs(0, coordinates.data(), vertexCount);
    if (!mesh.SetIndices(indices.data(), indexCount, 0, kMeshTopologyTriangles, false))
        return false;
    mesh.SetChannelsDirty(kMeshChannels, true);
    mesh.UploadMeshData(false);
    mesh.RecalculateBounds();
    return true;
}

// Both meshes go onto the same bound target, which is the back buffer when target is null.
void VRDistortionPass::Draw(RenderTexture* left, RenderTexture* right, RenderTexture* target)
{
    Material* material = Resolve<Material>(m_Material);
    if (material == nullptr || !IsGfxDevice())
        return;
    BindEyeBlitTarget(target, 0);
    GfxDevice& device = GetGfxDevice();
    RenderTexture* eyes[2] = {left, right};
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    Matrix4x4f identity;
    identity.SetIdentity();
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        Mesh* mesh = Resolve<Mesh>(m_Meshes[eye]);
        // The texture has to be on the material before SetPass applies it for the draw.
        material->SetTexture(DistortionMainTex(), eyes[eye]);
        material->SetTextureScaleAndOffset(DistortionMainTex(), scale, offset);
        const int32_t subShader = material->GetShader() != nullptr ? material->GetShader()->GetActiveSubShaderIndex() : 0;
        const int32_t channels = material->SetPass(0, GetDefaultPassContext(), subShader, false);
        device.LoadFullScreenOrtho(-1.0f, 100.0f);
        if (mesh != nullptr)
            DrawMeshNow(channels == -1 ? kMeshChannels : uint32_t(channels), *mesh, -1, identity, 0);
        // Taken off again so that the material does not keep pointing at an eye texture that may
        // be released before the next draw.
        material->SetTexture(DistortionMainTex(), nullptr);
    }
}
