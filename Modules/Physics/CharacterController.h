#pragma once
// A collider that is moved by its scripts instead of simulated: a vertical capsule that slides
// along walls, climbs steps up to the step offset and refuses slopes steeper than the slope limit.
// Its kit shape is the one shape of the controller's kinematic actor, so contacts, queries and
// layer rules treat it like any other collider. Every shape or controller a move touches is sent
// to the game object as "OnControllerColliderHit", when something there receives it.
// Threads: main thread only, while the scene does not simulate.
#include <cstdint>
#include "External/PhysicsKit/SceneQuery.h"
#include "Modules/Physics/Collider.h"

namespace pk
{
class Controller;
class ControllerManager;
}

// What a move touched, as handed to the receivers of the hit message.
struct ControllerHitRecord
{
    Collider* collider = nullptr;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength = 0.0f;
};

// Passed to the kit's every move of one controller: the own capsule, ignored layers and pairs and
// colliders on the controller's own child objects are not obstacles.
class CharacterControllerQueryFilter : public pk::QueryFilterCallback
{
public:
    uint32_t preFilter(const pk::FilterData& queryData, const pk::Shape& shape, const pk::RigidActor& actor, uint32_t& hitFlags) override;
    uint32_t postFilter(const pk::FilterData& queryData, const pk::QueryHit& hit, const pk::LocationHit* located) override;
    ~CharacterControllerQueryFilter() override = default;

    pk::Shape* ownShape = nullptr;
    Transform* ownTransform = nullptr;
};

class CharacterController : public Collider
{
    DECLARE_OBJECT_CLASS(CharacterController, Collider)
public:
    CharacterController(MemLabelIdentifier label, ObjectCreationMode mode);

    static void InitializeClass();

    void Reset() override;
    void SmartReset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SetIsTrigger(bool value) override;
    void Create(Rigidbody* ignore) override;
    void Destroy() override;
    void ReattachToRigidbody() override {}
    void ScaleChanged() override;
    void TransformChanged(bool forceMassUpdate) override;
    AABB GetBounds() override;

    // Moves by the displacement; answers the collision flags (sides 1, above 2, below 4), or 0
    // without a controller.
    int32_t Move(const Vector3f& displacement);
    // Moves at the speed with gravity added; answers whether the move ended on the ground.
    bool SimpleMove(const Vector3f& speed);
    bool IsGrounded() const { return (m_CollisionFlags & kCollisionBelow) != 0; }
    Vector3f GetVelocity() const { return m_Velocity; }
    int32_t GetCollisionFlags() const { return m_CollisionFlags; }

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    Vector3f GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetSlopeLimit(float degrees);
    float GetStepOffset() const { return m_StepOffset; }
    void SetStepOffset(float offset);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float width);
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    void SetMinMoveDistance(float distance);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    bool GetEnableOverlapRecovery() const { return m_EnableOverlapRecovery; }
    void SetEnableOverlapRecovery(bool enabled);

    // The capsule as the kit gets it: radius and the height between the caps, from the lossy
    // scale without its sign.
    void GetScaledRadiusAndHeight(float& radius, float& height);
    // Logs every reason the settings cannot make a controller; true when there is none.
    bool ReportInvalidSettings();
    void ApplyRootMotion(struct RootMotionData& motion);

    pk::Controller* GetKitController() const { return m_Controller; }

    static constexpr int32_t kCollisionSides = 1;
    static constexpr int32_t kCollisionAbove = 2;
    static constexpr int32_t kCollisionBelow = 4;

private:
    void Resize();
    Vector3f GetWorldCenter();

    pk::Controller* m_Controller = nullptr;
    CharacterControllerQueryFilter m_QueryFilter;
    float m_MinMoveDistance = 0.001f;
    float m_SkinWidth = 0.08f;
    float m_SlopeLimit = 45.0f;
    float m_StepOffset = 0.3f;
    float m_Height = 2.0f;
    float m_Radius = 0.3f;
    Vector3f m_Center;
    bool m_DetectCollisions = true;
    float m_VerticalSpeed = 0.0f;
    Vector3f m_Velocity;
    Vector3f m_LastGroundedSpeed;
    int32_t m_CollisionFlags = 0;
    double m_LastMoveTime = 0.0;
    bool m_EnableOverlapRecovery = true;
};

// The one controller manager of the physics scene: made with the scene, replaced when the scene
// is made anew, released at physics clean-up. Null while there is none.
pk::ControllerManager* GetControllerManager();
void CreateControllerManager();
void ReleaseControllerManager();
