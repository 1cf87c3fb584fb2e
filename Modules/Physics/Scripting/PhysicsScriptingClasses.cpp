/*
 * Looks up the managed physics classes and methods by name and keeps them in one shared table. The
 * fill function is a template argument of the table's holder type, and the get, get-if-built and
 * clear functions go through that same type, so they work on the same table. The assembly check
 * goes by name alone and leaves the table as it is.
 */
#include "Modules/Physics/Scripting/PhysicsScriptingClasses.h"

#include "Runtime/Mono/ModuleScriptingClasses.h"

// A namespace-scope const is local to its file by default. The extern declaration in the included
// header is what lets other files link to it.
const char kPhysicsModuleAssembly[] = "TovanEngine.PhysicsModule.dll";

namespace
{
// The names are plain strings, so the compiler does not notice a renamed managed class. A field
// added to the struct needs its own line here.
void FillPhysicsScriptingClasses(PhysicsScriptingClasses& classes)
{
    const char* assembly = kPhysicsModuleAssembly;
    classes.boxCollider = GetScriptingClass(assembly, "TovanEngine", "BoxCollider");
    classes.capsuleCollider = GetScriptingClass(assembly, "TovanEngine", "CapsuleCollider");
    classes.collider = GetScriptingClass(assembly, "TovanEngine", "Collider");
    classes.collision = GetScriptingClass(assembly, "TovanEngine", "Collision");
    classes.contactPoint = FindScriptingClass(assembly, "TovanEngine", "ContactPoint");
    classes.controllerColliderHit = GetScriptingClass(assembly, "TovanEngine", "ControllerColliderHit");
    classes.meshCollider = GetScriptingClass(assembly, "TovanEngine", "MeshCollider");
    classes.raycast = GetScriptingMethod(assembly, "TovanEngine", "Physics", "Raycast");
    classes.raycastAll = GetScriptingMethod(assembly, "TovanEngine", "Physics", "RaycastAll");
    classes.raycastHit = FindScriptingClass(assembly, "TovanEngine", "RaycastHit");
    classes.sphereCollider = GetScriptingClass(assembly, "TovanEngine", "SphereCollider");
}

using PhysicsClassTable = ModuleScriptingClasses<PhysicsScriptingClasses, &FillPhysicsScriptingClasses>;
} // namespace

bool IsPhysicsAssemblyLoaded()
{
    return IsScriptAssemblyLoaded(kPhysicsModuleAssembly);
}

PhysicsScriptingClasses& GetPhysicsScriptingClasses()
{
    return PhysicsClassTable::Get();
}

PhysicsScriptingClasses* GetPhysicsScriptingClassesIfBuilt()
{
    return PhysicsClassTable::GetIfBuilt();
}

void ClearPhysicsScriptingClasses()
{
    PhysicsClassTable::Release();
}
