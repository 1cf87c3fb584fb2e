#pragma once
// The base of every 2D collider. It owns the collider's fixtures on one world body: the body of
// its own Rigidbody2D, of the nearest ancestor's, or the manager's ground body. Shapes are built
// in that body's space through the collider-to-body matrix, by the kind's CreateShapes, and
// rebuilt whenever the geometry, the trigger flag, the body or the placement changes.
// Threads: main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Modules/Physics2D/IntPaths2D.h"

namespace Physics2DKit
{
class b2Body;
class b2Fixture;
class b2Shape;
}

class CompositeCollider2D;
class Effector2D;
class Polygon2D;
class PhysicsMaterial2D;
class Rigidbody2D;

// Why shapes are destroyed: a rebuild keeps the tracked contacts, the others end or forget them.
enum ColliderDestroyMode2D : int32_t
{
    kColliderRebuild = 0,
    kColliderDeactivate = 1,
    kColliderDisabled = 2,
    kColliderBodyLeaving = 3,
};

// The error state the last creation left: none, no shape, some shapes dropped.
enum ColliderErrorState2D : int32_t
{
    kColliderNoError = 0,
    kColliderNoShapes = 1,
    kColliderShapesDropped = 2,
};

// World shapes a kind hands to the base: allocated from the world's block allocator, freed by the
// base after the fixtures copied them.
typedef dynamic_array<Physics2DKit::b2Shape*> ShapeList2D;

class Collider2D : public Behaviour
{
    DECLARE_OBJECT_CLASS(Collider2D, Behaviour)
public:
    static constexpr float kMaxDensity = 1000000.0f;

    Collider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Collider2D() override;
    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    void SetEnabled(bool enabled) override;
    void MainThreadCleanup() override;

    // The contract of every kind.
    virtual void DestroyShapes(ColliderDestroyMode2D mode, bool contactCallbacks);
    virtual void RecreateShapes(const Rigidbody2D* exclude);
    virtual void SetOffset(const Vector2f& offset);
    // 0 cannot feed a composite, 1 feeds it shapes, 2 outline paths.
    virtual int32_t GetCompositeCapability() const = 0;
    // Appends the kind's shapes in body space; false (with the error state set by the kind) when
    // it made none.
    virtual bool CreateShapes(ShapeList2D& shapes, const Matrix4x4f& colliderToBody) = 0;
    // Outline paths in body space for a composite (kinds of capability 2); false when none.
    virtual bool GetCompositePaths(IntPaths& paths, const Matrix4x4f& colliderToBody);
    // The outline carried by "OnSetPolygon2D"; the base ignores it.
    virtual void OnSetPolygon2D(const Polygon2D& polygon);

    // The body the shapes belong on and the matrix into its space; the rigid body owning it is
    // null for the ground body.
    void GetBodyAndMatrix(const Rigidbody2D* exclude, Physics2DKit::b2Body*& body, Matrix4x4f& matrix, Rigidbody2D*& rigidbody) const;
    // The rigid body of the first fixture's body; without shapes and when searching, the own or
    // nearest ancestor's Rigidbody2D.
    Rigidbody2D* GetAttachedRigidbody(bool searchHierarchy) const;
    Physics2DKit::b2Body* GetBody() const;
    // Creates fixtures for the shapes on the attached body (ground body without one).
    void AddShapes(const ShapeList2D& shapes, bool resetMass);
    void RemoveShapes(int32_t first, int32_t last, bool resetMass);
    void GetMaterialValues(float& friction, float& bounciness) const;
    void RefreshMaterial();
    void Refilter();
    void WakeTouchingBodies();
    void AttachToRigidbody(Rigidbody2D& body);
    void ReattachToRigidbody();
    bool CreateShapesIfActive(const Rigidbody2D* exclude);
    bool GetShapesBounds(Vector2f& min, Vector2f& max) const;

    // Script-facing values.
    float GetDensity() const { return m_Density; }
    void SetDensity(float density);
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    void SetUsedByEffector(bool value) { m_UsedByEffector = value; }
    bool GetUsedByComposite() const { return m_UsedByComposite; }
    void SetUsedByComposite(bool value);
    Vector2f GetOffset() const { return m_Offset; }
    PPtr<PhysicsMaterial2D> GetSharedMaterial() const { return m_Material; }
    void SetSharedMaterial(PPtr<PhysicsMaterial2D> material);
    float GetFriction() const;
    float GetBounciness() const;
    int32_t GetShapeCount() const { return int32_t(m_Fixtures.size()); }
    Physics2DKit::b2Fixture* GetFixture(int32_t index) const { return m_Fixtures[index]; }
    int32_t GetErrorState() const { return m_ErrorState; }
    Effector2D* GetEffector() const { return m_Effector; }
    // The collider's effector changes: the old one drops the collider's records.
    void SetEffector(Effector2D* effector);
    // The component messages: an effector added to or removed from the game object.
    void OnDidAddComponent(Component* component);
    void OnDidRemoveComponent(Component* component);
    CompositeCollider2D* GetComposite() const { return m_Composite; }
    // Whether the shapes go into the composite instead of fixtures of their own.
    bool InCompositeMode() const;
    // The composite on the game object of the given rigid body (of the attached one when null),
    // for a kind that can feed one; null otherwise.
    CompositeCollider2D* FindCompositeCollider(Rigidbody2D* body) const;
    // The game object's first effector, or null.
    Effector2D* FindEffector() const;
    // The composite messages: join the composite (rebuilding into it) or leave it.
    void OnCompositeColliderAdded(CompositeCollider2D& composite);
    void OnCompositeColliderRemoved(CompositeCollider2D& composite);
    bool OverlapPoint(const Vector2f& point) const;
    // The union of the shapes' world boxes at the Transform's z, flat in z; without shapes a
    // box of no size at the Transform's position.
    AABB GetBounds() const;
    const Matrix4x4f& GetCreationMatrix() const { return m_CreationMatrix; }
    const Vector3f& GetCreationScale() const { return m_CreationScale; }
    // How many contact-table entries name the collider: walks of the table for one collider are
    // skipped when none does (the manager's table keeps the count).
    int32_t GetContactEntryCount() const { return m_ContactEntryCount; }
    void AddContactEntryCount(int32_t delta) { m_ContactEntryCount += delta; }
    // Whether a collider now computes another matrix or reference scale than at its creation.
    bool PlacementChanged() const;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
    void SetErrorState(ColliderErrorState2D state) { m_ErrorState = state; }
    // The size rule of the box and capsule: a change within 1e-5 is ignored, components are
    // raised to 1e-4, and the shapes are rebuilt.
    void SetSizeField(Vector2f& field, const Vector2f& size, const char* what);
    // True, with a warning, when a setter value is not finite.
    bool RefuseNonFinite(bool finite, const char* what) const;
    // Returns every shape of the list to the world's block allocator and empties the list.
    static void FreeShapes(ShapeList2D& shapes);
    // Shapes from the world's block allocator, of the kind's type.
    template<class Shape>
    static Shape* NewShape();
    // False when a mapped point is not finite or too far out for the broad phase.
    static bool IsUsablePoint(const Vector2f& point);
    static Vector2f MapPoint(const Matrix4x4f& m, float x, float y) { return Vector2f(m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 3), m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 3)); }

    Vector2f m_Offset;

private:
    void SetBaseDefaults();
    bool BuildShapes(const Rigidbody2D* exclude);
    bool ListedByComposite() const;
    void LeaveComposite();
    void CreateFixtures(const ShapeList2D& shapes, Physics2DKit::b2Body* body, const Rigidbody2D* rigidbody, bool resetMass);

    PPtr<PhysicsMaterial2D> m_Material;
    float m_Density;
    bool m_IsTrigger;
    bool m_UsedByEffector;
    bool m_UsedByComposite;
    int32_t m_ErrorState = kColliderNoError;
    int32_t m_ContactEntryCount = 0;
    dynamic_array<Physics2DKit::b2Fixture*> m_Fixtures;
    Matrix4x4f m_CreationMatrix;
    Vector3f m_CreationScale;
    Effector2D* m_Effector = nullptr;
    CompositeCollider2D* m_Composite = nullptr;
};

// Room for one shape from the world's block allocator (the manager's world must exist).
void* AllocateShape2D(int32_t size);

template<class Shape>
Shape* Collider2D::NewShape()
{
    return new (AllocateShape2D(int32_t(sizeof(Shape)))) Shape();
}
