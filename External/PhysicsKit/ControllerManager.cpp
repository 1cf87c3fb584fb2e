/*
 * Creates capsule character controllers in a scene, keeps the list of them and changes their size
 * and place. Each controller drives one kinematic actor carrying one capsule shape, and enters the
 * list only after both have been built. The controller's own position is the source: placeActor
 * copies it to the actor, so code that changes the position has to call placeActor afterwards.
 * Releasing a controller takes it off the manager's list, and releasing the manager releases the
 * controllers still on it.
 */
#include "External/PhysicsKit/Controller.h"

#include <algorithm>
#include <cmath>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Internal/KitAlloc.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"

namespace pk
{
namespace
{
// The kit's capsules lie along x; a quarter turn about z stands them along y.
const Quat kCapsuleUpright(0.0f, 0.0f, 0.70710678f, 0.70710678f);

bool Finite(double v) { return std::isfinite(v); }

// The height is the straight part between the round ends: radius 0.3 and height 1.2 give a half
// height of 0.6 and a capsule 1.8 tall.
Geometry CapsuleGeometry(float radius, float height) { return Geometry::capsule(radius, 0.5f * height); }
} // namespace

bool CapsuleControllerDesc::isValid() const
{
    // A NaN fails any of these comparisons. The slope limit is a cosine, as move compares it with
    // the normal's y, and a step may be as tall as the whole capsule, ends included.
    return scaleCoeff >= 0.0f && volumeGrowth >= 1.0f && density >= 0.0f && slopeLimit >= 0.0f && stepOffset >= 0.0f &&
           contactOffset > 0.0f && material != nullptr && radius > 0.0f && height > 0.0f && stepOffset <= height + 2.0f * radius &&
           Finite(position.x) && Finite(position.y) && Finite(position.z) && upDirection.isFinite();
}

ControllerManager* createControllerManager(Scene& scene)
{
    return kitNew<ControllerManager>(scene);
}

Controller* ControllerManager::createController(const CapsuleControllerDesc& desc)
{
    if (!desc.isValid())
    {
        PK_REPORT(kInvalidParameter, "ControllerManager::createController: invalid controller descriptor");
        return nullptr;
    }
    Controller* controller = kitNew<Controller>(*this, desc);
    if (!controller)
        return nullptr;
    if (!controller->build(desc))
    {
        kitDelete(controller);
        return nullptr;
    }
    m_Controllers.push_back(controller);
    return controller;
}

Controller* ControllerManager::controllerOfActor(const RigidActor& actor) const
{
    for (Controller* controller : m_Controllers)
        if (controller->getActor() == &actor)
            return controller;
    return nullptr;
}

void ControllerManager::forget(Controller& controller)
{
    m_Controllers.erase(std::remove(m_Controllers.begin(), m_Controllers.end(), &controller), m_Controllers.end());
}

void ControllerManager::release()
{
    // Each release erases its controller from this list through forget, which ends the loop; a
    // range-for would be left with invalid iterators.
    while (!m_Controllers.empty())
        m_Controllers.back()->release();
    kitDelete(this);
}

Controller::Controller(ControllerManager& manager, const CapsuleControllerDesc& desc)
    : userData(desc.userData), m_Manager(manager), m_Position(desc.position), m_SlopeLimit(desc.slopeLimit),
      m_ContactOffset(desc.contactOffset), m_StepOffset(desc.stepOffset), m_Radius(desc.radius), m_Height(desc.height),
      m_NonWalkableMode(desc.nonWalkableMode), m_Report(desc.reportCallback)
{
    // Only an up axis of y is supported: the capsule's shape is stood along y.
    m_Up = Vec3(0.0f, 1.0f, 0.0f);
}

bool Controller::build(const CapsuleControllerDesc& desc)
{
    Physics& physics = m_Manager.getScene().physics();
    m_Actor = physics.createRigidDynamic(Transform());
    m_Shape = m_Actor ? physics.createShape(CapsuleGeometry(m_Radius, m_Height), *desc.material) : nullptr;
    // A shape is only created once there is an actor, so a non-null shape makes the actor safe to
    // dereference here.
    if (!m_Shape || !m_Actor->attachShape(*m_Shape))
    {
        if (m_Shape)
            m_Shape->release();
        if (m_Actor)
            m_Actor->release();
        m_Shape = nullptr;
        m_Actor = nullptr;
        return false;
    }
    // The quarter turn sits in the shape's local pose, so the actor's own pose stays a pure
    // translation.
    m_Shape->setLocalPose(Transform(Vec3(), kCapsuleUpright));
    m_Shape->setContactOffset(m_ContactOffset);
    m_Actor->setKinematic(true);
    // The actor was created at the origin, so it is placed before the scene gets it.
    placeActor();
    m_Manager.getScene().addActor(*m_Actor);
    return true;
}

void Controller::placeActor()
{
    m_Actor->setGlobalPose(Transform(Vec3(float(m_Position.x), float(m_Position.y), float(m_Position.z))), true);
}

bool Controller::setPosition(const ExtendedVec3& position)
{
    PK_CHECK_PARAM_RETURN(Finite(position.x) && Finite(position.y) && Finite(position.z), "Controller::setPosition", false);
    m_Position = position;
    placeActor();
    return true;
}

void Controller::setStepOffset(float offset)
{
    PK_CHECK_PARAM(std::isfinite(offset) && offset >= 0.0f, "Controller::setStepOffset");
    m_StepOffset = offset;
}

void Controller::setContactOffset(float offset)
{
    PK_CHECK_PARAM(std::isfinite(offset) && offset > 0.0f, "Controller::setContactOffset");
    m_ContactOffset = offset;
    m_Shape->setContactOffset(offset);
}

bool Controller::setRadius(float radius)
{
    PK_CHECK_PARAM_RETURN(std::isfinite(radius) && radius > 0.0f, "Controller::setRadius", false);
    m_Radius = radius;
    m_Shape->setGeometry(CapsuleGeometry(m_Radius, m_Height));
    return true;
}

// The centre stays where it is, so growing from 1.2 to 1.6 moves the bottom down by 0.2; a caller
// wanting the feet kept in place must also raise the position.
bool Controller::setHeight(float height)
{
    PK_CHECK_PARAM_RETURN(std::isfinite(height) && height > 0.0f, "Controller::setHeight", false);
    m_Height = height;
    m_Shape->setGeometry(CapsuleGeometry(m_Radius, m_Height));
    return true;
}

void Controller::release()
{
    // Leaves the list first, since controllerOfActor dereferences every entry.
    m_Manager.forget(*this);
    if (m_Actor)
        m_Actor->release();
    kitDelete(this);
}
} // namespace pk
