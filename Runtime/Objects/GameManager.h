#pragma once
// The bases of the singleton managers kept in the manager context: global managers come from the
// global settings file, level managers belong to the loaded scene. Each slot's manager leaves its
// slot (every slot that holds it) when it is destroyed.
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"

class GameManager : public Object
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(GameManager, Object)
public:
    GameManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

    // Whether the manager is usable; managers whose data lives in another asset answer whether
    // that asset is there.
    virtual bool GameManagerQuery() const { return true; }
    virtual void OnApplicationQuitHook() {}
    virtual void PerFrameUpdateHook() {}

    void MainThreadCleanup() override;
};

class LevelGameManager : public GameManager
{
    DECLARE_OBJECT_CLASS(LevelGameManager, GameManager)
public:
    LevelGameManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    // A manager is named after its class.
    const char* GetName() const override { return GetType()->className; }
};

class GlobalGameManager : public GameManager
{
    DECLARE_OBJECT_CLASS(GlobalGameManager, GameManager)
public:
    GlobalGameManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    const char* GetName() const override { return GetType()->className; }
};

// Produces, resets, awakens and stores a manager for every empty global slot whose class is part
// of the program, in slot order.
void CreateMissingGlobalGameManagers();
// Stores a global manager in the first global slot of exactly its class; a slot that held another
// manager is taken over after an error. Other objects are ignored.
void RegisterGlobalGameManager(Object* manager);
// Logs one error listing every global slot with no live manager of its class or more than one.
// Slots whose class is not part of the program are not checked.
void ValidateGlobalGameManagers();
