#pragma once
// What the detail tests share: a terrain data asset of a flat 100 × 10 × 100 terrain on a
// recording device, with textures, prototype objects and density layers made through the public
// calls, and readers of the generated meshes' channels.
#include <memory>
#include <vector>
#include "Modules/Terrain/Data/Tests/TerrainDataTestSupport.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"

#include "Runtime/Testing/Graphics/MeshTestSupport.h"

class Material;

namespace detailtest
{
// A prototype object's mesh: positions with optional normals and colours, uvs unless left out.
struct PrototypeMeshDesc
{
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    std::vector<Vector3f> normals;
    std::vector<ColorRGBA32> colors;
    bool uvs = true;
    int32_t materialCount = 1;
};

class DetailTest : public terraindatatest::TerrainDataTest
{
public:
    // Out of line: the environment's type is complete only there.
    DetailTest();
    ~DetailTest() override;

protected:
    void SetUp() override;
    void TearDown() override;

    // A w × h RGBA32 texture of one colour, destroyed with the test.
    Texture2D* NewTexture(int32_t w, int32_t h, ColorRGBA32 colour);
    // A game object with a mesh filter and a mesh renderer of desc.materialCount materials.
    GameObject* NewPrototypeObject(const PrototypeMeshDesc& desc, Texture2D* mainTexture = nullptr);
    static DetailPrototype QuadPrototype(Texture2D* texture, int32_t renderMode);
    static DetailPrototype MeshPrototype(GameObject* object, int32_t renderMode);
    // Every cell of patch (px, py) set to value in layer.
    void FillPatch(int32_t px, int32_t py, int32_t layer, int32_t value);
    void SetPrototypes(const std::vector<DetailPrototype>& prototypes);
    // Destroyed with the test.
    Mesh* Keep(Mesh* mesh);

    DetailDatabase* details = nullptr;
    const Vector3f terrainSize = Vector3f(100.0f, 10.0f, 100.0f);

private:
    std::unique_ptr<meshtest::MeshTest> m_Environment;
    std::vector<Object*> m_Objects;
};

std::vector<Vector3f> ReadPositions(const Mesh& mesh);
std::vector<Vector4f> ReadTangents(const Mesh& mesh);
std::vector<Vector2f> ReadUVs(const Mesh& mesh, int set);
std::vector<ColorRGBA32> ReadColors(const Mesh& mesh);
std::vector<Vector3f> ReadNormals(const Mesh& mesh);
// Instances of a patch mesh whose prototype has `verticesPerInstance` vertices.
int32_t InstanceCount(const Mesh* mesh, int32_t verticesPerInstance);
}
