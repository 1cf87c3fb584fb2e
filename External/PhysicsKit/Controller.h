#pragma once
// Character controllers: a vertical capsule that is never simulated but moved by its owner with
// collide-and-slide on the scene-query layer. A move lifts the capsule by the step offset, slides
// it sideways along what it meets, and sets it down again; surfaces steeper than the slope limit
// are not climbed. The capsule lives in the scene as the one shape of a kinematic actor, so
// contacts and queries see it like any other shape.
// Threads: a manager and its controllers belong to the thread that owns their scene, and are used
// only while that scene does not simulate.
#include <cstdint>
#include <vector>
#include "External/PhysicsKit/KitMath.h"
#include "External/PhysicsKit/SceneQuery.h"
#include "External/PhysicsKit/Shape.h"

namespace pk
{
class Controller;
class ControllerManager;
class Material;
class RigidDynamic;
class Scene;

// The centre of a controller is kept in doubles: characters wander far from the origin.
struct ExtendedVec3
{
    double x = 0.0, y = 0.0, z = 0.0;
    constexpr ExtendedVec3() = default;
    constexpr ExtendedVec3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
};

// What a move touched, as bits of the byte it answers.
enum ControllerCollisionFlag : uint8_t
{
    kControllerCollisionSides = 1,
    kControllerCollisionUp = 2,
    kControllerCollisionDown = 4,
};

enum ControllerNonWalkableMode : int32_t
{
    kNonWalkablePreventClimbing = 0,
    kNonWalkablePreventClimbingAndForceSliding = 1,
};

enum CapsuleClimbingMode : int32_t
{
    kClimbingEasy = 0,
    // Steps are climbed only up to the step offset, whatever the capsule's radius.
    kClimbingConstrained = 1,
};

struct ControllerShapeHit
{
    Controller* controller = nullptr;
    Shape* shape = nullptr;
    RigidActor* actor = nullptr;
    ExtendedVec3 worldPos;
    Vec3 worldNormal;
    Vec3 dir;
    float length = 0.0f;
};

struct ControllersHit
{
    Controller* controller = nullptr;
    Controller* other = nullptr;
    ExtendedVec3 worldPos;
    Vec3 worldNormal;
    Vec3 dir;
    float length = 0.0f;
};

// Told about every shape and controller the final path of a move touched, after the move placed
// the capsule. Obstacles are not supported by this kit; the call exists for the interface's sake.
class UserControllerHitReport
{
public:
    virtual void onShapeHit(const ControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const ControllersHit& hit) = 0;
    virtual void onObstacleHit(const ControllersHit& hit) { (void)hit; }
    virtual ~UserControllerHitReport() = default;
};

// Whether two controllers collide with each other.
class ControllerFilterCallback
{
public:
    virtual ~ControllerFilterCallback() = default;
    virtual bool filter(const Controller& a, const Controller& b) = 0;
};

struct ControllerFilters
{
    // Handed to the query filter as the query's data; null passes empty data.
    const FilterData* filterData = nullptr;
    QueryFilterCallback* filterCallback = nullptr;
    uint32_t filterFlags = kQueryStatic | kQueryDynamic | kQueryPrefilter;
    ControllerFilterCallback* cctFilterCallback = nullptr;
};

struct CapsuleControllerDesc
{
    ExtendedVec3 position;
    Vec3 upDirection{0.0f, 1.0f, 0.0f};
    // The cosine of the steepest walkable slope; 0 walks everything.
    float slopeLimit = 0.707f;
    float invisibleWallHeight = 0.0f;
    float maxJumpHeight = 0.0f;
    float contactOffset = 0.1f;
    float stepOffset = 0.5f;
    float density = 10.0f;
    float scaleCoeff = 0.8f;
    float volumeGrowth = 1.5f;
    UserControllerHitReport* reportCallback = nullptr;
    void* behaviorCallback = nullptr;
    int32_t nonWalkableMode = kNonWalkablePreventClimbing;
    bool registerDeletionListener = true;
    Material* material = nullptr;
    void* userData = nullptr;
    float radius = 0.0f;
    // The length of the segment between the caps.
    float height = 0.0f;
    int32_t climbingMode = kClimbingConstrained;

    // The rules a manager checks before it builds a controller.
    bool isValid() const;
};

class Controller
{
public:
    // Moves by the displacement; answers the collision flags. Distances below minDistance end the
    // slide. elapsedTime is the time the move stands for (unused by this kit's solver, which has
    // no moving platforms); obstacles are not supported and must be null.
    uint8_t move(const Vec3& displacement, float minDistance, float elapsedTime, const ControllerFilters& filters,
                 const void* obstacles = nullptr);
    ExtendedVec3 getPosition() const { return m_Position; }
    // Teleports the capsule centre; nothing on the way is tested.
    bool setPosition(const ExtendedVec3& position);
    RigidDynamic* getActor() const { return m_Actor; }
    Shape* getShape() const { return m_Shape; }
    // The kit caches no touched geometry between moves; kept so that callers may ask for it.
    void invalidateCache() {}
    void setStepOffset(float offset);
    float getStepOffset() const { return m_StepOffset; }
    void setContactOffset(float offset);
    float getContactOffset() const { return m_ContactOffset; }
    bool setRadius(float radius);
    float getRadius() const { return m_Radius; }
    bool setHeight(float height);
    float getHeight() const { return m_Height; }
    float getSlopeLimit() const { return m_SlopeLimit; }
    ControllerManager& getManager() const { return m_Manager; }
    // Removes the actor from the scene and frees the controller.
    void release();

    void* userData = nullptr;

private:
    friend class ControllerManager;
    template<class T> friend void kitDelete(T*);
    template<class T, class... A> friend T* kitNew(A&&...);
    Controller(ControllerManager& manager, const CapsuleControllerDesc& desc);
    ~Controller() = default;
    bool build(const CapsuleControllerDesc& desc);
    void placeActor();

    ControllerManager& m_Manager;
    ExtendedVec3 m_Position;
    Vec3 m_Up;
    float m_SlopeLimit = 0.0f;
    float m_ContactOffset = 0.0f;
    float m_StepOffset = 0.0f;
    float m_Radius = 0.0f;
    float m_Height = 0.0f;
    int32_t m_NonWalkableMode = kNonWalkablePreventClimbing;
    UserControllerHitReport* m_Report = nullptr;
    RigidDynamic* m_Actor = nullptr;
    Shape* m_Shape = nullptr;
};

class ControllerManager
{
public:
    // Null (reported) for an invalid descriptor.
    Controller* createController(const CapsuleControllerDesc& desc);
    uint32_t getNbControllers() const { return uint32_t(m_Controllers.size()); }
    Controller* getController(uint32_t index) const { return index < m_Controllers.size() ? m_Controllers[index] : nullptr; }
    // The controller whose capsule is on the actor; null for any other actor.
    Controller* controllerOfActor(const RigidActor& actor) const;
    // When on, a move first pushes the capsule out of whatever it penetrates, by the depth and the
    // contact offset; overlaps of the contact offset alone are left to the sweeps.
    void setOverlapRecoveryModule(bool enabled) { m_OverlapRecovery = enabled; }
    bool isOverlapRecoveryEnabled() const { return m_OverlapRecovery; }
    Scene& getScene() const { return m_Scene; }
    // Releases every controller and the manager.
    void release();

private:
    friend class Controller;
    friend ControllerManager* createControllerManager(Scene& scene);
    template<class T> friend void kitDelete(T*);
    template<class T, class... A> friend T* kitNew(A&&...);
    explicit ControllerManager(Scene& scene) : m_Scene(scene) {}
    void forget(Controller& controller);

    Scene& m_Scene;
    std::vector<Controller*> m_Controllers;
    bool m_OverlapRecovery = true;
};

ControllerManager* createControllerManager(Scene& scene);
} // namespace pk
