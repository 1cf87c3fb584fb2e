/*
 * Ties a motion's user list to its lifetime, emptying the list before the base class cleans up.
 */
#include "Runtime/Animation/Motion.h"

Motion::Motion(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_UserList(*this, kMemDynamicArray)
{
}

void Motion::MainThreadCleanup()
{
    m_UserList.Clear();
    Super::MainThreadCleanup();
}

IMPLEMENT_OBJECT_CLASS(Motion, {.persistentTypeID = 207, .isAbstract = true})
