/*
 * Makes the input and time managers, resets them and places them in the manager context, and later
 * takes them out again; the caller holds the pointers in between.
 */
#include "Modules/ClusterRenderer/Tests/FrameStateManagers.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace clustertests
{
FrameStateManagers CreateFrameStateManagers()
{
    playertests::EnsurePlayerObjectModel();
    FrameStateManagers managers;
    managers.input = NewObject<InputManager>();
    managers.input->Reset();
    SetManagerInContext(kInputManagerSlot, managers.input);
    managers.time = NewObject<TimeManager>();
    managers.time->Reset();
    managers.time->ResetTime();
    SetManagerInContext(kTimeManagerSlot, managers.time);
    return managers;
}

void DestroyFrameStateManagers(FrameStateManagers& managers)
{
    // Each slot is emptied before its manager is destroyed, so the context never points at a dead
    // object.
    SetManagerInContext(kTimeManagerSlot, nullptr);
    DestroySingleObject(managers.time);
    SetManagerInContext(kInputManagerSlot, nullptr);
    DestroySingleObject(managers.input);
    // Leaves the caller with null pointers instead of stale ones.
    managers = FrameStateManagers();
}
}
