#pragma once
// How the kind table builds and frees one joint kind: the record comes from the world's block
// allocator with exactly the kind's size and goes back with it.
#include "External/Physics2DKit/BlockAllocator.h"
#include "External/Physics2DKit/Joint.h"

#include <new>

namespace Physics2DKit
{
template <class Kind, class Definition>
b2Joint* CreateJointOfKind(const b2JointDef* def, b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(int32_t(sizeof(Kind)));
    return new (memory) Kind(static_cast<const Definition*>(def));
}

template <class Kind>
void DestroyJointOfKind(b2Joint* joint, b2BlockAllocator* allocator)
{
    static_cast<Kind*>(joint)->~Kind();
    allocator->Free(joint, int32_t(sizeof(Kind)));
}
}
