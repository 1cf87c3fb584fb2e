/*
 * Fills a table of managed class and method handles through a shared cache template, and calls two
 * of the cached methods from native code. The create, release and get functions forward to that
 * template, which takes the fill function as a template argument. The two invoke functions fetch
 * the table, stop at a null method, push their arguments in the managed parameter order and leave
 * exception handling to one helper.
 */
#include "Modules/Physics2D/Scripting/Physics2DScriptingClasses.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"

const char kPhysics2DModuleAssembly[] = "TovanEngine.Physics2DModule.dll";

namespace
{
bool s_MissingReported = false;

void FillPhysics2DScriptingClasses(Physics2DScriptingClasses& classes)
{
    // Each fill allows one new report, so a reloaded assembly that still lacks a class is reported
    // again.
    s_MissingReported = false;
    const char* assembly = kPhysics2DModuleAssembly;
    classes.collision2D = GetScriptingClass(assembly, "TovanEngine", "Collision2D");
    classes.contactPoint2D = FindScriptingClass(assembly, "TovanEngine", "ContactPoint2D");
    classes.raycast = GetScriptingMethod(assembly, "TovanEngine", "Physics2D", "Raycast");
    classes.getRayIntersectionAll = GetScriptingMethod(assembly, "TovanEngine", "Physics2D", "GetRayIntersectionAll");
    classes.raycastHit2D = FindScriptingClass(assembly, "TovanEngine", "RaycastHit2D");
}

using Physics2DClassTable = ModuleScriptingClasses<Physics2DScriptingClasses, &FillPhysics2DScriptingClasses>;
} // namespace

void CreatePhysics2DScriptingClasses()
{
    Physics2DClassTable::Build();
}

void ReleasePhysics2DScriptingClasses()
{
    Physics2DClassTable::Release();
}

Physics2DScriptingClasses& GetPhysics2DScriptingClasses()
{
    return Physics2DClassTable::Get();
}

Physics2DScriptingClasses* GetPhysics2DScriptingClassesIfBuilt()
{
    return Physics2DClassTable::GetIfBuilt();
}

bool IsPhysics2DAssemblyLoaded()
{
    return IsScriptAssemblyLoaded(kPhysics2DModuleAssembly);
}

void ReportMissingPhysics2DClass(const char* what)
{
    // The flag is shared by all class names: once one missing class has been logged, a different
    // one stays unlogged until the table is next filled.
    if (s_MissingReported)
        return;
    s_MissingReported = true;
    ErrorStringFormat("The 2D physics script assembly has no %s; collision messages go without their argument and hit arrays stay empty.", what);
}

namespace
{
ScriptingObjectPtr InvokeCached(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    // Without a slot the caller cannot see the exception, so logging is switched on exactly then;
    // with a slot the caller has to inspect it.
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
    // AddStruct is given addresses, so these copies of the const parameters must stay in scope
    // until the invocation below has returned.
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
