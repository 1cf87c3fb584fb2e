#include "External/Physics2DKit/Joint.h"

#include "External/Physics2DKit/Body.h"

namespace Physics2DKit
{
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

namespace
{
constexpr int32_t kJointKindCount = 12;

struct JointKind
{
    b2Joint::CreateFcn* createFcn;
    b2Joint::DestroyFcn* destroyFcn;
};

JointKind s_jointKinds[kJointKindCount];

bool IsKnownKind(int32_t type)
{
    return type > e_unknownJoint && type < kJointKindCount;
}
}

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
    if (!IsKnownKind(joint->m_type) || s_jointKinds[joint->m_type].destroyFcn == nullptr)
        return;
    s_jointKinds[joint->m_type].destroyFcn(joint, allocator);
}
}
