#pragma once
// Lookups the GI code uses everywhere: loaded objects by instance id without loading them, typed
// by their exact class (derived classes do not match), the Meta pass of a material, and the
// material tests for GI emission.
#include <cstdint>
#include "Runtime/Transfer/InstanceID.h"

class Light;
class LightProbeGroup;
class Material;
class Mesh;
class MeshRenderer;
class Object;
class ShaderPass;
class SubShader;

// Material GI flags (m_LightmapFlags).
enum GIMaterialFlags : uint32_t
{
    kGIRealtimeEmissive = 1,
    kGIBakedEmissive = 2,
    kGIEmissionIsBlack = 4,
};

// Null when the id is not in the instance-id map; never loads.
Object* FindLoadedObject(InstanceID instanceID);
MeshRenderer* FindMeshRenderer(InstanceID instanceID);
// The terrain object (the terrain module decides what is one), or null.
Object* FindTerrain(InstanceID instanceID);
Light* FindLight(InstanceID instanceID);
LightProbeGroup* FindLightProbeGroup(InstanceID instanceID);
MeshRenderer* AsMeshRenderer(Object* object);
Object* AsTerrain(Object* object);
// The mesh renderer's cached mesh; null for anything but exactly a mesh renderer.
Mesh* GetMeshRendererMesh(Object* object);

// The highest-index pass of type Meta in the active subshader of the material's shader (the error
// shader stands in for a missing one); -1 when there is none or no material.
int32_t FindMetaPass(Material* material);
int32_t FindMetaPass(const SubShader& subShader);
void FindMetaPassObject(Material* material, ShaderPass*& pass, int32_t& index);

bool IsRealtimeEmissive(const Material& material);
bool IsBakedEmissive(const Material& material);
