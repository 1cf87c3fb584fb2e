#include "Modules/Physics2D/Scripting/Physics2DScriptingClasses.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"

const char kPhysics2DModuleAssembly[] = "TovanEngine.Physics2DModule.dll";

namespace
{
Physics2DScriptingClasses* s_Physics2DScriptingClasses = nullptr;
bool s_MissingReported = false;
} // namespace

void CreatePhysics2DScriptingClasses()
{
    Physics2DScriptingClasses* classes =
        static_cast<Physics2DScriptingClasses*>(TOVAN_MALLOC_ALIGNED(kMemScriptManager, sizeof(Physics2DScriptingClasses), 16));
    *classes = Physics2DScriptingClasses{};
    s_Physics2DScriptingClasses = classes;
    s_MissingReported = false;
    const char* assembly = kPhysics2DModuleAssembly;
    classes->collision2D = GetScriptingClass(assembly, "TovanEngine", "Collision2D");
    classes->contactPoint2D = FindScriptingClass(assembly, "TovanEngine", "ContactPoint2D");
    classes->raycast = GetScriptingMethod(assembly, "TovanEngine", "Physics2D", "Raycast");
    classes->getRayIntersectionAll = GetScriptingMethod(assembly, "TovanEngine", "Physics2D", "GetRayIntersectionAll");
    classes->raycastHit2D = FindScriptingClass(assembly, "TovanEngine", "RaycastHit2D");
}

void ReleasePhysics2DScriptingClasses()
{
    if (s_Physics2DScriptingClasses)
        TOVAN_FREE(kMemScriptManager, s_Physics2DScriptingClasses);
    s_Physics2DScriptingClasses = nullptr;
}

Physics2DScriptingClasses& GetPhysics2DScriptingClasses()
{
    if (!s_Physics2DScriptingClasses)
    {
        CreatePhysics2DScriptingClasses();
        RegisterScriptingDomainCallbacks(CreatePhysics2DScriptingClasses, ReleasePhysics2DScriptingClasses);
    }
    return *s_Physics2DScriptingClasses;
}

Physics2DScriptingClasses* GetPhysics2DScriptingClassesIfBuilt()
{
    return s_Physics2DScriptingClasses;
}

bool IsPhysics2DAssemblyLoaded()
{
    const MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr && manager->IsAssemblyLoaded(kPhysics2DModuleAssembly);
}

void ReportMissingPhysics2DClass(const char* what)
{
    if (s_MissingReported)
        return;
    s_MissingReported = true;
    ErrorStringFormat("The 2D physics script assembly has no %s; collision messages go without their argument and hit arrays stay empty.", what);
}

namespace
{
ScriptingObjectPtr InvokeCached(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    invocation.logExceptions = exception == nullptr;
    return invocation.InvokeChecked(exception);
}
} // namespace

ScriptingObjectPtr InvokePhysics2DRaycast(const Vector2f& origin, const Vector2f& direction, float distance, int32_t layerMask, float minDepth,
                                          ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetPhysics2DScriptingClasses().raycast;
    if (!method)
        return nullptr;
    Vector2f o = origin, d = direction;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddStruct(&o);
    invocation.Arguments().AddStruct(&d);
    invocation.Arguments().AddFloat(distance);
    invocation.Arguments().AddInt(layerMask);
    invocation.Arguments().AddFloat(minDepth);
    return InvokeCached(invocation, exception);
}

ScriptingObjectPtr InvokePhysics2DGetRayIntersectionAll(const Ray& ray, float distance, int32_t layerMask, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetPhysics2DScriptingClasses().getRayIntersectionAll;
    if (!method)
        return nullptr;
    Ray r = ray;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddStruct(&r);
    invocation.Arguments().AddFloat(distance);
    invocation.Arguments().AddInt(layerMask);
    return InvokeCached(invocation, exception);
}
