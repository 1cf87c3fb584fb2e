/*
 * Builds the terrain, textures, prototype objects and density layers the detail tests run on, and
 * reads generated meshes back as plain vectors. SetUp must run first, since the layer and
 * prototype helpers work through the details pointer it takes from the terrain data. Textures,
 * meshes, materials and game objects go into one list as they are made, and TearDown destroys that
 * list backwards. The readers at the end use no fixture state and copy a single vertex channel
 * each.
 */
#include "Modules/Terrain/Details/Tests/DetailTestSupport.h"
#include <cstring>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureSheetQueries.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/TovanPropertySheet.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"

namespace detailtest
{
DetailTest::DetailTest() = default;
DetailTest::~DetailTest() = default;

void DetailTest::SetUp()
{
    m_Environment = std::make_unique<meshtest::MeshTest>();
    TerrainDataTest::SetUp();
    // Materials keep the textures prototypes name.
    InstallTextureSheetQueries();
    details = &data->GetDetailDatabase();
    data->GetHeightmap().SetResolution(0);
    data->GetHeightmap().SetSize(terrainSize);
    // 4 patches a side of 8 cells each: 32 × 32 cells, so a patch covers 25 × 25 units of the 100
    // × 100 terrain.
    ASSERT_TRUE(details->SetDetailResolution(4, 8));
}

void DetailTest::TearDown()
{
    // The database belongs to the terrain data, so its atlas goes while the base fixture still
    // holds that asset.
    details->DestroyAtlas();
    TerrainDataTest::TearDown();
    data = nullptr;
    // Newest first, so a game object goes before the mesh and materials it refers to, which were
    // recorded ahead of it.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        DestroySingleObject(*it);
    m_Objects.clear();
    RemoveTextureSheetQueries();
    m_Environment.reset();
}

Texture2D* DetailTest::NewTexture(int32_t w, int32_t h, ColorRGBA32 colour)
{
    Texture2D* texture = NewObject<Texture2D>();
    // EXPECT, not ASSERT: the fatal form returns without a value and cannot be used in a function
    // that returns a pointer.
    EXPECT_TRUE(texture->InitTexture(w, h, TextureFormat::RGBA32, 0, 1, -1));
    std::vector<ColorRGBA32> pixels(size_t(w) * size_t(h), colour);
    texture->SetAllPixels32(0, pixels.data(), int64_t(pixels.size()));
    m_Objects.push_back(texture);
    return texture;
}

GameObject* DetailTest::NewPrototypeObject(const PrototypeMeshDesc& desc, Texture2D* mainTexture)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(desc.positions.data(), uint32_t(desc.positions.size()));
    if (!desc.normals.empty())
        mesh->SetNormals(desc.normals.data(), uint32_t(desc.normals.size()));
    if (!desc.colors.empty())
        mesh->SetColors32(desc.colors.data(), uint32_t(desc.colors.size()));
    if (desc.uvs)
    {
        // Planar mapping from x and y, with z ignored: a quad spanning x -0.5 .. 0.5 and y 0 .. 1
        // covers the whole texture, (-0.5, 1, 0) getting uv (0, 1).
        std::vector<Vector2f> uvs;
        for (const Vector3f& p : desc.positions)
            uvs.push_back(Vector2f(p.x + 0.5f, p.y));
        mesh->SetUVs(0, uvs.data(), uint32_t(uvs.size()));
    }
    EXPECT_TRUE(mesh->SetIndices16(desc.indices.data(), uint32_t(desc.indices.size()), 0, kMeshTopologyTriangles));
    m_Objects.push_back(mesh);
    GameObject* go = NewObject<GameObject>();
    go->AppendComponent(NewObject<Transform>());
    MeshFilter* filter = NewObject<MeshFilter>();
    go->AppendComponent(filter);
    filter->SetSharedMesh(mesh->GetInstanceID());
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    go->AppendComponent(renderer);
    renderer->SetMaterialCount(desc.materialCount);
    for (int32_t i = 0; i < desc.materialCount; ++i)
    {
        // Each slot gets a material of its own, though all of them share the one mainTexture.
        Material* material = Material::CreateMaterial(nullptr, 0);
        if (mainTexture != nullptr)
        {
            // A material without a shader keeps only the textures it was saved with.
            const FastPropertyName mainTex = FastPropertyName::FromName("_MainTex");
            material->GetSavedProperties().m_TexEnvs[mainTex] = TovanTexEnv();
            material->SetTexture(mainTex, mainTexture);
        }
        renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), i);
        m_Objects.push_back(material);
    }
    m_Objects.push_back(go);
    return go;
}

DetailPrototype DetailTest::QuadPrototype(Texture2D* texture, int32_t renderMode)
{
    DetailPrototype prototype;
    prototype.prototypeTexture = PPtr<Texture2D>(texture);
    prototype.renderMode = renderMode;
    prototype.usePrototypeMesh = 0;
    return prototype;
}

DetailPrototype DetailTest::MeshPrototype(GameObject* object, int32_t renderMode)
{
    DetailPrototype prototype;
    prototype.prototype = PPtr<GameObject>(object);
    prototype.renderMode = renderMode;
    prototype.usePrototypeMesh = 1;
    return prototype;
}

// Patch coordinates become cell coordinates: with 8 samples, patch (1, 2) starts at cell (8, 16)
// and takes 64 values. A failed ASSERT leaves only this helper, and the calling test runs on.
void DetailTest::FillPatch(int32_t px, int32_t py, int32_t layer, int32_t value)
{
    const int32_t samples = details->GetResolutionPerPatch();
    const std::vector<int32_t> values(size_t(samples) * size_t(samples), value);
    ASSERT_TRUE(details->SetLayer(px * samples, py * samples, samples, samples, layer, values.data(), values.size()));
}

void DetailTest::SetPrototypes(const std::vector<DetailPrototype>& prototypes)
{
    dynamic_array<DetailPrototype> list(kMemTempAlloc);
    for (const DetailPrototype& prototype : prototypes)
        list.push_back(prototype);
    details->SetDetailPrototypes(list);
}

// Null passes through unrecorded, so a builder's result can be wrapped directly. Pass a mesh once
// only, because each entry in the list is destroyed.
Mesh* DetailTest::Keep(Mesh* mesh)
{
    if (mesh != nullptr)
        m_Objects.push_back(mesh);
    return mesh;
}

namespace
{
// T must have the channel's stored layout, as sizeof(T) bytes are copied per vertex without
// conversion. The stride steps over interleaved channels: at 24 bytes, vertex 2 is read from byte
// 48. A mesh without the channel gives an empty vector.
template<class T>
std::vector<T> ReadChannel(const Mesh& mesh, int channel)
{
    const VertexData& data = mesh.GetVertexData();
    std::vector<T> out;
    if (!data.HasChannel(channel))
        return out;
    const uint8_t* first = data.GetChannelPointer(channel);
    const uint32_t stride = data.GetChannelStride(channel);
    out.resize(data.GetVertexCount());
    for (size_t i = 0; i < out.size(); ++i)
        std::memcpy(&out[i], first + i * stride, sizeof(T));
    return out;
}
}

std::vector<Vector3f> ReadPositions(const Mesh& mesh) { return ReadChannel<Vector3f>(mesh, kShaderChannelVertex); }
std::vector<Vector3f> ReadNormals(const Mesh& mesh) { return ReadChannel<Vector3f>(mesh, kShaderChannelNormal); }
std::vector<Vector4f> ReadTangents(const Mesh& mesh) { return ReadChannel<Vector4f>(mesh, kShaderChannelTangent); }
std::vector<ColorRGBA32> ReadColors(const Mesh& mesh) { return ReadChannel<ColorRGBA32>(mesh, kShaderChannelColor); }
std::vector<Vector2f> ReadUVs(const Mesh& mesh, int set) { return ReadChannel<Vector2f>(mesh, kShaderChannelTexCoord0 + set); }

// Whole instances only: 12 vertices at 4 each give 3, and 10 give 2. A null mesh counts as 0;
// verticesPerInstance must not be 0.
int32_t InstanceCount(const Mesh* mesh, int32_t verticesPerInstance)
{
    return mesh != nullptr ? int32_t(mesh->GetVertexCount()) / verticesPerInstance : 0;
}
}
