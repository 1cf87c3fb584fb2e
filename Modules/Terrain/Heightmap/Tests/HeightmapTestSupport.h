#pragma once
// Heightmaps without terrain data: an owner that records what it is told, neighbours that hand
// out a heightmap, samples written directly, and a physics module over the physics kit that
// records the height-field calls and keeps a scene to cast rays in.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "External/PhysicsKit/HeightField.h"
#include "Modules/Terrain/Heightmap/Heightmap.h"
#include "Modules/Terrain/Heightmap/HeightmapOwner.h"
#include "Modules/Terrain/Heightmap/TerrainNeighbors.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"

namespace pk
{
class Foundation;
class Material;
class Physics;
class RigidStatic;
class Scene;
}

namespace heightmaptest
{
class RecordingOwner : public HeightmapOwner
{
public:
    int32_t GetHeightmapOwnerInstanceID() const override { return 4242; }
    void NotifyUsers(uint32_t flags) override { notified.push_back(flags); }
    Vector3f GetPatchBoundsMultiplier() const override { return multiplier; }

    std::vector<uint32_t> notified;
    Vector3f multiplier = Vector3f(1.0f, 1.0f, 1.0f);
};

class FixedNeighbor : public TerrainNeighbor
{
public:
    const Heightmap* ResolveHeightmap() const override { return heightmap; }
    const TerrainNeighbors* GetNeighbors() const override { return &neighbors; }

    const Heightmap* heightmap = nullptr;
    TerrainNeighbors neighbors;
};

class RecordingUser : public HeightmapUser
{
public:
    RecordingUser() { node.user = this; }
    void Rebuild(void*) override { calls.push_back("Rebuild"); }
    void RefreshShape() override { calls.push_back("RefreshShape"); }

    HeightmapUserNode node;
    std::vector<std::string> calls;
};

// The normalised value SetHeights stores as the sample.
inline float Normalised(int sample) { return float(sample) / float(kHeightmapMaxSample); }
// Every sample (x, z) of the heightmap set to sample(x, z) through SetHeights.
template<class Sample>
void FillSamples(Heightmap& heightmap, Sample sample)
{
    const int32_t w = heightmap.GetWidth(), h = heightmap.GetDepth();
    std::vector<float> values(size_t(w) * size_t(h));
    for (int32_t x = 0; x < w; ++x)
        for (int32_t z = 0; z < h; ++z)
            values[size_t(z) * size_t(w) + size_t(x)] = Normalised(sample(x, z));
    ASSERT_TRUE(heightmap.SetHeights(0, 0, w, h, values.data(), values.size(), false));
}

// The physics module's height-field slots over the kit, installed as the physics interface for
// the test's life. A kit foundation, physics and scene come with it.
class KitPhysics : public PhysicsModuleInterface
{
public:
    KitPhysics();
    ~KitPhysics() override;

    void ReleaseObject(void* object) override;
    void* CreateHeightField(const HeightFieldDesc& desc) override;
    bool ModifyHeightField(void* heightField, uint32_t startRow, uint32_t startColumn, const HeightFieldDesc& subField) override;

    // A static actor in the scene holding a shape over the field at the heightmap's scale.
    pk::RigidStatic* PlaceField(void* heightField, const Heightmap& heightmap);
    // The height a ray straight down meets at local (x, z); NAN on a miss.
    float RayDown(float x, float z) const;

    struct Modification
    {
        uint32_t startRow, startColumn, rows, columns;
    };
    std::vector<HeightFieldDesc> created;
    std::vector<Modification> modified;
    int released = 0;

private:
    class Allocator;
    class Errors;
    Allocator* m_Allocator;
    Errors* m_Errors;
    pk::Foundation* m_Foundation = nullptr;
    pk::Physics* m_Physics = nullptr;
    pk::Scene* m_Scene = nullptr;
    pk::Material* m_Material = nullptr;
    std::vector<pk::RigidStatic*> m_Actors;
    PhysicsModuleInterface* m_Previous = nullptr;
};
} // namespace heightmaptest
