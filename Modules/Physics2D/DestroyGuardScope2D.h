#pragma once
// Immediate destruction of components is refused while a script hears of a contact, a trigger or
// a broken joint; the previous guard word comes back when the scope ends.
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectDefines.h"

class DestroyGuardScope2D
{
public:
    DestroyGuardScope2D() : m_Old(SetDestroyGuardFlags(GetDestroyGuardFlags() | kDestroyGuardPhysicsOrAnimationCallback)) {}
    ~DestroyGuardScope2D() { SetDestroyGuardFlags(m_Old); }
    DestroyGuardScope2D(const DestroyGuardScope2D&) = delete;
    DestroyGuardScope2D& operator=(const DestroyGuardScope2D&) = delete;

private:
    uint32_t m_Old;
};
