/*
 * Answers whether two fixtures may form a contact through a chain of refusals: colliders present
 * and enabled, body types, effector mask or layers, and last the ignored pairs. A pair is accepted
 * by passing them all.
 */
#include "Modules/Physics2D/ContactFilter2D.h"

#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/Fixture.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Effectors/Effector2D.h"
#include "Modules/Physics2D/Physics2DManager.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Objects/GameObject.h"

using namespace Physics2DKit;

namespace
{
// A body without a Rigidbody2D in its user data counts as not asking.
bool WantsFullKinematicContacts(const b2Body* body)
{
    const Rigidbody2D* owner = static_cast<const Rigidbody2D*>(body->GetUserData());
    return owner && owner->GetBodyType() == kRigidbodyKinematic && owner->GetUseFullKinematicContacts();
}

// A collider without a game object is treated as being on layer 0.
uint32_t LayerOf(const Collider2D& collider)
{
    const GameObject* go = collider.GetGameObjectPtr();
    return go ? go->GetLayer() : 0;
}
} // namespace

bool ContactFilter2D::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    Collider2D* a = static_cast<Collider2D*>(fixtureA->GetUserData());
    Collider2D* b = static_cast<Collider2D*>(fixtureB->GetUserData());
    if (!a || !b || !a->GetEnabled() || !b->GetEnabled())
        return false;
    const b2Body* bodyA = fixtureA->GetBody();
    const b2Body* bodyB = fixtureB->GetBody();
    // Two static bodies are refused here unless one fixture is a sensor; a kinematic body with
    // full contacts against a static one goes on to the next tests.
    if (bodyA->GetType() != b2_dynamicBody && bodyB->GetType() != b2_dynamicBody)
        if (!WantsFullKinematicContacts(bodyA) && !WantsFullKinematicContacts(bodyB) && !fixtureA->IsSensor() && !fixtureB->IsSensor())
            return false;
    // An effector's collider mask takes the place of the layer matrix for its colliders.
    if (Effector2D::AppliesColliderMask(*a, *b))
    {
        // A pair that passes the mask skips the layer test but still has to pass the ignored pairs
        // below.
        if (!Effector2D::EffectorShouldCollide(*a, *b))
            return false;
    }
    else if (const Physics2DSettings* settings = GetPhysics2DSettings(); settings && settings->GetIgnoreLayerCollision(int(LayerOf(*a)), int(LayerOf(*b))))
        return false;
    Physics2DManager* manager = GetPhysics2DManager();
    return !(manager && manager->GetIgnoreCollision(a, b));
}
