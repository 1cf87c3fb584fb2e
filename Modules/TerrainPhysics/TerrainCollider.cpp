#include "Modules/TerrainPhysics/TerrainCollider.h"

#include <cmath>

#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"
#include "External/PhysicsKit/Shape.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/PrimitiveColliders.h"
#include "Modules/Terrain/Data/TerrainData.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/NameConversionRegistry.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(TerrainCollider, {.persistentTypeID = 154, .isSealed = true, .callbacks = {.initialize = TerrainCollider::InitializeClass}})

namespace
{
// What the terrain data sends from its clean-up, before it is destroyed.
const uint32_t kTerrainDataWillBeDestroyed = 256;

void HandleTerrainChanged(Object* receiver, int32_t, MessageData& data)
{
    static_cast<TerrainCollider*>(receiver)->OnTerrainChanged(uint32_t(data.intValue));
}

float Reciprocal(float size) { return size == 0.0f ? 0.0f : 1.0f / size; }
} // namespace

TerrainCollider::TerrainCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_TreeActors(label)
{
    m_HeightmapNode.user = this;
}

TerrainCollider::~TerrainCollider()
{
    // Normally unlinked by the clean-up already; the heightmap must never keep a dead node.
    m_HeightmapNode.Unlink();
}

void TerrainCollider::InitializeClass()
{
    RegisterAllowNameConversion("TerrainCollider", "m_CreateTreeColliders", "m_EnableTreeColliders");
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnTerrainChanged, &HandleTerrainChanged, nullptr);
}

template<class TransferFunction>
void TerrainCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    TRANSFER(m_TerrainData);
    TRANSFER(m_EnableTreeColliders);
}
IMPLEMENT_TRANSFERS(TerrainCollider)

void TerrainCollider::MainThreadCleanup()
{
    m_HeightmapNode.Unlink();
    Super::MainThreadCleanup();
}

void TerrainCollider::SetIsTrigger(bool value)
{
    if (value)
        WarningStringObject("TerrainColliders can no longer act as triggers since Tovan 5.0", GetInstanceID());
}

InstanceID TerrainCollider::GetTerrainDataID() const { return m_TerrainData.GetInstanceID(); }

TerrainData* TerrainCollider::GetTerrainData() const { return m_TerrainData.IsNull() ? nullptr : m_TerrainData.Get(); }

void TerrainCollider::SetTerrainData(InstanceID id)
{
    if (id == m_TerrainData.GetInstanceID())
        return;
    m_TerrainData.SetInstanceID(id);
    // Create releases what the old data gave and stops when the object is inactive.
    Create(nullptr);
}

void TerrainCollider::Create(Rigidbody* ignore)
{
    Destroy();
    TerrainData* data = GetTerrainData();
    if (data == nullptr || !IsActiveAndEnabled())
        return;
    Heightmap& heightmap = data->GetHeightmap();
    const Vector3f size = heightmap.GetSize();
    m_InverseSize = Vector2f(Reciprocal(size.x), Reciprocal(size.z));
    pk::HeightField* field = static_cast<pk::HeightField*>(heightmap.GetPhysicsHeightField());
    if (field == nullptr)
        return;
    // Samples are integers from 0 to kHeightmapMaxSample, that one being the terrain's height;
    // rows run along x and columns along z, as the heightmap stores them.
    const Vector3f& scale = heightmap.GetScale();
    CreateWithGeometry(pk::Geometry::heights(field, scale.y / float(kHeightmapMaxSample), scale.x, scale.z), ignore);
    if (m_Shape == nullptr)
        return;
    heightmap.LinkUser(m_HeightmapNode);
    if (m_EnableTreeColliders && IsWorldPlaying())
        CreateTreeColliders();
}

void TerrainCollider::Destroy()
{
    Super::Destroy();
    ReleaseTreeActors();
    m_HeightmapNode.Unlink();
}

void TerrainCollider::Rebuild(void*)
{
    // The heightmap may have replaced or released its height field: a shape must never keep the
    // old one, so it is built again from the current one, or left absent.
    Create(nullptr);
}

void TerrainCollider::HeightsChanged()
{
    if (m_Shape == nullptr)
        return;
    const pk::Geometry geometry = m_Shape->getGeometry();
    m_Shape->setGeometry(geometry);
}

void TerrainCollider::OnTerrainChanged(uint32_t flags)
{
    if (flags == kTerrainDataWillBeDestroyed)
        Destroy();
}

void TerrainCollider::TransformChanged(bool)
{
    if (m_Shape != nullptr)
        UpdateStaticPose();
}

void TerrainCollider::GetShapeMatrix(Transform& transform, Matrix4x4f& out)
{
    // The heightmap gives the terrain its size and terrains never turn.
    out.SetTranslate(transform.GetPosition());
}

void TerrainCollider::UpdateStaticPose()
{
    Super::UpdateStaticPose();
    const pk::Transform pose(ToKit(GetTransform().GetPosition()), pk::Quat());
    for (pk::RigidStatic* actor : m_TreeActors)
        if (actor != nullptr)
            actor->setGlobalPose(pose, true);
}

bool TerrainCollider::GetHitTexCoordScale(Vector2f& scale) const
{
    scale = m_InverseSize;
    return true;
}

void TerrainCollider::ReleaseTreeActors()
{
    for (pk::RigidStatic* actor : m_TreeActors)
        if (actor != nullptr)
            actor->release();
    m_TreeActors.clear_dealloc();
}

namespace
{
const char* const kTooManyTreeColliders =
    "Could not create Tree Colliders. You cannot have more than 262143 Colliders enabled in total, including Tree Colliders. "
    "Try to disable some Colliders or merge adjacent Colliders together.";

// One usable collider of a tree prototype, as the trees copy it.
struct TreeShapeTemplate
{
    Collider* collider = nullptr;
    // The shape's pose in the frame of the prefab's root.
    Matrix4x4f pose;
    uint32_t layer = 0;
};
typedef dynamic_array<TreeShapeTemplate> TreeShapeTemplates;

void CollectTreeShapeTemplates(const TreePrototype& prototype, TreeShapeTemplates& out)
{
    GameObject* prefab = prototype.prefab.IsNull() ? nullptr : prototype.prefab.Get();
    Transform* root = prefab != nullptr ? prefab->QueryComponent<Transform>() : nullptr;
    if (root == nullptr)
        return;
    dynamic_array<Component*, 16> colliders(kMemTempAlloc);
    CollectComponentsInChildren(*prefab, Collider::GetTypeStatic(), colliders);
    for (Component* component : colliders)
    {
        Collider& collider = static_cast<Collider&>(*component);
        if (!collider.GetEnabled() || !collider.GetGameObject().IsActiveUncached())
            continue;
        if (!collider.Is<BoxCollider>() && !collider.Is<SphereCollider>() && !collider.Is<CapsuleCollider>())
        {
            LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, prefab->GetInstanceID(), "TerrainCollider: %s is not supported on terrain at the moment.", collider.GetType()->className);
            continue;
        }
        TreeShapeTemplate shape;
        shape.collider = &collider;
        // A pose that is not finite is logged and used as it is.
        collider.CalculateRelativeMatrix(*root, shape.pose);
        shape.layer = uint32_t(collider.GetGameObject().GetLayer());
        out.push_back(shape);
    }
}

// The prototype collider's geometry with the tree's extra scale on its own lossy scale.
pk::Geometry TreeGeometry(Collider& collider, const Vector3f& extra)
{
    if (collider.Is<BoxCollider>())
        return pk::Geometry::box(ToKit(static_cast<BoxCollider&>(collider).GetScaledHalfExtents(extra)));
    if (collider.Is<SphereCollider>())
        return pk::Geometry::sphere(static_cast<SphereCollider&>(collider).GetScaledRadius(extra));
    float radius = 0.0f, halfHeight = 0.0f;
    static_cast<CapsuleCollider&>(collider).GetScaledRadiusAndHeight(radius, halfHeight, extra);
    return pk::Geometry::capsule(radius, halfHeight);
}

pk::FilterData WithLayer(pk::FilterData data, uint32_t layer)
{
    data.word0 = (data.word0 & ~0xFFu) | (layer & 0xFFu);
    return data;
}

// Positions come from terrain data: a coordinate that is no number, or infinite, counts as 0
// before it is converted; a finite one is bounded first so that the conversion is defined, which
// leaves every cell the clamp to the grid gives unchanged.
int64_t GridIndex(float coordinate, int32_t side)
{
    const float kBound = 1e12f;
    const float scaled = std::isfinite(coordinate) ? float(side) * coordinate : 0.0f;
    return int64_t(std::fmax(-kBound, std::fmin(kBound, scaled)));
}
} // namespace

int32_t TerrainCollider::TreeGridSide(size_t treeCount)
{
    int32_t side = int32_t(std::ceil(std::sqrt(double(treeCount) / 64.0)));
    // Rounding may leave the square just short of the count it must hold.
    while (uint64_t(side) * uint64_t(side) * 64u < treeCount)
        ++side;
    return side;
}

size_t TerrainCollider::TreeCell(const Vector3f& position, int32_t side)
{
    const int64_t cell = GridIndex(position.z, side) * side + GridIndex(position.x, side);
    const int64_t last = int64_t(side) * side - 1;
    return size_t(cell < 0 ? 0 : (cell > last ? last : cell));
}

void TerrainCollider::CreateTreeColliders()
{
    TerrainData* data = GetTerrainData();
    pk::Physics* sdk = GetPhysicsSDK();
    pk::Scene* scene = GetPhysicsScene();
    if (data == nullptr || sdk == nullptr || scene == nullptr || m_Shape == nullptr)
        return;
    const Vector3f size = data->GetHeightmap().GetSize();
    const TreeDatabase& trees = data->GetTreeDatabase();
    const dynamic_array<TreePrototype>& prototypes = trees.GetPrototypes();
    const dynamic_array<TreeInstance>& instances = trees.GetInstances();

    dynamic_array<TreeShapeTemplates> templates(kMemTempAlloc);
    templates.resize_initialized(prototypes.size(), TreeShapeTemplates(kMemTempAlloc));
    bool anyTemplate = false;
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        CollectTreeShapeTemplates(prototypes[i], templates[i]);
        anyTemplate |= !templates[i].empty();
    }
    if (!anyTemplate || instances.empty())
        return;

    const int32_t side = TreeGridSide(instances.size());
    m_TreeActors.resize_initialized(size_t(side) * size_t(side), nullptr);
    const pk::Transform cellPose(ToKit(GetTransform().GetPosition()), pk::Quat());
    pk::Material* material = MaterialForShape();
    if (material == nullptr)
    {
        ReleaseTreeActors();
        return;
    }
    const pk::FilterData simulation = m_Shape->getSimulationFilterData();
    const pk::FilterData query = m_Shape->getQueryFilterData();
    const uint32_t flags = m_Shape->getFlags();
    const float contactOffset = m_Shape->getContactOffset();
    const float restOffset = m_Shape->getRestOffset();

    for (const TreeInstance& tree : instances)
    {
        const size_t cell = TreeCell(tree.position, side);
        if (m_TreeActors[cell] == nullptr)
        {
            pk::RigidStatic* actor = sdk->createRigidStatic(cellPose);
            if (actor == nullptr)
            {
                ErrorStringObject("Could not create tree colliders. Maybe there are more trees than PhysX can handle?", GetInstanceID());
                ReleaseTreeActors();
                return;
            }
            actor->userData = nullptr;
            m_TreeActors[cell] = actor;
        }
        if (tree.index < 0 || size_t(tree.index) >= templates.size())
            continue;
        const Vector3f offset(size.x * tree.position.x, size.y * tree.position.y, size.z * tree.position.z);
        const Vector3f extra(tree.widthScale, tree.heightScale, tree.widthScale);
        for (const TreeShapeTemplate& shapeTemplate : templates[size_t(tree.index)])
        {
            if (sdk->getNbShapes() >= pk::kMaxShapes)
            {
                ErrorString(kTooManyTreeColliders);
                ReleaseTreeActors();
                return;
            }
            pk::Shape* shape = sdk->createShape(TreeGeometry(*shapeTemplate.collider, extra), *material,
                                                pk::kSimulationShape | pk::kSceneQueryShape | pk::kVisualization);
            if (shape == nullptr || !m_TreeActors[cell]->attachShape(*shape))
            {
                if (shape != nullptr)
                    shape->release();
                ErrorString("Could not create Tree Colliders. Maybe there are more Trees than PhysX can handle?");
                ReleaseTreeActors();
                return;
            }
            Quaternionf rotation;
            Matrix4x4fToQuaternion(shapeTemplate.pose, rotation);
            const Vector3f translation(shapeTemplate.pose.Get(0, 3), shapeTemplate.pose.Get(1, 3), shapeTemplate.pose.Get(2, 3));
            shape->setLocalPose(pk::Transform(ToKit(Scale(translation, extra) + offset), ToKit(rotation)));
            shape->setSimulationFilterData(WithLayer(simulation, shapeTemplate.layer));
            shape->setQueryFilterData(WithLayer(query, shapeTemplate.layer));
            shape->setFlags(flags);
            shape->setContactOffset(contactOffset);
            shape->setRestOffset(restOffset);
            shape->userData = this;
        }
    }
    // The cells join the scene once they hold all their shapes: a shape attached to an actor
    // in the scene re-boxes every shape of that actor, which made each cell's build quadratic.
    for (pk::RigidStatic* actor : m_TreeActors)
        if (actor != nullptr)
            scene->addActor(*actor);
}
