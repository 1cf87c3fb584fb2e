// The detail prototypes as plain geometry, and the atlas of their textures: a quad for texture
// prototypes, a copy of the mesh's channels for mesh prototypes, and every texture packed into one
// atlas so that all detail objects of one render mode draw with one material.
#include "Modules/Terrain/Data/DetailDatabase.h"
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Details/DetailLimits.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureAtlasBuilder.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"

namespace
{
const int32_t kMaxDetailAtlasSize = 2048;
const int32_t kDetailAtlasWrapMode = 1;

// The quad of texture prototypes: its bottom corners darker and transparent, so that grass fades
// into the ground.
const Vector3f kQuadVertices[4] = {{-0.5f, 0.0f, 0.0f}, {-0.5f, 1.0f, 0.0f}, {0.5f, 1.0f, 0.0f}, {0.5f, 0.0f, 0.0f}};
const ColorRGBA32 kQuadColors[4] = {{160, 160, 160, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}, {160, 160, 160, 0}};
const Vector2f kQuadUVs[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
const uint16_t kQuadTriangles[6] = {0, 1, 2, 2, 3, 0};

template<class T>
T* Resolve(int32_t instanceID, bool threaded)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = threaded ? InstanceIDToObjectThreadSafe(instanceID, true) : DereferenceInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(T::GetTypeStatic()) ? static_cast<T*>(object) : nullptr;
}

// Normals are left alone: the quad has none of its own.
void ClearGeometry(DetailPrototype& prototype)
{
    prototype.vertices.clear_dealloc();
    prototype.uvs.clear_dealloc();
    prototype.colors.clear_dealloc();
    prototype.triangles.clear_dealloc();
}

void SetQuadGeometry(DetailPrototype& prototype)
{
    prototype.vertices.assign(kQuadVertices, kQuadVertices + 4);
    prototype.colors.assign(kQuadColors, kQuadColors + 4);
    prototype.uvs.assign(kQuadUVs, kQuadUVs + 4);
    prototype.triangles.assign(kQuadTriangles, kQuadTriangles + 6);
}

// The prototype object's single material, or null when the object cannot be drawn as a detail.
Material* SingleMaterial(const GameObject& object)
{
    Renderer* renderer = object.QueryComponent<Renderer>();
    if (renderer == nullptr || renderer->GetMaterialCount() != 1)
        return nullptr;
    return Resolve<Material>(renderer->GetMaterial(0).GetInstanceID(), false);
}

// Copies the mesh's channels; false when one the details need is missing.
bool CopyMeshGeometry(const Mesh& mesh, DetailPrototype& prototype)
{
    const uint32_t count = mesh.GetVertexCount();
    const uint32_t channels = mesh.GetAvailableChannels();
    if (count == 0)
        return false;
    // Detail meshes address their vertices with 16-bit indices; a larger prototype could only be
    // drawn wrapped around.
    if (count > uint32_t(kMaxDetailPatchVertices))
    {
        LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, mesh.GetInstanceID(), "The detail prototype mesh %s has %u vertices, more than the %d a detail mesh can address; it is not drawn.",
                                  mesh.GetName(), count, kMaxDetailPatchVertices);
        return false;
    }
    if ((channels & kChannelMaskTexCoord0) == 0)
        return false;
    dynamic_array<uint32_t, 16> triangles(kMemTempAlloc);
    mesh.GetTriangles(triangles);
    if (triangles.empty())
        return false;
    prototype.vertices.resize_uninitialized(count);
    mesh.GetVertices(prototype.vertices.data());
    if (channels & kChannelMaskColor)
    {
        prototype.colors.resize_uninitialized(count);
        mesh.GetColors32(prototype.colors.data());
    }
    else
    {
        prototype.colors.clear();
        prototype.colors.resize_initialized(size_t(count), ColorRGBA32(255, 255, 255, 255));
    }
    if (channels & kChannelMaskNormal)
    {
        prototype.normals.resize_uninitialized(count);
        mesh.GetNormals(prototype.normals.data());
    }
    else
    {
        prototype.normals.clear();
        prototype.normals.resize_initialized(size_t(count), Vector3f(0.0f, 1.0f, 0.0f));
    }
    prototype.uvs.resize_uninitialized(count);
    mesh.GetUVs(0, &prototype.uvs.data()->x, 2);
    prototype.triangles.resize_uninitialized(triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i)
        prototype.triangles[i] = uint16_t(triangles[i]);
    return true;
}

// A mesh prototype's geometry and texture; null texture and cleared geometry when unusable.
Texture2D* RefreshMeshPrototype(const GameObject& object, DetailPrototype& prototype)
{
    Material* material = SingleMaterial(object);
    MeshFilter* filter = material != nullptr ? object.QueryComponent<MeshFilter>() : nullptr;
    Mesh* mesh = filter != nullptr ? Resolve<Mesh>(filter->GetMeshPPtr().GetInstanceID(), false) : nullptr;
    if (mesh == nullptr || !CopyMeshGeometry(*mesh, prototype))
    {
        ClearGeometry(prototype);
        return nullptr;
    }
    // Looked up at each call: a name kept from a call before the name registry existed would stay
    // invalid.
    const FastPropertyName kMainTex = FastPropertyName::FromName("_MainTex");
    Texture* texture = material->GetTexture(kMainTex);
    return texture != nullptr && texture->IsDerivedFrom(Texture2D::GetTypeStatic()) ? static_cast<Texture2D*>(texture) : nullptr;
}

int32_t AtlasColorSpace(Texture2D* const* textures, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (textures[i] != nullptr && textures[i]->GetColorSpace() != 0)
            return 1;
    return 0;
}

// One rectangle per texture: (0, 0, 0, 0) for none, and for all when the atlas cannot be built.
void PackAtlas(Texture2D& atlas, Texture2D* const* textures, size_t count, Rectf* rects, bool upload)
{
    atlas.SetColorSpaceNoApply(AtlasColorSpace(textures, count));
    if (count == 0)
        return;
    if (!PackTexturesIntoAtlas(atlas, kMaxDetailAtlasSize, count, textures, rects, 0, upload, false))
    {
        ErrorString("Unable to pack the detail textures into their atlas.");
        for (size_t i = 0; i < count; ++i)
            rects[i] = Rectf();
    }
}
} // namespace

void DetailDatabase::RefreshPrototypeGeometry(Texture2D** outTextures)
{
    for (size_t i = 0; i < m_DetailPrototypes.size(); ++i)
    {
        DetailPrototype& prototype = m_DetailPrototypes[i];
        outTextures[i] = nullptr;
        GameObject* object = Resolve<GameObject>(prototype.prototype.GetInstanceID(), false);
        if (object != nullptr && prototype.usePrototypeMesh != 0)
        {
            outTextures[i] = RefreshMeshPrototype(*object, prototype);
            continue;
        }
        Texture2D* texture = Resolve<Texture2D>(prototype.prototypeTexture.GetInstanceID(), false);
        if (prototype.usePrototypeMesh == 0 && texture != nullptr)
        {
            SetQuadGeometry(prototype);
            outTextures[i] = texture;
        }
        else
            ClearGeometry(prototype);
    }
}

void DetailDatabase::ApplyAtlasRects(const Rectf* rects)
{
    for (size_t i = 0; i < m_DetailPrototypes.size(); ++i)
        for (Vector2f& uv : m_DetailPrototypes[i].uvs)
        {
            uv.x = uv.x * rects[i].width + rects[i].x;
            uv.y = uv.y * rects[i].height + rects[i].y;
        }
}

bool DetailDatabase::IsAtlasPending() const
{
    return m_AtlasTexture != nullptr && m_AtlasTexture->GetInstanceID() == 0;
}

void DetailDatabase::RefreshPrototypesIfDirty()
{
    if (m_IsPrototypesDirty)
        RefreshPrototypes();
}

void DetailDatabase::RefreshPrototypes()
{
    const size_t count = m_DetailPrototypes.size();
    dynamic_array<Texture2D*, 16> textures(count, kMemTempAlloc);
    RefreshPrototypeGeometry(textures.data());
    // The stored list holds one texture per prototype; a list of another length does not describe
    // these prototypes, and its rectangles would be read past their end.
    if (IsAtlasPending() && m_PreloadAtlasRects != nullptr && m_PreloadTextureAtlasData.size() == count)
    {
        // The loading thread packed the atlas from the stored texture list: only the rectangles
        // are left to apply.
        Object::AllocateAndRegisterInstanceID(m_AtlasTexture);
        m_AtlasTextureID = m_AtlasTexture->GetInstanceID();
        m_AtlasTexture->SetWrapMode(kDetailAtlasWrapMode);
        ApplyAtlasRects(m_PreloadAtlasRects);
        TOVAN_FREE(kMemTerrain, m_PreloadAtlasRects);
        m_PreloadAtlasRects = nullptr;
        ApplyAtlasTexture(*m_AtlasTexture, false);
        m_IsPrototypesDirty = false;
        return;
    }
    if (IsAtlasPending())
    {
        DeleteUnregisteredObject(m_AtlasTexture);
        m_AtlasTexture = nullptr;
        TOVAN_FREE(kMemTerrain, m_PreloadAtlasRects);
        m_PreloadAtlasRects = nullptr;
    }
    if (m_AtlasTexture == nullptr)
    {
        m_AtlasTexture = NewObject<Texture2D>(kMemBaseObject);
        if (m_AtlasTexture == nullptr)
        {
            ErrorString("Unable to create the detail texture atlas.");
            return;
        }
        m_AtlasTextureID = m_AtlasTexture->GetInstanceID();
        m_AtlasTexture->Reset();
        m_AtlasTexture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        if (!m_AtlasTexture->InitTexture(2, 2, TextureFormat::ARGB32, kTextureCreateMipMaps, 1, -1))
            ErrorString("Unable to create the detail texture atlas.");
        m_AtlasTexture->SetHideFlags(kTerrainEngineObjectHideFlags);
        m_AtlasTexture->SetWrapMode(kDetailAtlasWrapMode);
    }
    dynamic_array<Rectf, 16> rects(count, kMemTempAlloc);
    PackAtlas(*m_AtlasTexture, textures.data(), count, rects.data(), true);
    ApplyAtlasRects(rects.data());
    m_IsPrototypesDirty = false;
}

void DetailDatabase::SetupPreloadTextureAtlas()
{
    m_IsPrototypesDirty = true;
    const size_t count = m_PreloadTextureAtlasData.size();
    if (count == 0 || m_AtlasTexture != nullptr)
        return;
    dynamic_array<Texture2D*, 16> textures(count, kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        textures[i] = Resolve<Texture2D>(m_PreloadTextureAtlasData[i].GetInstanceID(), true);
        // One missing source and the main thread packs as usual.
        if (textures[i] == nullptr)
            return;
    }
    // Made without an instance id: nothing global changes until the main thread registers it.
    Texture2D* atlas = static_cast<Texture2D*>(Texture2D::GetTypeStatic()->factory(kMemBaseObject, kCreateObjectFromNonMainThread));
    if (atlas == nullptr)
        return;
    atlas->CacheRuntimeTypeIndex();
    atlas->Reset();
    atlas->AwakeFromLoadThreaded();
    atlas->SetHideFlags(kTerrainEngineObjectHideFlags);
    Rectf* rects = static_cast<Rectf*>(TOVAN_MALLOC_NULL(kMemTerrain, count * sizeof(Rectf)));
    if (rects == nullptr)
    {
        DeleteUnregisteredObject(atlas);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        rects[i] = Rectf();
    PackAtlas(*atlas, textures.data(), count, rects, false);
    m_AtlasTexture = atlas;
    m_PreloadAtlasRects = rects;
}
