#pragma once
// The managed classes and methods of the 2D physics script assembly that native 2D physics code
// uses, looked up once per scripting domain: built on first use, freed before each domain unload
// and rebuilt after each load. Entries the assembly lacks stay null; their users check.
// Threads: main thread.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct Ray;
struct Vector2f;

struct Physics2DScriptingClasses
{
    ScriptingClassPtr collision2D;
    ScriptingClassPtr contactPoint2D;
    ScriptingMethodPtr raycast;
    ScriptingMethodPtr getRayIntersectionAll;
    ScriptingClassPtr raycastHit2D;
};

extern const char kPhysics2DModuleAssembly[];

// Never null: builds the cache (and registers its domain callbacks) when there is none.
Physics2DScriptingClasses& GetPhysics2DScriptingClasses();
// Null between a domain unload and the next use.
Physics2DScriptingClasses* GetPhysics2DScriptingClassesIfBuilt();
void CreatePhysics2DScriptingClasses();
void ReleasePhysics2DScriptingClasses();
// The managed Physics2D.Raycast (origin, direction, distance, layer mask, minimum depth) and
// Physics2D.GetRayIntersectionAll (ray, distance, layer mask), for native code that needs their
// managed answers. With an exception slot a managed exception is stored there, else it is logged;
// null when the cache lacks the method.
ScriptingObjectPtr InvokePhysics2DRaycast(const Vector2f& origin, const Vector2f& direction, float distance, int32_t layerMask, float minDepth,
                                          ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokePhysics2DGetRayIntersectionAll(const Ray& ray, float distance, int32_t layerMask, ScriptingExceptionPtr* exception = nullptr);
// Whether a scripting domain holds the 2D physics assembly, so that its objects can be made.
bool IsPhysics2DAssemblyLoaded();
// Logs, once per cache build, that a class a conversion needs is missing; the conversion then
// goes without it.
void ReportMissingPhysics2DClass(const char* what);
