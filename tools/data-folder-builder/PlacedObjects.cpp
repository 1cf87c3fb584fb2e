/*
 * Holds the building blocks shared by the scene writers: placing an object, attaching a script,
 * filling a mesh, making a one-texel material and compiling an animation clip. Each adds to or
 * fills objects of the level under construction and reports failure by null or false, leaving the
 * caller to stop. They do not undo anything, so objects added before a failure remain in the
 * level.
 */
#include "tools/data-folder-builder/PlacedObjects.h"
#include "Modules/Animation/ClipBuilding/MuscleClipBuilder.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"

namespace databuilder
{
// The object has no parent, so the position is also its world position. It starts with no
// components beyond what AddGameObject gives it; callers add theirs afterwards.
GameObject* AddPlacedObject(FileUnderConstruction& level, const char* name, const Vector3f& position)
{
    GameObject* go = AddGameObject(level, name, nullptr, {});
    if (go == nullptr)
        return nullptr;
    go->QueryComponent<Transform>()->SetPositionWithoutNotification(position);
    MarkStoredActive(*go);
    return go;
}

// Each call adds a MonoScript of its own, even for a class name used before: three boxes with the
// same class get three script objects. Both objects are made before either is changed, so a null
// leaves the game object without a behaviour.
bool AddScript(FileUnderConstruction& level, GameObject& go, const char* className)
{
    MonoScript* script = level.Add<MonoScript>();
    MonoBehaviour* behaviour = level.Add<MonoBehaviour>();
    if (script == nullptr || behaviour == nullptr)
        return false;
    script->SetName(className);
    script->Init(core::string(), core::string(className), core::string(), core::string("Assembly-CSharp.dll"), false);
    go.AppendComponentBare(behaviour);
    behaviour->BindScriptBeforeRead(script->GetInstanceID(), script);
    return true;
}

bool StoreMesh(Mesh& mesh, const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals, const std::vector<Vector2f>& uvs,
    const std::vector<uint16_t>& indices)
{
    // The vertices go in first because the indices refer to them. Indices are 16 bits wide, so a
    // mesh can address at most 65536 vertices.
    mesh.SetVertices(positions.data(), uint32_t(positions.size()));
    mesh.SetNormals(normals.data(), uint32_t(normals.size()));
    mesh.SetUVs(0, uvs.data(), uint32_t(uvs.size()));
    const int32_t kTriangles = 0;
    if (mesh.SetIndices16(indices.data(), uint32_t(indices.size()), 0, kTriangles))
        return true;
    ErrorStringFormat("The data-folder builder cannot store the triangles of the mesh '%s'", mesh.GetName());
    return false;
}

// A material of the first frame's lit shader showing one texel.
Material* AddTexelMaterial(FileUnderConstruction& level, Shader& shader, const char* name, const uint8_t (&texel)[4])
{
    Texture2D* texture = level.Add<Texture2D>();
    Material* material = level.Add<Material>();
    if (texture == nullptr || material == nullptr)
        return nullptr;
    texture->SetName(name);
    material->SetName(name);
    const int kNoMipMaps = 0;
    // One RGBA32 texel is 4 bytes, the size of the array. The parameter is a reference to an array
    // so that sizeof gives 4; a plain pointer would give the pointer's size.
    if (!texture->InitTexture(1, 1, TextureFormat::RGBA32, kNoMipMaps, 1, 1) || !texture->LoadRawTextureData(texel, sizeof(texel)))
    {
        ErrorStringFormat("The data-folder builder cannot store the texel of '%s'", name);
        return nullptr;
    }
    const int32_t kPointFilter = 0;
    const int32_t kClampWrap = 1;
    const int32_t kSRGBColorSpace = 1;
    texture->SetFilterMode(kPointFilter);
    texture->SetWrapMode(kClampWrap);
    texture->SetColorSpaceNoApply(kSRGBColorSpace);
    material->SetShader(&shader);
    FastPropertyName mainTexture;
    mainTexture.Register("_MainTex");
    // The material refers to the texture by instance id, so the texture has to be an object of the
    // level, as added above, and not a temporary.
    material->GetSavedProperties().m_TexEnvs[mainTexture].m_Texture = PPtr<Texture>::FromInstanceID(texture->GetInstanceID());
    return material;
}

// Compiles the curves gathered in info into the clip. The caller adds them beforehand and keeps
// them alive until this returns.
bool StoreAnimatorClip(AnimationClip& clip, MuscleClipBuildInfo& info)
{
    if (!FinalizeMuscleClipBuildInfo(info))
        return false;
    // Writing the clip once gives it the compiled record that the build's parts then fill in place
    // (its offset pointers are relative to where it lies).
    dynamic_array<uint8_t> scratch;
    // The bytes written are thrown away; the call is made for its effect on the clip, whose
    // compiled record is fetched next.
    WriteObjectToByteArray(clip, scratch);
    ClipMuscleConstant* compiled = clip.GetMuscleClip();
    ClipMuscleConstant* built = compiled != nullptr ? BuildMuscleClip(info, clip.GetBindingConstant(), clip.GetRuntimePool()) : nullptr;
    if (built == nullptr)
        return false;
    // Each offset pointer is set anew from the address it resolves to. Copying the built record as
    // a block would carry over offsets measured from the old place, and they would point to the
    // wrong data.
    compiled->m_Clip.Set(built->m_Clip.Get());
    compiled->m_ValueArrayDelta.Set(built->m_ValueArrayDelta.Get());
    compiled->m_ValueArrayDeltaCount = built->m_ValueArrayDeltaCount;
    for (int32_t i = 0; i < kClipIndexArrayCount; ++i)
        compiled->m_IndexArray[i] = built->m_IndexArray[i];
    compiled->m_StartTime = info.startTime;
    compiled->m_StopTime = info.stopTime;
    // The clip plays once and does not start over at its stop time.
    compiled->m_LoopTime = false;
    return true;
}
}
