#pragma once
// The base of the components that act on the bodies touching a collider of their own game object
// (those with usedByEffector set): it keeps the live contacts of those colliders, filters what may
// touch them by its collider mask, and is called by the manager from the world's contact
// callbacks and after each step. Threads: main thread only; the contact hooks and the filter run
// inside the world's step, the update after it.
#include "Modules/Physics2D/IntrusiveList2D.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/BitField.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Objects/Behaviour.h"

namespace Physics2DKit
{
class b2Body;
class b2Contact;
class b2Fixture;
}

class Collider2D;
class Effector2D;

// One world contact between a bound collider and another collider. The owning effector is kept
// with the record, so that the record leaves the effector it was added to even when the
// collider's effector changed meanwhile.
struct EffectorContact
{
    Physics2DKit::b2Body* effectorBody;
    Collider2D* effectorCollider;
    Physics2DKit::b2Fixture* effectorFixture;
    int32_t effectorChildIndex;
    Physics2DKit::b2Body* otherBody;
    Collider2D* otherCollider;
    Physics2DKit::b2Fixture* otherFixture;
    int32_t otherChildIndex;
    Physics2DKit::b2Contact* contact;
    bool effectorIsFixtureA;
    Effector2D* owner;
};

// The effectors' random generator: xorshift-128 from the seed-0 state, never reseeded.
struct Xorshift128Random
{
    Xorshift128Random() { InitState(state, 0); }
    float NextFloat() { return RandomNextFloat01(state); }
    RandomState state;
};

class Effector2D : public Behaviour
{
    DECLARE_OBJECT_CLASS(Effector2D, Behaviour)
public:
    Effector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Effector2D() override;

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    virtual void OnEffectorContactBegin(EffectorContact& record) = 0;
    virtual void OnEffectorPreSolve(EffectorContact& record) = 0;
    virtual void UpdateEffector(float timeStep) = 0;
    virtual bool UsesContactList() const = 0;
    virtual bool RejectsAllColliders() const { return false; }
    virtual bool GetRequiresCollider() const { return true; }
    virtual bool GetDesignedForTrigger() const = 0;
    virtual bool GetDesignedForNonTrigger() const = 0;
    // Re-filters the bound colliders and wakes the touching bodies after a setting changed.
    virtual void RefreshEffector();

    bool GetUseColliderMask() const { return m_UseColliderMask; }
    void SetUseColliderMask(bool use);
    uint32_t GetColliderMask() const { return m_ColliderMask.m_Bits; }
    void SetColliderMask(uint32_t mask);

    const dynamic_array<EffectorContact>& GetContacts() const { return m_Contacts; }
    // Drops the records in which the collider is the bound side (its effector changed).
    void ForgetCollider(const Collider2D& collider);

    // The manager's hooks.
    static void EffectorContactBegin(Physics2DKit::b2Contact& contact);
    static void EffectorPreSolve(Physics2DKit::b2Contact& contact);
    static void EffectorContactEnd(Physics2DKit::b2Contact& contact);
    // Whether the two colliders may touch, for a pair where one collider's effector applies its
    // mask; takes the place of the layer collision matrix.
    static bool EffectorShouldCollide(const Collider2D& a, const Collider2D& b);
    // Whether the filter must ask EffectorShouldCollide for the pair.
    static bool AppliesColliderMask(const Collider2D& a, const Collider2D& b);

    IntrusiveNode2D<Effector2D> managerLink;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
    // Wakes every touching body that is not static, puts static ones to sleep.
    void WakeEffectorContactBodies();
    dynamic_array<EffectorContact>& MutableContacts() { return m_Contacts; }

private:
    void RemoveContact(const Physics2DKit::b2Contact& contact);

    dynamic_array<EffectorContact> m_Contacts;
    bool m_UseColliderMask;
    BitField m_ColliderMask;
};

// Sorts the contacts by other body, then other fixture, so that each body's records form a run.
void SortEffectorContactsByBody(dynamic_array<EffectorContact>& contacts);
// The end of the run of records with the same other body that starts at begin.
size_t FindEffectorContactGroupEnd(const dynamic_array<EffectorContact>& contacts, size_t begin);
