// Markup lookups and the collection of build sources from the scene's renderers and colliders.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Modules/AI/Builder/NavMeshBuildSource.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"
#include "Runtime/Core/Modules/TerrainModuleInterface.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"

namespace Tovan
{
// ---- Markups ----

MarkupLookup::MarkupLookup(const NavMeshBuildMarkup* markups, int count, int32_t defaultArea)
    : m_DefaultArea(defaultArea), m_Ignored(kMemTempAlloc), m_Areas(kMemTempAlloc)
{
    // Each markup can feed both maps. When two markups name the same root, the later one wins,
    // because Set overwrites. A zero flag stores nothing, so a markup cannot exempt a child from
    // an ignored ancestor.
    for (int i = 0; i < count; ++i)
    {
        if (markups[i].ignoreFromBuild != 0)
            Set<uint8_t>(m_Ignored, markups[i].root, 1);
        if (markups[i].overrideArea != 0)
            Set<int32_t>(m_Areas, markups[i].root, markups[i].area);
    }
}

// Keeps the map sorted by id with one entry per id, which the binary search here and in Lookup
// relies on. An existing id gets the new value in place; a new one is inserted at its sorted
// position.
template<class Value>
void MarkupLookup::Set(dynamic_array<Entry<Value>>& map, int32_t id, Value value)
{
    auto it = std::lower_bound(map.begin(), map.end(), id, [](const Entry<Value>& e, int32_t key) { return e.id < key; });
    if (it != map.end() && it->id == id)
        it->value = value;
    else
        map.insert(it, Entry<Value>{id, value});
}

// Walks from the transform towards the scene root and takes the first entry met, so the nearest
// marked ancestor decides. With 3 marked on A and the chain A, B, C, a lookup of C visits C and B,
// finds A, and stores 3 for both; a later lookup of another child of B stops at B. Returns false
// and leaves out and the map unchanged when nothing on the walk has an entry.
template<class Value>
bool MarkupLookup::Lookup(dynamic_array<Entry<Value>>& map, const Transform* transform, Value& out)
{
    dynamic_array<int32_t> visited(kMemTempAlloc);
    bool found = false;
    for (const Transform* t = transform; t != nullptr; t = t->GetParent())
    {
        const int32_t id = t->GetInstanceID();
        auto it = std::lower_bound(map.begin(), map.end(), id, [](const Entry<Value>& e, int32_t key) { return e.id < key; });
        if (it != map.end() && it->id == id)
        {
            out = it->value;
            found = true;
            break;
        }
        visited.push_back(id);
    }
    if (!found)
        return false;
    // Written only after the walk, when the answer is known. The walk stopped at the first entry,
    // so none of these ids had one and no markup is overwritten.
    for (int32_t id : visited)
        Set<Value>(map, id, out);
    return true;
}

// An entry of 0 is a remembered miss and not a markup, which is why a successful lookup still has
// to test the flag. The answers hold only while the hierarchy stays as it is, so a lookup object
// should not outlive one collection.
bool MarkupLookup::IsIgnored(const Transform* transform)
{
    // Without ignore markups no walk is needed. A null transform counts as not ignored, which the
    // collider path relies on.
    if (m_Ignored.empty() || transform == nullptr)
        return false;
    uint8_t flag = 0;
    if (!Lookup<uint8_t>(m_Ignored, transform, flag))
    {
        // Remember the miss along the walk too.
        for (const Transform* t = transform; t != nullptr; t = t->GetParent())
            Set<uint8_t>(m_Ignored, t->GetInstanceID(), 0);
        return false;
    }
    return flag != 0;
}

// Follows the same scheme as IsIgnored, with the default area as the remembered miss. A default of
// 0 and a markup of area 3 on a parent give 3 for its children and 0 for transforms outside that
// subtree.
int32_t MarkupLookup::GetArea(const Transform* transform)
{
    if (m_Areas.empty() || transform == nullptr)
        return m_DefaultArea;
    int32_t area = m_DefaultArea;
    if (!Lookup<int32_t>(m_Areas, transform, area))
    {
        for (const Transform* t = transform; t != nullptr; t = t->GetParent())
            Set<int32_t>(m_Areas, t->GetInstanceID(), m_DefaultArea);
        return m_DefaultArea;
    }
    return area;
}

// ---- Collection ----

namespace
{
// Two boxes overlap when, on every axis, their centres are no further apart than the sum of their
// half sizes. Boxes that only touch count: centres 5 apart on x with half sizes 2 and 3 pass,
// since 5 <= 5.
bool BoundsIntersect(const AABB& a, const AABB& b)
{
    const Vector3f d = a.m_Center - b.m_Center;
    const Vector3f e = a.m_Extent + b.m_Extent;
    return std::fabs(d.x) <= e.x && std::fabs(d.y) <= e.y && std::fabs(d.z) <= e.z;
}

// The mesh renderers of the game object and its descendants; an inactive game object hides its
// whole subtree.
void GetMeshRenderersInChildren(GameObject& go, dynamic_array<MeshRenderer*>& out)
{
    // Only the object's own flag is tested, once per level of the recursion. Inactive parents
    // above the starting object are therefore not noticed.
    if (!go.IsSelfActive())
        return;
    for (size_t i = 0; i < go.GetComponentCount(); ++i)
    {
        Component& component = go.GetComponentAtIndex(i);
        if (component.Is<MeshRenderer>())
            out.push_back(static_cast<MeshRenderer*>(&component));
    }
    if (Transform* transform = go.QueryTransform())
        for (size_t c = 0; c < transform->GetChildrenCount(); ++c)
            GetMeshRenderersInChildren(transform->GetChild(c).GetGameObject(), out);
}

// Gives unfiltered candidates: with a root, by walking its hierarchy; without one, from the nodes
// of the renderer scene. Enabled state, layer, markups and bounds are left to CollectRenderMeshes.
void CollectMeshRendererCandidates(const CollectBuildSourcesArgs& args, dynamic_array<MeshRenderer*>& out)
{
    if (args.root != nullptr)
    {
        GetMeshRenderersInChildren(args.root->GetGameObject(), out);
        return;
    }
    RendererScene& scene = GetRendererScene();
    // Comes before the node array is fetched, so the loop reads the nodes as they are after the
    // update.
    GetRendererUpdateManager().UpdateAll(scene);
    const SceneNode* nodes = scene.GetNodes();
    // A node may have no renderer, and the type test is what makes the downcast to MeshRenderer
    // valid.
    for (uint32_t i = 0; i < scene.GetNodeCount(); ++i)
        if (nodes[i].renderer != nullptr && nodes[i].renderer->GetRendererType() == kRendererMesh)
            out.push_back(static_cast<MeshRenderer*>(static_cast<Renderer*>(nodes[i].renderer)));
}

void CollectRenderMeshes(const CollectBuildSourcesArgs& args, MarkupLookup& markups, dynamic_array<NavMeshBuildSource>& out)
{
    dynamic_array<MeshRenderer*> candidates(kMemTempAlloc);
    CollectMeshRendererCandidates(args, candidates);
    for (MeshRenderer* renderer : candidates)
    {
        if (!renderer->GetEnabled())
            continue;
        const InstanceID meshId = renderer->GetMeshPPtr();
        // An id of 0, an object that cannot be found and an object of another type all end in a
        // silent skip.
        Object* mesh = meshId != 0 ? DereferenceInstanceID(meshId) : nullptr;
        if (mesh == nullptr || !mesh->Is<Mesh>())
            continue;
        GameObject& go = renderer->GetGameObject();
        Transform* transform = go.QueryTransform();
        // The null test must stay ahead of IsIgnored, which would answer false for null and let
        // the matrix read below go through a null pointer.
        if ((uint32_t(args.includedLayerMask) & go.GetLayerMask()) == 0 || transform == nullptr || markups.IsIgnored(transform))
            continue;
        const int32_t area = markups.GetArea(transform);
        if (args.useBounds && !BoundsIntersect(renderer->GetWorldBounds(), args.includedBounds))
            continue;
        // Size stays zero for a mesh; its scale is part of the local-to-world matrix.
        NavMeshBuildSource source = {};
        source.transform = transform->GetLocalToWorldMatrix();
        source.shape = kBuildSourceMesh;
        source.area = area;
        source.geometryId = meshId;
        source.componentId = renderer->GetInstanceID();
        out.push_back(source);
    }
}

// The cast from void is unchecked, so the array passed to OverlapBoxVisit must have exactly this
// type, including the 16.
void AppendVisitedCollider(Object& collider, void* userData)
{
    static_cast<dynamic_array<Object*, 16>*>(userData)->push_back(&collider);
}

// Fills colliders with all that was found, before any filtering, because CollectTerrains later
// searches that list for terrain colliders. False means only that there is no physics module;
// finding nothing is a success.
bool CollectColliders(const CollectBuildSourcesArgs& args, MarkupLookup& markups, dynamic_array<Object*, 16>& colliders, dynamic_array<NavMeshBuildSource>& out)
{
    PhysicsModuleInterface* physics = GetPhysicsInterface();
    if (physics == nullptr)
        return false;
    if (args.root != nullptr)
    {
        physics->GetCollidersInChildren(args.root->GetGameObject(), false, false, colliders);
    }
    else
    {
        // Without bounds, a box reaching 1e10 from the origin along each axis stands for the whole
        // scene. The identity rotation keeps it aligned to the world axes.
        const AABB box = args.useBounds ? args.includedBounds : AABB(Vector3f(0, 0, 0), Vector3f(1e10f, 1e10f, 1e10f));
        const float centre[3] = {box.m_Center.x, box.m_Center.y, box.m_Center.z};
        const float half[3] = {box.m_Extent.x, box.m_Extent.y, box.m_Extent.z};
        const float identity[4] = {0, 0, 0, 1};
        physics->OverlapBoxVisit(centre, half, identity, uint32_t(args.includedLayerMask), 0, &AppendVisitedCollider, &colliders);
    }
    for (Object* object : colliders)
    {
        ColliderShapeDescription shape;
        if (!physics->GetColliderShapeDescription(object, shape) || shape.collider == nullptr || !shape.collider->Is<Component>())
            continue;
        Component& collider = *static_cast<Component*>(shape.collider);
        GameObject& go = collider.GetGameObject();
        Transform* transform = go.QueryTransform();
        // The layer test is repeated because the query under a root takes no mask. A null
        // transform is allowed here: it is not ignored and gets the default area, and the pose
        // comes from the shape description.
        if ((uint32_t(args.includedLayerMask) & go.GetLayerMask()) == 0 || markups.IsIgnored(transform))
            continue;
        const Vector3f position(shape.position[0], shape.position[1], shape.position[2]);
        const Quaternionf rotation(shape.rotation[0], shape.rotation[1], shape.rotation[2], shape.rotation[3]);
        const Vector3f size(shape.size[0], shape.size[1], shape.size[2]);
        NavMeshBuildSource source = {};
        source.area = markups.GetArea(transform);
        source.componentId = collider.GetInstanceID();
        // Kind 0 is a mesh, whose size goes into the matrix as scale. Primitives keep a matrix of
        // position and rotation alone and carry their full size separately.
        if (shape.kind == 0)
        {
            if (shape.mesh == nullptr)
                continue;
            source.shape = kBuildSourceMesh;
            source.transform.SetTRS(position, rotation, size);
            source.geometryId = shape.mesh->GetInstanceID();
        }
        else
        {
            // Kind 2 gives a sphere and 3 a capsule; every other non-zero kind becomes a box.
            source.shape = shape.kind == 2 ? kBuildSourceSphere : shape.kind == 3 ? kBuildSourceCapsule : kBuildSourceBox;
            source.transform.SetTR(position, rotation);
            source.size = size;
        }
        out.push_back(source);
    }
    return true;
}

// With colliders asked for, a terrain joins only when its game object's terrain collider is among
// the colliders found.
bool HasListedTerrainCollider(GameObject& go, const dynamic_array<Object*, 16>& colliders)
{
    // The component test has to come first, since the cast after it is valid only for components.
    for (Object* collider : colliders)
        if (collider->Is<Component>() && &static_cast<Component*>(collider)->GetGameObject() == &go &&
            strcmp(collider->GetType()->className, "TerrainCollider") == 0)
            return true;
    return false;
}

// A null colliders pointer means render meshes were asked for, and then no terrain needs a
// collider. The terrain list covers all active terrains, so root, layer, markups and bounds are
// each checked here.
void CollectTerrains(const CollectBuildSourcesArgs& args, MarkupLookup& markups, const dynamic_array<Object*, 16>* colliders,
                     dynamic_array<NavMeshBuildSource>& out)
{
    TerrainModuleInterface* terrains = GetTerrainInterface();
    if (terrains == nullptr)
        return;
    for (uint32_t i = 0; i < terrains->GetActiveTerrainCount(); ++i)
    {
        Object* terrain = terrains->GetActiveTerrainAt(i);
        Object* data = terrain != nullptr ? terrains->GetTerrainDataOf(terrain) : nullptr;
        if (data == nullptr || !terrain->Is<Component>())
            continue;
        GameObject& go = static_cast<Component*>(terrain)->GetGameObject();
        Transform* transform = go.QueryTransform();
        if (colliders != nullptr && !HasListedTerrainCollider(go, *colliders))
            continue;
        if ((uint32_t(args.includedLayerMask) & go.GetLayerMask()) == 0 || transform == nullptr)
            continue;
        // IsChildOf is combined with a direct comparison so that a terrain on the root itself is
        // also accepted.
        if (args.root != nullptr && transform != args.root && !transform->IsChildOf(args.root))
            continue;
        if (markups.IsIgnored(transform))
            continue;
        const int32_t area = markups.GetArea(transform);
        float position[3], center[3], extent[3];
        terrains->GetTerrainPlacement(terrain, position, center, extent);
        const AABB bounds(Vector3f(center[0], center[1], center[2]), Vector3f(extent[0], extent[1], extent[2]));
        if (args.useBounds && !BoundsIntersect(bounds, args.includedBounds))
            continue;
        NavMeshBuildSource source = {};
        // Position only, so rotation and scale of the terrain's transform have no effect.
        // Preparation reads this translation back to place the chunks.
        source.transform.SetTranslate(Vector3f(position[0], position[1], position[2]));
        source.shape = kBuildSourceTerrain;
        source.area = area;
        source.geometryId = data->GetInstanceID();
        source.componentId = terrain->GetInstanceID();
        out.push_back(source);
    }
}
} // namespace

bool CollectBuildSources(const CollectBuildSourcesArgs& args, dynamic_array<NavMeshBuildSource>& out)
{
    out.clear();
    // Shared by both passes, so the terrain pass reuses answers remembered by the first.
    MarkupLookup markups(args.markups, args.markupCount, args.defaultArea);
    if (args.geometry == kCollectPhysicsColliders)
    {
        dynamic_array<Object*, 16> colliders(kMemTempAlloc);
        // Must run before the terrain pass, which needs the collider list. On failure nothing has
        // been appended yet, so out is empty.
        if (!CollectColliders(args, markups, colliders, out))
            return false;
        CollectTerrains(args, markups, &colliders, out);
        return true;
    }
    CollectRenderMeshes(args, markups, out);
    CollectTerrains(args, markups, nullptr, out);
    return true;
}
} // namespace Tovan
