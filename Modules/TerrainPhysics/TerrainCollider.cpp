#include "Modules/TerrainPhysics/TerrainCollider.h"

#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Shape.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Terrain/Data/TerrainData.h"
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

void TerrainCollider::CreateTreeColliders() {}
