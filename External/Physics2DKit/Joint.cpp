/*
 * Holds what all joint kinds share: the base state, waking the bodies, the pieces of a textual
 * dump, and the factory. Create and Destroy look up a pair of functions by joint type in one table
 * shared by the whole program, and SetKind replaces entries in it. A dump is written as C++
 * source, in the order DumpBegin, value lines, DumpEnd.
 */
#include "External/Physics2DKit/Joint.h"

#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/DistanceJoint.h"
#include "External/Physics2DKit/FrictionJoint.h"
#include "External/Physics2DKit/GearJoint.h"
#include "External/Physics2DKit/JointKinds.h"
#include "External/Physics2DKit/MotorJoint.h"
#include "External/Physics2DKit/MouseJoint.h"
#include "External/Physics2DKit/PrismaticJoint.h"
#include "External/Physics2DKit/PulleyJoint.h"
#include "External/Physics2DKit/RevoluteJoint.h"
#include "External/Physics2DKit/RopeJoint.h"
#include "External/Physics2DKit/WeldJoint.h"
#include "External/Physics2DKit/WheelJoint.h"

namespace Physics2DKit
{
// Leaves the joint unlinked: the list pointers and both edges are empty until someone inserts it.
b2Joint::b2Joint(const b2JointDef* def)
{
    m_type = def->type;
    m_prev = nullptr;
    m_next = nullptr;
    m_bodyA = def->bodyA;
    m_bodyB = def->bodyB;
    m_index = 0;
    m_collideConnected = def->collideConnected;
    m_islandFlag = false;
    m_userData = def->userData;
    m_edgeA = {nullptr, nullptr, nullptr, nullptr};
    m_edgeB = {nullptr, nullptr, nullptr, nullptr};
}

bool b2Joint::IsActive() const
{
    return m_bodyA->IsActive() && m_bodyB->IsActive();
}

void b2Joint::Dump()
{
    b2Log("// Dump is not supported for this joint type.\n");
}

void b2Joint::WakeBodies()
{
    m_bodyA->SetAwake(true);
    m_bodyB->SetAwake(true);
}

// The body numbers come from m_islandIndex, so it must hold each body's dump number by the time
// this runs.
void b2Joint::DumpBegin(const char* header) const
{
    b2Log("%s", header);
    b2Log("  jd.bodyA = bodies[%d];\n", m_bodyA->m_islandIndex);
    b2Log("  jd.bodyB = bodies[%d];\n", m_bodyB->m_islandIndex);
    b2Log("  jd.collideConnected = bool(%d);\n", int(m_collideConnected));
}

void b2Joint::DumpVec2(const char* name, const b2Vec2& value) const
{
    // The conversion ends at "le"; the "f" after it is printed as it stands and makes a float
    // literal, so 1.5 becomes 1.500000000000000e+00f.
    b2Log("  jd.%s.Set(%.15lef, %.15lef);\n", name, double(value.x), double(value.y));
}

void b2Joint::DumpFloat(const char* name, float value) const
{
    b2Log("  jd.%s = %.15lef;\n", name, double(value));
}

void b2Joint::DumpBool(const char* name, bool value) const
{
    b2Log("  jd.%s = bool(%d);\n", name, int(value));
}

void b2Joint::DumpEnd() const
{
    b2Log("  joints[%d] = m_world->CreateJoint(&jd);\n", m_index);
}

namespace
{
// One more than the highest joint type, 11, because entry 0 stands for the unknown type.
constexpr int32_t kJointKindCount = 12;

struct JointKind
{
    b2Joint::CreateFcn* createFcn;
    b2Joint::DestroyFcn* destroyFcn;
};

// Pairs a class with its definition record. CreateJointOfKind casts the definition to that record
// unchecked, so a definition's type field must match its real type.
template <class Kind, class Definition>
constexpr JointKind KindOf()
{
    return {CreateJointOfKind<Kind, Definition>, DestroyJointOfKind<Kind>};
}

// Indexed by b2JointType; constant-initialised, so it is filled before any world exists.
JointKind s_jointKinds[kJointKindCount] = {
    {nullptr, nullptr},
    KindOf<b2RevoluteJoint, b2RevoluteJointDef>(),
    KindOf<b2PrismaticJoint, b2PrismaticJointDef>(),
    KindOf<b2DistanceJoint, b2DistanceJointDef>(),
    KindOf<b2PulleyJoint, b2PulleyJointDef>(),
    KindOf<b2MouseJoint, b2MouseJointDef>(),
    KindOf<b2GearJoint, b2GearJointDef>(),
    KindOf<b2WheelJoint, b2WheelJointDef>(),
    KindOf<b2WeldJoint, b2WeldJointDef>(),
    KindOf<b2FrictionJoint, b2FrictionJointDef>(),
    KindOf<b2RopeJoint, b2RopeJointDef>(),
    KindOf<b2MotorJoint, b2MotorJointDef>(),
};

// Must pass before the table is indexed; it rejects negative values too.
bool IsKnownKind(int32_t type)
{
    return type > e_unknownJoint && type < kJointKindCount;
}
}

// An unknown type is ignored. Joints already built are destroyed through whatever entry is current
// then, so a replacement must also suit them.
void b2Joint::SetKind(b2JointType type, CreateFcn* createFcn, DestroyFcn* destroyFcn)
{
    if (IsKnownKind(type))
        s_jointKinds[type] = {createFcn, destroyFcn};
}

b2Joint* b2Joint::Create(const b2JointDef* def, b2BlockAllocator* allocator)
{
    if (!IsKnownKind(def->type) || s_jointKinds[def->type].createFcn == nullptr)
        return nullptr;
    return s_jointKinds[def->type].createFcn(def, allocator);
}

void b2Joint::Destroy(b2Joint* joint, b2BlockAllocator* allocator)
{
    // The type is read from the joint itself, so m_type must not change after creation.
    if (!IsKnownKind(joint->m_type) || s_jointKinds[joint->m_type].destroyFcn == nullptr)
        return;
    s_jointKinds[joint->m_type].destroyFcn(joint, allocator);
}
}
