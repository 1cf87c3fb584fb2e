#pragma once
// The managed classes and methods of the physics script assembly that native physics code uses,
// looked up once per scripting domain: built on first use, freed before each domain unload and
// rebuilt after each load. Entries the assembly lacks stay null.
// Threads: main thread.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct PhysicsScriptingClasses
{
    ScriptingClassPtr boxCollider;
    ScriptingClassPtr capsuleCollider;
    ScriptingClassPtr collider;
    ScriptingClassPtr collision;
    ScriptingClassPtr contactPoint;
    ScriptingClassPtr controllerColliderHit;
    ScriptingClassPtr meshCollider;
    ScriptingMethodPtr raycast;
    ScriptingMethodPtr raycastAll;
    ScriptingClassPtr raycastHit;
    ScriptingClassPtr sphereCollider;
};

extern const char kPhysicsModuleAssembly[];

// Never null: builds the cache (and registers its domain callbacks) when there is none.
PhysicsScriptingClasses& GetPhysicsScriptingClasses();
// Null between a domain unload and the next use.
PhysicsScriptingClasses* GetPhysicsScriptingClassesIfBuilt();
void ClearPhysicsScriptingClasses();
// Whether a scripting domain holds the physics assembly, so that managed physics objects can be
// made at all.
bool IsPhysicsAssemblyLoaded();
