#include "Modules/Physics/Scripting/PhysicsScriptingClasses.h"

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"

const char kPhysicsModuleAssembly[] = "TovanEngine.PhysicsModule.dll";

namespace
{
PhysicsScriptingClasses* s_PhysicsScriptingClasses = nullptr;

void BuildPhysicsScriptingClasses()
{
    PhysicsScriptingClasses* classes =
        static_cast<PhysicsScriptingClasses*>(TOVAN_MALLOC_ALIGNED(kMemScriptManager, sizeof(PhysicsScriptingClasses), 16));
    *classes = PhysicsScriptingClasses{};
    s_PhysicsScriptingClasses = classes;
    const char* assembly = kPhysicsModuleAssembly;
    classes->boxCollider = GetScriptingClass(assembly, "TovanEngine", "BoxCollider");
    classes->capsuleCollider = GetScriptingClass(assembly, "TovanEngine", "CapsuleCollider");
    classes->collider = GetScriptingClass(assembly, "TovanEngine", "Collider");
    classes->collision = GetScriptingClass(assembly, "TovanEngine", "Collision");
    classes->contactPoint = FindScriptingClass(assembly, "TovanEngine", "ContactPoint");
    classes->controllerColliderHit = GetScriptingClass(assembly, "TovanEngine", "ControllerColliderHit");
    classes->meshCollider = GetScriptingClass(assembly, "TovanEngine", "MeshCollider");
    classes->raycast = GetScriptingMethod(assembly, "TovanEngine", "Physics", "Raycast");
    classes->raycastAll = GetScriptingMethod(assembly, "TovanEngine", "Physics", "RaycastAll");
    classes->raycastHit = FindScriptingClass(assembly, "TovanEngine", "RaycastHit");
    classes->sphereCollider = GetScriptingClass(assembly, "TovanEngine", "SphereCollider");
}
} // namespace

bool IsPhysicsAssemblyLoaded()
{
    const MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr && manager->IsAssemblyLoaded(kPhysicsModuleAssembly);
}

PhysicsScriptingClasses& GetPhysicsScriptingClasses()
{
    if (!s_PhysicsScriptingClasses)
    {
        BuildPhysicsScriptingClasses();
        RegisterScriptingDomainCallbacks(BuildPhysicsScriptingClasses, ClearPhysicsScriptingClasses);
    }
    return *s_PhysicsScriptingClasses;
}

PhysicsScriptingClasses* GetPhysicsScriptingClassesIfBuilt()
{
    return s_PhysicsScriptingClasses;
}

void ClearPhysicsScriptingClasses()
{
    if (s_PhysicsScriptingClasses)
        TOVAN_FREE(kMemScriptManager, s_PhysicsScriptingClasses);
    s_PhysicsScriptingClasses = nullptr;
}
