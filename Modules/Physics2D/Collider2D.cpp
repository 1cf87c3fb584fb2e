/*
 * Turns a collider's geometry into fixtures on a physics body and rebuilds them when its body,
 * composite or settings change. BuildShapes finds the body and the matrix, asks the subclass for
 * shapes or paths, and either makes fixtures or hands the outline to a composite; DestroyShapes
 * takes the result down and RecreateShapes runs both. m_Fixtures is the shared state: its first
 * entry tells the current body, and while it is empty the Transform hierarchy is searched instead.
 * The creation matrix and scale record the last build, so that PlacementChanged can tell when it
 * is out of date.
 */
#include "Modules/Physics2D/Collider2D.h"

#include <cmath>
#include "External/Physics2DKit/Contact.h"
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/World.h"
#include "Modules/Physics2D/CompositeCollider2D.h"
#include "Modules/Physics2D/Effectors/Effector2D.h"
#include "Modules/Physics2D/Physics2DManager.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/PrimitiveColliderRules2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(Collider2D, {.persistentTypeID = 53, .isAbstract = true, .awakeQueueList = kAwakeQueueColliders2D, .callbacks = {.initialize = Collider2D::InitializeClass}})

using namespace Physics2DKit;

namespace
{
const float kPlacementTolerance = 0.00001f;
const float kDefaultFriction = 0.4f;
const TransferMetaFlags kUsedByCompositeMetaFlag = 0x800000;

// The angle is in radians and is halved as quaternions require: a quarter turn gives z and w of
// about 0.707 each.
Quaternionf ColliderTurnAboutZ(float angle) { return Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)); }

// The cast is unchecked, so the user data of a body passed here must be a Rigidbody2D or null.
Rigidbody2D* OwnerOf(const b2Body* body) { return body ? static_cast<Rigidbody2D*>(body->GetUserData()) : nullptr; }

Rigidbody2D* BodyOnObject(const Transform& transform)
{
    GameObject* go = transform.GetGameObjectPtr();
    return go ? go->QueryComponent<Rigidbody2D>() : nullptr;
}

// A rigid body that can carry shapes now: not left out, on an active game object, with a body.
bool CanCarryShapes(const Rigidbody2D* body, const Rigidbody2D* exclude)
{
    return body && body != exclude && body->GetGameObjectPtr() && body->GetGameObjectPtr()->IsActive() && body->GetBody();
}

void OnLayersChanged(Object* receiver, int32_t, MessageData&) { static_cast<Collider2D*>(receiver)->Refilter(); }

void OnSetPolygon2DMessage(Object* receiver, int32_t, MessageData& data)
{
    if (const Polygon2D* polygon = data.GetPointer<Polygon2D>())
        static_cast<Collider2D*>(receiver)->OnSetPolygon2D(*polygon);
}

void OnColliderDidAddComponent(Object* receiver, int32_t, MessageData& data) { static_cast<Collider2D*>(receiver)->OnDidAddComponent(data.GetPointer<Component>()); }
void OnColliderDidRemoveComponent(Object* receiver, int32_t, MessageData& data) { static_cast<Collider2D*>(receiver)->OnDidRemoveComponent(data.GetPointer<Component>()); }

void OnCompositeAddedMessage(Object* receiver, int32_t, MessageData& data)
{
    CompositeCollider2D* composite = data.GetPointer<CompositeCollider2D>();
    // A composite is a collider too and can receive this message, but it does not join another
    // composite, so it is left out here.
    if (composite && !receiver->Is<CompositeCollider2D>())
        static_cast<Collider2D*>(receiver)->OnCompositeColliderAdded(*composite);
}

void OnCompositeRemovedMessage(Object* receiver, int32_t, MessageData& data)
{
    CompositeCollider2D* composite = data.GetPointer<CompositeCollider2D>();
    if (composite && !receiver->Is<CompositeCollider2D>())
        static_cast<Collider2D*>(receiver)->OnCompositeColliderRemoved(*composite);
}
} // namespace

// The memory belongs to the current world's block allocator. A world must exist, and the shape has
// to go back through FreeShapes while that same world is alive.
void* AllocateShape2D(int32_t size) { return GetPhysics2DManager()->GetWorld()->m_blockAllocator.Allocate(size); }

void Collider2D::InitializeClass()
{
    MessageHandler& messages = GetMessageHandler();
    messages.RegisterMessageCallback(GetTypeStatic(), kOnLayersChanged, &OnLayersChanged, nullptr);
    messages.RegisterMessageCallback(GetTypeStatic(), kOnSetPolygon2D, &OnSetPolygon2DMessage, nullptr);
    messages.RegisterMessageCallback(GetTypeStatic(), kOnCompositeColliderAdded, &OnCompositeAddedMessage, nullptr);
    messages.RegisterMessageCallback(GetTypeStatic(), kOnCompositeColliderRemoved, &OnCompositeRemovedMessage, nullptr);
    messages.RegisterMessageCallback(GetTypeStatic(), kOnDidAddComponent, &OnColliderDidAddComponent, nullptr);
    messages.RegisterMessageCallback(GetTypeStatic(), kOnDidRemoveComponent, &OnColliderDidRemoveComponent, nullptr);
}

Collider2D::Collider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Fixtures(kMemPhysics2D)
{
    SetBaseDefaults();
}

Collider2D::~Collider2D() = default;

void Collider2D::SetBaseDefaults()
{
    m_Material = PPtr<PhysicsMaterial2D>();
    m_Offset = Vector2f(0.0f, 0.0f);
    m_Density = 1.0f;
    m_IsTrigger = false;
    m_UsedByEffector = false;
    m_UsedByComposite = false;
    m_CreationMatrix.SetIdentity();
    // No build has happened yet. A scale of zero differs from any ordinary body scale, so
    // PlacementChanged reports a change until a build has stored a real one.
    m_CreationScale = Vector3f(0.0f, 0.0f, 0.0f);
    m_Effector = nullptr;
    m_Composite = nullptr;
}

void Collider2D::Reset()
{
    Super::Reset();
    SetBaseDefaults();
}

void Collider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN is tested first because it would pass both comparisons and stay in the field.
    m_Density = std::isnan(m_Density) ? 1.0f : (m_Density < 0.0f ? 0.0f : (m_Density > kMaxDensity ? kMaxDensity : m_Density));
    if (!std::isfinite(m_Offset.x) || !std::isfinite(m_Offset.y))
        m_Offset = Vector2f(0.0f, 0.0f);
    if (GetCompositeCapability() == 0)
        m_UsedByComposite = false;
}

// Answers true when the caller must stop, so a setter can join it with its other reasons to return
// early.
bool Collider2D::RefuseNonFinite(bool finite, const char* what) const
{
    if (!finite)
        LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, GetInstanceID(), "%s.%s must be finite; the value was not changed.", GetType()->className, what);
    return !finite;
}

// The limit is on the squared distance, so 1e12 means 1000000 units from the origin. A coordinate
// whose square overflows to infinity is refused by the same comparison.
bool Collider2D::IsUsablePoint(const Vector2f& p)
{
    // Farther out than this the broad phase's boxes lose all precision.
    return std::isfinite(p.x) && std::isfinite(p.y) && p.x * p.x + p.y * p.y <= 1e12f;
}

bool Collider2D::GetCompositePaths(IntPaths&, const Matrix4x4f&) { return false; }

void Collider2D::OnSetPolygon2D(const Polygon2D&) {}

void Collider2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    GameObject* go = GetGameObjectPtr();
    if (!go || !go->IsActive())
        return;
    SetEffector(FindEffector());
    m_Composite = FindCompositeCollider(GetAttachedRigidbody(true));
    const int32_t bits = int32_t(mode);
    // Creation and activation go straight to the full build below. Any other wake that is not a
    // load from disk changes a collider already in use, so it takes the rebuild path, which keeps
    // contacts; a disabled collider is left as it is.
    if ((bits & (kInstantiateOrCreateFromCodeAwakeFromLoad | kActivateAwakeFromLoad)) == 0)
    {
        if ((bits & kDidLoadFromDisk) == 0)
        {
            if (GetEnabled())
                RecreateShapes(nullptr);
            return;
        }
        if (InCompositeMode() && ListedByComposite())
        {
            // The composite was stored with this collider's outline: it brings the geometry.
            Rigidbody2D* owner = OwnerOf(m_Composite->GetBody());
            Transform* bodyTransform = owner ? owner->GetTransformPtr() : nullptr;
            m_CreationScale = bodyTransform ? bodyTransform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
            return;
        }
    }
    // BuildShapes appends to m_Fixtures, so fixtures still present must go first or the outline
    // would be there twice.
    if (!m_Fixtures.empty())
        DestroyShapes(kColliderRebuild, true);
    m_ErrorState = kColliderNoError;
    if (GetEnabled())
        BuildShapes(nullptr);
}

void Collider2D::Deactivate(DeactivateOperation operation)
{
    // The second argument matters when the settings ask for callbacks on disable; it is false when
    // the whole game object is being destroyed.
    DestroyShapes(kColliderDeactivate, operation != kWillDestroyGameObjectDeactivate);
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RemoveIgnoredPairs(*this);
    Super::Deactivate(operation);
}

void Collider2D::MainThreadCleanup()
{
    // Whatever way the collider goes, no table may keep its id.
    DestroyShapes(kColliderDeactivate, false);
    // Contacts are forgotten here as well, because DestroyShapes hands them to ProcessContacts
    // instead when the settings ask for callbacks on disable.
    if (Physics2DManager* manager = GetPhysics2DManager())
    {
        manager->ForgetContacts(*this);
        manager->RemoveIgnoredPairs(*this);
    }
    Super::MainThreadCleanup();
}

// Disabling takes the shapes down and leaves the composite's list but keeps m_Composite, so
// enabling again can deliver the outline without a new search. BuildShapes does not look at the
// active state, hence the test before it.
void Collider2D::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    Super::SetEnabled(enabled);
    if (!enabled)
        DestroyShapes(kColliderDisabled, true);
    else if (GetGameObjectPtr() && GetGameObjectPtr()->IsActive())
    {
        m_ErrorState = kColliderNoError;
        BuildShapes(nullptr);
    }
}

void Collider2D::AddToManager()
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->AddColliderTransformInterest(*this);
}

void Collider2D::RemoveFromManager()
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->ReleaseColliderTransformInterest(*this);
}

// Chooses the body that is to carry the shapes and the matrix from the collider's local space to
// that body's space. The object's own rigid body comes first, then the nearest ancestor that can
// carry shapes, then the ground body with a null rigidbody. The excluded body is passed over at
// each step, which is how a collider moves off a body that is going away.
void Collider2D::GetBodyAndMatrix(const Rigidbody2D* exclude, b2Body*& body, Matrix4x4f& matrix, Rigidbody2D*& rigidbody) const
{
    Physics2DManager* manager = GetPhysics2DManager();
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go ? go->QueryComponent<Transform>() : nullptr;
    body = manager ? manager->GetGroundBody() : nullptr;
    rigidbody = nullptr;
    if (!transform)
    {
        matrix.SetIdentity();
        return;
    }
    const Matrix4x4f local = transform->GetLocalToWorldMatrix();
    Rigidbody2D* own = go->QueryComponent<Rigidbody2D>();
    if (CanCarryShapes(own, exclude))
    {
        body = own->GetBody();
        rigidbody = own;
        // The composite's outlines are already in its body's space.
        if (Is<CompositeCollider2D>())
        {
            matrix.SetIdentity();
            return;
        }
        // Scale and tilts stay in the matrix; the body's own position and turn do not.
        Matrix4x4f noTranslation = local;
        noTranslation.Get(0, 3) = noTranslation.Get(1, 3) = noTranslation.Get(2, 3) = 0.0f;
        // Turning back by the object's own angle cancels its rotation about z. An object at (5,
        // 3), turned by 30 degrees with a scale of 2, is left with the scale of 2 alone.
        matrix.SetTR(Vector3f(0.0f, 0.0f, 0.0f), ColliderTurnAboutZ(-AngleOfRotation2D(transform->GetRotation())));
        matrix *= noTranslation;
        rigidbody = own;
        return;
    }
    for (Transform* parent = transform->GetParent(); parent; parent = parent->GetParent())
    {
        Rigidbody2D* candidate = BodyOnObject(*parent);
        if (!CanCarryShapes(candidate, exclude))
            continue;
        // The ancestor's world-to-local transform without its scale.
        matrix.SetTRInverse(parent->GetPosition(), ColliderTurnAboutZ(AngleOfRotation2D(parent->GetRotation())));
        // The result places the collider relative to the ancestor. With the ancestor at (10, 0),
        // not turned, and the collider at (12, 0), the matrix moves by (2, 0); the ancestor's
        // scale stays in, since the local-to-world matrix contains it.
        matrix *= local;
        body = candidate->GetBody();
        rigidbody = candidate;
        return;
    }
    // No rigid body takes the collider, so the ground body gets it with its world matrix.
    matrix = local;
}

// Existing fixtures decide first, even if the hierarchy has changed since they were made. The
// search that follows takes the nearest rigid body without asking whether it is active or has a
// physics body, unlike GetBodyAndMatrix.
Rigidbody2D* Collider2D::GetAttachedRigidbody(bool searchHierarchy) const
{
    if (!m_Fixtures.empty())
        return OwnerOf(m_Fixtures[0]->GetBody());
    if (!searchHierarchy)
        return nullptr;
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go ? go->QueryComponent<Transform>() : nullptr;
    for (Transform* t = transform; t; t = t->GetParent())
        if (Rigidbody2D* body = BodyOnObject(*t))
            return body;
    return nullptr;
}

b2Body* Collider2D::GetBody() const { return m_Fixtures.empty() ? nullptr : m_Fixtures[0]->GetBody(); }

// Adds shapes without removing old ones and without testing whether the collider is enabled or
// active; callers do both beforehand. A false result means there was no world, no body or no
// usable outline.
bool Collider2D::BuildShapes(const Rigidbody2D* exclude)
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (!manager || !manager->GetWorld())
        return false;
    b2Body* body = nullptr;
    Rigidbody2D* rigidbody = nullptr;
    Matrix4x4f matrix;
    GetBodyAndMatrix(exclude, body, matrix, rigidbody);
    if (!body)
        return false;
    // The composite known so far may belong to the body being left, so it is looked up again for
    // the body just chosen.
    if (exclude)
        m_Composite = FindCompositeCollider(rigidbody);
    const bool compositeMode = InCompositeMode();
    ShapeList2D shapes(kMemTempAlloc);
    if (compositeMode && GetCompositeCapability() == 2)
    {
        IntPaths paths(kMemTempAlloc);
        const bool made = GetCompositePaths(paths, matrix);
        // The composite is told before the result is tested, so it also hears of a build that
        // failed. The shape branch below keeps the same order.
        m_Composite->SetColliderPaths(*this, paths);
        if (!made)
            return false;
    }
    else
    {
        const bool made = CreateShapes(shapes, matrix);
        if (compositeMode)
            m_Composite->SetColliderShapes(*this, shapes);
        if (!made)
        {
            FreeShapes(shapes);
            return false;
        }
        if (!compositeMode)
            CreateFixtures(shapes, body, rigidbody, true);
        // The shapes are temporary in both modes. Neither the fixtures nor the composite may hold
        // on to these pointers after their call returns.
        FreeShapes(shapes);
    }
    // Recorded after success alone, so a failed build following DestroyShapes leaves the identity
    // matrix in place.
    m_CreationMatrix = matrix;
    Transform* bodyTransform = rigidbody ? rigidbody->GetTransformPtr() : nullptr;
    m_CreationScale = bodyTransform ? bodyTransform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
    return true;
}

void Collider2D::FreeShapes(ShapeList2D& shapes)
{
    Physics2DManager* manager = GetPhysics2DManager();
    for (b2Shape* shape : shapes)
    {
        // The size is worked out before the destructor runs, since the shape's type cannot be read
        // afterwards, and the allocator needs the size to take the block back.
        const int32_t size = b2ShapeBlockSize(shape->GetType());
        shape->~b2Shape();
        manager->GetWorld()->m_blockAllocator.Free(shape, size);
    }
    shapes.clear();
}

// Adds ready-made shapes next to the fixtures already there, on the same body if there are any. A
// rigid body without a physics body counts as none, and the ground body is used. The caller still
// owns the shapes.
void Collider2D::AddShapes(const ShapeList2D& shapes, bool resetMass)
{
    if (shapes.empty())
        return;
    Rigidbody2D* rigidbody = GetAttachedRigidbody(true);
    if (rigidbody && !rigidbody->GetBody())
        rigidbody = nullptr;
    CreateFixtures(shapes, rigidbody ? rigidbody->GetBody() : GetPhysics2DManager()->GetGroundBody(), rigidbody, resetMass);
}

void Collider2D::CreateFixtures(const ShapeList2D& shapes, b2Body* body, const Rigidbody2D* rigidbody, bool resetMass)
{
    float friction = 0.0f, bounciness = 0.0f;
    GetMaterialValues(friction, bounciness);
    b2FixtureDef def;
    def.userData = this;
    def.ownerTag = GetInstanceID();
    def.friction = friction;
    def.restitution = bounciness;
    // The collider's own density counts just where a dynamic body derives its mass from its
    // colliders; otherwise the fixture gets 1.
    def.density = rigidbody && rigidbody->UsesAutoMass() && rigidbody->GetBodyType() == kRigidbodyDynamic ? m_Density : 1.0f;
    def.isSensor = m_IsTrigger;
    m_Fixtures.reserve(m_Fixtures.size() + shapes.size());
    for (const b2Shape* shape : shapes)
    {
        def.shape = shape;
        if (b2Fixture* fixture = body->CreateFixture(&def, false))
            m_Fixtures.push_back(fixture);
    }
    // Mass is worked out once after all fixtures are in, and a caller that adds shapes in several
    // batches can put it off.
    if (resetMass)
        body->ResetMassData();
}

// Both ends of the range are included: removing 1 to 2 from four fixtures leaves the first and the
// last. A range that is reversed or reaches outside the list changes nothing.
void Collider2D::RemoveShapes(int32_t first, int32_t last, bool resetMass)
{
    if (first < 0 || last >= int32_t(m_Fixtures.size()) || first > last)
        return;
    // The body is fetched before the loop, because the fixture it is read from is destroyed there.
    b2Body* body = m_Fixtures[first]->GetBody();
    for (int32_t i = first; i <= last; ++i)
        body->DestroyFixture(m_Fixtures[i], false);
    m_Fixtures.erase(m_Fixtures.begin() + first, m_Fixtures.begin() + last + 1);
    if (resetMass)
        body->ResetMassData();
}

// Takes the fixtures down and clears the record of the last build. A rebuild stops after that, so
// contacts and composite membership last until new shapes arrive. The other modes also settle the
// contacts and leave the composite.
void Collider2D::DestroyShapes(ColliderDestroyMode2D mode, bool contactCallbacks)
{
    Physics2DManager* manager = GetPhysics2DManager();
    // Without a world its fixtures went with it.
    if (!manager || !manager->GetWorld())
        m_Fixtures.clear();
    if (!m_Fixtures.empty())
    {
        // This has to run while the fixtures exist, because destroying a fixture destroys its
        // contacts too.
        if (mode == kColliderRebuild)
            manager->KeepContacts(*this);
        b2Body* body = m_Fixtures[0]->GetBody();
        for (b2Fixture* fixture : m_Fixtures)
            body->DestroyFixture(fixture, false);
        body->ResetMassData();
        m_Fixtures.clear();
    }
    m_ErrorState = kColliderNoError;
    m_CreationMatrix.SetIdentity();
    if (mode == kColliderRebuild || !manager)
        return;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // With callbacks on disable the contacts are processed whatever the mode. Without them,
    // deactivating or losing the body forgets the contacts, and merely disabling the collider
    // leaves them alone.
    if (settings && settings->GetCallbacksOnDisable())
        manager->ProcessContacts(this, contactCallbacks);
    else if (mode == kColliderDeactivate || mode == kColliderBodyLeaving)
        manager->ForgetContacts(*this);
    if (ListedByComposite())
        m_Composite->RemoveCollider(*this);
    // Activation looks the composite up again in AwakeFromLoad. A disabled collider keeps its
    // pointer because SetEnabled does no such search.
    if (mode == kColliderDeactivate)
        m_Composite = nullptr;
}

Effector2D* Collider2D::FindEffector() const
{
    GameObject* go = GetGameObjectPtr();
    if (!go)
        return nullptr;
    // The first effector in component order wins if the object has several.
    for (size_t i = 0; i < go->GetComponentCount(); ++i)
        if (Component* component = go->GetComponentPtrAtIndex(i); component->Is<Effector2D>())
            return static_cast<Effector2D*>(component);
    return nullptr;
}

void Collider2D::SetEffector(Effector2D* effector)
{
    if (effector == m_Effector)
        return;
    // The old effector must drop this collider before the pointer to it is replaced.
    if (m_Effector)
        m_Effector->ForgetCollider(*this);
    m_Effector = effector;
}

void Collider2D::OnDidAddComponent(Component* component)
{
    if (component && component->Is<Effector2D>())
        SetEffector(static_cast<Effector2D*>(component));
}

void Collider2D::OnDidRemoveComponent(Component* component)
{
    if (m_Effector && component && component->Is<Effector2D>())
        SetEffector(nullptr);
}

// Tells whether the collider should deliver its outline to a composite, while ListedByComposite
// tells whether the composite holds it now. The two differ right after the flag is switched, and
// RecreateShapes depends on that.
bool Collider2D::InCompositeMode() const { return m_Composite && m_UsedByComposite && GetCompositeCapability() != 0; }

bool Collider2D::ListedByComposite() const { return m_Composite && m_Composite->ListsCollider(*this); }

void Collider2D::LeaveComposite()
{
    if (ListedByComposite())
        m_Composite->RemoveCollider(*this);
}

// Looks for the composite on the rigid body's own game object. A null body means the attached one
// is searched for, and without any body there is no composite.
CompositeCollider2D* Collider2D::FindCompositeCollider(Rigidbody2D* body) const
{
    if (GetCompositeCapability() == 0 || Is<CompositeCollider2D>())
        return nullptr;
    if (!body)
        body = GetAttachedRigidbody(true);
    GameObject* go = body ? body->GetGameObjectPtr() : nullptr;
    return go ? go->QueryComponent<CompositeCollider2D>() : nullptr;
}

void Collider2D::OnCompositeColliderAdded(CompositeCollider2D& composite)
{
    if (m_Composite == &composite || GetAttachedRigidbody(true) != composite.GetAttachedRigidbody(true))
        return;
    // A collider with the flag set but no composite carries fixtures of its own. They go first,
    // and the build below then delivers the outline to the new composite.
    if (m_UsedByComposite)
        DestroyShapes(kColliderRebuild, true);
    m_Composite = &composite;
    GameObject* go = GetGameObjectPtr();
    if (m_UsedByComposite && GetEnabled() && go && go->IsActive())
    {
        m_ErrorState = kColliderNoError;
        BuildShapes(nullptr);
    }
}

void Collider2D::OnCompositeColliderRemoved(CompositeCollider2D& composite)
{
    if (GetAttachedRigidbody(true) != composite.GetAttachedRigidbody(true))
        return;
    if (m_UsedByComposite)
        DestroyShapes(kColliderRebuild, true);
    // With no composite InCompositeMode answers false, so the build below gives the collider its
    // own fixtures again even though the flag stays set.
    m_Composite = nullptr;
    GameObject* go = GetGameObjectPtr();
    if (m_UsedByComposite && GetEnabled() && go && go->IsActive())
    {
        m_ErrorState = kColliderNoError;
        BuildShapes(nullptr);
    }
}

// Takes the shapes down and builds them anew after a change to a field, the body or the composite.
// An excluded body is one the collider is leaving: its contacts are not kept for the new shapes,
// and the build passes it over.
void Collider2D::RecreateShapes(const Rigidbody2D* exclude)
{
    // A member's own rebuild re-delivers its outline once: taking the old one down must not
    // merge the composite on its own.
    CompositeCollider2D* suspended = InCompositeMode() && ListedByComposite() ? m_Composite : nullptr;
    // The earlier state is put back afterwards, so a broadcast that was already under way is not
    // ended by this one member.
    const bool wasBroadcasting = suspended && suspended->IsBroadcasting();
    if (suspended)
        suspended->SetBroadcasting(true);
    else
        WakeTouchingBodies();
    DestroyShapes(exclude ? kColliderBodyLeaving : kColliderRebuild, true);
    if (suspended)
        suspended->SetBroadcasting(wasBroadcasting);
    // DestroyShapes in rebuild mode returns before it reaches the composite, so a collider whose
    // flag has just been switched off is taken off the list here.
    if (!m_UsedByComposite)
        LeaveComposite();
    m_ErrorState = kColliderNoError;
    GameObject* go = GetGameObjectPtr();
    if (go && go->IsActive() && GetEnabled() && BuildShapes(exclude))
    {
        if (Rigidbody2D* body = OwnerOf(GetBody()))
            body->WakeUp();
        return;
    }
    // The rebuild kept the old contacts for the new shapes. As none were built, nothing would take
    // these contacts up again.
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->ForgetContacts(*this);
}

// Builds without taking anything down, so it is meant for a collider that has no shapes; otherwise
// the new fixtures would be added to the old ones.
bool Collider2D::CreateShapesIfActive(const Rigidbody2D* exclude)
{
    m_ErrorState = kColliderNoError;
    GameObject* go = GetGameObjectPtr();
    return go && go->IsActive() && GetEnabled() && BuildShapes(exclude);
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    if (RefuseNonFinite(std::isfinite(offset.x) && std::isfinite(offset.y), "offset"))
        return;
    if (primitive2d::SameSize(offset, m_Offset))
        return;
    m_Offset = offset;
    RecreateShapes(nullptr);
}

void Collider2D::SetSizeField(Vector2f& field, const Vector2f& size, const char* what)
{
    if (RefuseNonFinite(primitive2d::IsFinite(size), what) || primitive2d::SameSize(size, field))
        return;
    // The field is the subclass's own size and must hold the new value before the rebuild, whose
    // CreateShapes reads it.
    field = primitive2d::AtLeastMinimum(size);
    RecreateShapes(nullptr);
}

// The first material found wins: the collider's own, the attached body's, then the default from
// the settings. If none is set, friction is 0.4 and bounciness 0.
void Collider2D::GetMaterialValues(float& friction, float& bounciness) const
{
    const PhysicsMaterial2D* material = m_Material.Get();
    if (!material)
        if (Rigidbody2D* body = GetAttachedRigidbody(true))
            material = body->GetSharedMaterial().Get();
    if (!material)
        if (const Physics2DSettings* settings = GetPhysics2DSettings())
            material = settings->GetDefaultMaterial().Get();
    friction = material ? material->GetFriction() : kDefaultFriction;
    bounciness = material ? material->GetBounciness() : 0.0f;
}

// Changes the live fixtures in place, so a new material needs no rebuild and the contacts are not
// torn down. Without fixtures there is nothing to do, because CreateFixtures reads the material
// itself.
void Collider2D::RefreshMaterial()
{
    if (m_Fixtures.empty())
        return;
    float friction = 0.0f, bounciness = 0.0f;
    GetMaterialValues(friction, bounciness);
    for (b2Fixture* fixture : m_Fixtures)
    {
        fixture->SetFriction(friction);
        fixture->SetRestitution(bounciness);
    }
}

void Collider2D::SetSharedMaterial(PPtr<PhysicsMaterial2D> material)
{
    m_Material = material;
    RefreshMaterial();
}

float Collider2D::GetFriction() const
{
    // A live fixture gives the value in use; the material chain answers when there is none, as for
    // a disabled collider or a member of a composite.
    if (!m_Fixtures.empty())
        return m_Fixtures[0]->GetFriction();
    float friction = 0.0f, bounciness = 0.0f;
    GetMaterialValues(friction, bounciness);
    return friction;
}

float Collider2D::GetBounciness() const
{
    if (!m_Fixtures.empty())
        return m_Fixtures[0]->GetRestitution();
    float friction = 0.0f, bounciness = 0.0f;
    GetMaterialValues(friction, bounciness);
    return bounciness;
}

void Collider2D::Refilter()
{
    for (b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
    // The body is woken so that the next step looks at the new filtering even if the body was
    // asleep.
    if (b2Body* body = GetBody())
        body->SetAwake(true);
}

// Bodies resting on this collider would otherwise sleep on after it has gone. The contact list
// belongs to the whole body, so neighbours of its other colliders wake as well.
void Collider2D::WakeTouchingBodies()
{
    b2Body* body = GetBody();
    if (!body)
        return;
    for (b2ContactEdge* edge = body->GetContactList(); edge; edge = edge->next)
    {
        if (edge->contact->IsKeepDisabled())
            continue;
        edge->contact->GetFixtureA()->GetBody()->SetAwake(true);
        edge->contact->GetFixtureB()->GetBody()->SetAwake(true);
    }
}

void Collider2D::SetDensity(float density)
{
    // The body is read from a live fixture, so a collider without fixtures gets the warning too,
    // and the stored density stays as it was.
    Rigidbody2D* body = OwnerOf(GetBody());
    if (!body || !body->UsesAutoMass() || body->GetBodyType() != kRigidbodyDynamic)
    {
        WarningStringObject("Density cannot be set on the collider unless it is attached to a dynamic rigid-body that is using auto-mass.", GetInstanceID());
        return;
    }
    // Only NaN is refused here; an infinite value passes and is clamped on the next line.
    if (RefuseNonFinite(!std::isnan(density), "density"))
        return;
    m_Density = density < 0.0f ? 0.0f : (density > kMaxDensity ? kMaxDensity : density);
    for (b2Fixture* fixture : m_Fixtures)
        fixture->SetDensity(m_Density);
    // Setting the density of a fixture does not change the body's mass by itself, so the mass is
    // worked out again.
    GetBody()->ResetMassData();
    GetBody()->SetAwake(true);
}

void Collider2D::SetIsTrigger(bool trigger)
{
    if (trigger == m_IsTrigger)
        return;
    m_IsTrigger = trigger;
    // The trigger state is given to a fixture when it is created, so the fixtures are made anew.
    RecreateShapes(nullptr);
}

void Collider2D::SetUsedByComposite(bool value)
{
    if (GetCompositeCapability() == 0)
    {
        GameObject* go = GetGameObjectPtr();
        ErrorStringObjectFormat(GetInstanceID(), "%s.usedByComposite assign attempt for '%s' is not valid as collider is not capable of being composited.", GetType()->className, go ? go->GetName() : "");
        return;
    }
    if (value == m_UsedByComposite)
        return;
    m_UsedByComposite = value;
    // The one rebuild serves both directions: switching on hands the outline to the composite if
    // there is one, and switching off leaves its list and makes fixtures.
    RecreateShapes(nullptr);
}

void Collider2D::AttachToRigidbody(Rigidbody2D& body)
{
    // The old composite is left before the pointer changes; afterwards nothing here could reach it
    // to take this collider off its list.
    LeaveComposite();
    m_Composite = FindCompositeCollider(&body);
    if (GetEnabled())
        RecreateShapes(nullptr);
}

// Compares the body that carries the outline now with the one the hierarchy calls for, and moves
// the collider if they differ.
void Collider2D::ReattachToRigidbody()
{
    const bool compositeMode = InCompositeMode();
    // A member of a composite has no fixtures of its own, so the composite's body is asked
    // instead.
    Rigidbody2D* current = OwnerOf(compositeMode ? m_Composite->GetBody() : GetBody());
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go ? go->QueryComponent<Transform>() : nullptr;
    Rigidbody2D* target = nullptr;
    // The nearest rigid body on an active object is the target, starting at the collider's own
    // object. GetAttachedRigidbody would not do here, because it answers from the existing
    // fixtures.
    for (Transform* t = transform; t && !target; t = t->GetParent())
    {
        Rigidbody2D* candidate = BodyOnObject(*t);
        if (candidate && candidate->GetGameObjectPtr()->IsActive())
            target = candidate;
    }
    if (target == current)
    {
        // A collider with its own fixtures already sits on the right body. A member of a composite
        // still leaves, looks the composite up again and delivers its outline anew.
        if (!compositeMode)
            return;
        LeaveComposite();
        m_Composite = FindCompositeCollider(current);
        RecreateShapes(nullptr);
        return;
    }
    if (compositeMode)
        LeaveComposite();
    m_Composite = FindCompositeCollider(target);
    // Passing the old body keeps the new shapes off it, even while it can still carry shapes. If
    // there was no old rigid body this is a plain rebuild.
    RecreateShapes(current);
}

bool Collider2D::GetShapesBounds(Vector2f& min, Vector2f& max) const
{
    if (m_Fixtures.empty())
        return false;
    b2AABB box = {};
    // The box starts at zero, and combining with it would pull the origin in: a shape from 5 to 6
    // would give 0 to 6. The first child box therefore replaces it.
    bool first = true;
    for (const b2Fixture* fixture : m_Fixtures)
    {
        const b2Transform& xf = fixture->GetBody()->GetTransform();
        for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
        {
            b2AABB childBox;
            fixture->GetShape()->ComputeAABB(&childBox, xf, child, true);
            if (first)
                box = childBox;
            else
                box.Combine(childBox);
            first = false;
        }
    }
    min = Vector2f(box.lowerBound.x, box.lowerBound.y);
    max = Vector2f(box.upperBound.x, box.upperBound.y);
    return true;
}

// Pending Transform changes are applied first, so the fixtures stand where the objects are. A
// member of a composite has no fixtures of its own and answers false.
bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->AutoSyncTransforms();
    for (const b2Fixture* fixture : m_Fixtures)
        if (fixture->TestPoint(b2Vec2(point.x, point.y)))
            return true;
    return false;
}

AABB Collider2D::GetBounds() const
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->AutoSyncTransforms();
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go ? go->QueryComponent<Transform>() : nullptr;
    const Vector3f position = transform ? transform->GetPosition() : Vector3f();
    Vector2f min, max;
    // Without shapes the result is an empty box at the Transform's position.
    if (!GetShapesBounds(min, max))
        return AABB(position, Vector3f());
    // An AABB holds a centre and half sizes: corners (1, 2) and (5, 4) give the centre (3, 3) and
    // extents (2, 1). The depth is zero, at the Transform's z.
    return AABB(Vector3f((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, position.z), Vector3f((max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, 0.0f));
}

// Works out the placement afresh and compares it with the last build. Moving a body or turning it
// about z cancels out of the matrix, so this reports a move relative to the body or a change of
// scale. For a collider on the ground body any move counts.
bool Collider2D::PlacementChanged() const
{
    b2Body* body = nullptr;
    Rigidbody2D* rigidbody = nullptr;
    Matrix4x4f matrix;
    GetBodyAndMatrix(nullptr, body, matrix, rigidbody);
    Transform* bodyTransform = rigidbody ? rigidbody->GetTransformPtr() : nullptr;
    const Vector3f scale = bodyTransform ? bodyTransform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
    const Vector3f d = scale - m_CreationScale;
    // The squared length is compared with the squared tolerance, which spares a square root.
    if (d.x * d.x + d.y * d.y + d.z * d.z > kPlacementTolerance * kPlacementTolerance)
        return true;
    return !CompareApproximatelyMatrix(matrix, m_CreationMatrix, kPlacementTolerance);
}

template<class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    TRANSFER(m_Density);
    TRANSFER(m_Material);
    TRANSFER(m_IsTrigger);
    TRANSFER(m_UsedByEffector);
    // The align flag sits on the last of three flags in a row, ahead of the two floats of the
    // offset.
    transfer.Transfer(m_UsedByComposite, "m_UsedByComposite", kUsedByCompositeMetaFlag | kAlignBytesFlag);
    transfer.Transfer(m_Offset, "m_Offset", primitive2d::kVectorMetaFlag);
}

IMPLEMENT_TRANSFERS(Collider2D)
