#pragma once
// Game objects placed in a level from code, with engine components and script behaviours: the
// pieces the builder's worlds (the sample game's, the physics run's) are made of.
#include <cstdint>
#include <vector>
#include "Runtime/Objects/GameObject.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"

class AnimationClip;
class Material;
class Mesh;
struct MuscleClipBuildInfo;
class Shader;
struct Vector2f;
struct Vector3f;

namespace databuilder
{
template <class T>
T* AddComponentTo(FileUnderConstruction& level, GameObject& go)
{
    T* component = level.Add<T>();
    if (component == nullptr)
        return nullptr;
    // As a component added from code: its defaults come from Reset.
    component->Reset();
    go.AppendComponentBare(component);
    return component;
}

// A game object stored active, with its Transform at `position`.
GameObject* AddPlacedObject(FileUnderConstruction& level, const char* name, const Vector3f& position);

// A behaviour running the class `className` of the game's "Assembly-CSharp.dll", with its script.
bool AddScript(FileUnderConstruction& level, GameObject& go, const char* className);

// Stores the vertices and the triangle list in `mesh`; false (logged) when the indices are refused.
bool StoreMesh(Mesh& mesh, const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals, const std::vector<Vector2f>& uvs,
    const std::vector<uint16_t>& indices);

// A material of `shader` whose main texture is one point-sampled sRGB texel; null (logged) when
// the texel cannot be stored.
Material* AddTexelMaterial(FileUnderConstruction& level, Shader& shader, const char* name, const uint8_t (&texel)[4]);

// Compiles the clip's curves gathered in `info` into the form the Animator samples, playing once
// over info's time range; false when the build refuses them.
bool StoreAnimatorClip(AnimationClip& clip, MuscleClipBuildInfo& info);
}
