// The 2D module over the scripting runtime, in child processes: references of the wrong class
// answer null, the class cache follows a domain reload, and a cache without the module's
// record classes leaves collision messages without their argument, and the "Collision2D" class is
// paired with the module's record only while the module is present.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/Contacts2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/Scripting/Collision2DScriptObject.h"
#include "Modules/Physics2D/Scripting/Physics2DBindingSupport.h"
#include "Modules/Physics2D/Scripting/Physics2DBindings.h"
#include "Modules/Physics2D/Scripting/Physics2DScriptingClasses.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Physics2D/Physics2DStartStop.h"

namespace
{
// Brings up the scripting domain in a fixed order: the manager first, then the message handler,
// the native classes, the message callbacks and the 2D bindings, with an assembly reload at the
// end. Returns false when the manager cannot be started, and the tests check that before going on.
bool StartDomain()
{
    // The count passed in the next call has to match the length of this array, since the pointer
    // carries no size.
    const char* const engineAssemblies[] = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.Physics2DModule.dll"};
    MonoManager* manager = StartTestMonoManagerWithUserAssemblies(engineAssemblies, 3, nullptr, 0);
    if (manager == nullptr)
        return false;
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    TypeManager::Get()->InitializeAllClasses();
    TypeManager::Get()->PostInitializeAllClasses();
    GetMessageHandler().ResolveCallbacks();
    RegisterPhysics2DBindings();
    manager->ReloadAssembly();
    return true;
}

// Builds a reference from a bare id without checking that the object behind it is a T. That is
// what lets a test point a material reference at a game object.
template<class T>
PPtr<T> ReferenceTo(InstanceID id)
{
    PPtr<T> reference;
    reference.SetInstanceID(id);
    return reference;
}
} // namespace

TEST(Physics2DScripts, MaterialReferencesOfAnotherClassAnswerNull)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    // The domain, type tables and managers set up here are shared by the whole process, so the
    // work is done in a child and leaves the test runner untouched. The lambda's return value
    // becomes the exit code, and the child's output is attached if the check on it fails.
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartDomain());
        StartFreshPhysics2D();
        // The component names form a variable argument list, which needs the closing nullptr to
        // mark its end.
        GameObject* go = CreateGameObject("Body", "Transform", "Rigidbody2D", "BoxCollider2D", nullptr);
        Rigidbody2D& body = *go->QueryComponent<Rigidbody2D>();
        BoxCollider2D& box = *go->QueryComponent<BoxCollider2D>();
        PhysicsMaterial2D* material = NewObject<PhysicsMaterial2D>(kMemBaseObject);
        ResetAndAwakeFromLoad(*material);
        // A stored reference that names an object of another class, as a damaged file may.
        body.SetSharedMaterial(ReferenceTo<PhysicsMaterial2D>(go->GetInstanceID()));
        box.SetSharedMaterial(ReferenceTo<PhysicsMaterial2D>(go->GetInstanceID()));
        // The getter has to notice that the id leads to a game object and answer null; handing its
        // wrapper to a script as a material would break type safety there.
        CHILD_CHECK(physics2d_bindings::Rigidbody2D_get_sharedMaterial(GetScriptingWrapper(&body)) == nullptr);
        CHILD_CHECK(physics2d_bindings::Collider2D_get_sharedMaterial(GetScriptingWrapper(&box)) == nullptr);
        // The counterpart with a proper material shows that the null above came from the wrong
        // class and not from a getter that fails in general.
        body.SetSharedMaterial(ReferenceTo<PhysicsMaterial2D>(material->GetInstanceID()));
        CHILD_CHECK(physics2d_bindings::Rigidbody2D_get_sharedMaterial(GetScriptingWrapper(&body)) == GetScriptingWrapper(material));
        // A connected body named by the id of a collider is no body either.
        CHILD_CHECK(physics2d_bindings::Physics2D_GetRigidbodyFromInstanceID(box.GetInstanceID()) == nullptr);
        // The same id asked for as a collider gives the box's own wrapper, so the null from the
        // body lookup is due to the class and not to an unknown id.
        CHILD_CHECK(physics2d_bindings::Physics2D_GetColliderFromInstanceID(box.GetInstanceID()) == GetScriptingWrapper(&box));
        // Id 0 names no object and must give null as well.
        CHILD_CHECK(physics2d_bindings::Physics2D_GetColliderFromInstanceID(0) == nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(Physics2DScripts, Collision2DPairsWithTheRecordOfThe2DModuleOnlyWhileTheModuleIsPresent)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        // The 3D module starts first in the player, before the 2D interface exists: the pair must
        // come from the interface when the domain's tables are built, not from start-up.
        DestroyPhysics2DManager();
        CHILD_CHECK(StartDomain());
        ScriptingClassPtr collision2D = FindEngineScriptingClass("Collision2D");
        // The managed class is present in the assembly even without the module, so a missing pair
        // cannot be blamed on a failed class lookup.
        CHILD_CHECK(collision2D != nullptr);
        // First of three phases: with no 2D interface when the domain was built, the class has no
        // native record type.
        CHILD_CHECK(GetMonoManager().GetTypeForScriptingClass(collision2D) == nullptr);

        Physics2DSettings* settings = StartFreshPhysics2D();
        // Second phase: the interface already names the record type, but the domain's table is
        // checked only after the reload that rebuilds it.
        CHILD_CHECK(GetPhysics2DInterface()->GetCollision2DParameterType() == GetCollision2DMessageParameterType());
        GetMonoManager().ReloadAssembly();
        // The class is looked up again because the reload replaces the domain, and the pointer
        // from before belongs to the old one.
        collision2D = FindEngineScriptingClass("Collision2D");
        CHILD_CHECK(GetMonoManager().GetTypeForScriptingClass(collision2D) == GetCollision2DMessageParameterType());

        // Last phase: the module is taken away and the tables are built once more. The pair must
        // vanish and not linger from the previous build.
        StopPhysics2D(settings);
        GetMonoManager().ReloadAssembly();
        CHILD_CHECK(GetMonoManager().GetTypeForScriptingClass(FindEngineScriptingClass("Collision2D")) == nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(Physics2DScripts, TheClassCacheHoldsTheClassesOfTheCurrentDomain)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartDomain());
        // This accessor builds the cache if needed, unlike the IfBuilt form used after the reload.
        Physics2DScriptingClasses& first = GetPhysics2DScriptingClasses();
        CHILD_CHECK(first.collision2D != nullptr && first.contactPoint2D != nullptr && first.raycastHit2D != nullptr);
        CHILD_CHECK(first.raycast != nullptr && first.getRayIntersectionAll != nullptr);
        // The counts match what the native callers pass: origin, direction, distance, layer mask
        // and minimum depth for the raycast; ray, distance and layer mask for the intersection. A
        // managed overload with another signature would be caught here.
        CHILD_CHECK(GetScriptingMethodParamCount(first.raycast) == 5 && GetScriptingMethodParamCount(first.getRayIntersectionAll) == 3);
        GetMonoManager().ReloadAssembly();
        // The IfBuilt form does not build anything itself, so a non-null answer proves that the
        // reload rebuilt the cache.
        Physics2DScriptingClasses* rebuilt = GetPhysics2DScriptingClassesIfBuilt();
        CHILD_CHECK(rebuilt != nullptr);
        // Comparing with a new lookup shows that the cached pointer belongs to the current domain;
        // one kept from before the reload would differ.
        CHILD_CHECK(rebuilt->collision2D == FindScriptingClass(kPhysics2DModuleAssembly, "TovanEngine", "Collision2D"));
        CHILD_CHECK(rebuilt->raycastHit2D == FindScriptingClass(kPhysics2DModuleAssembly, "TovanEngine", "RaycastHit2D"));
        // The hit arrays are made of the new domain's record class.
        ScriptingArrayPtr empty = RaycastHitsToScriptingArray(nullptr, 0);
        // No hits give an array of length zero and not null, so scripts can loop over the result
        // without a check.
        CHILD_CHECK(empty != nullptr && GetScriptingArrayLength(empty) == 0);
        CHILD_CHECK(GetScriptingArrayClassElementClass(GetScriptingObjectClass(reinterpret_cast<ScriptingObjectPtr>(empty))) == rebuilt->raycastHit2D);
        // Native code reaches the managed casts through the cache: one hit on the box, none above it.
        StartFreshPhysics2D();
        GameObject* go = CreateGameObject("Box", "Transform", "BoxCollider2D", nullptr);
        ScriptingExceptionPtr exception = nullptr;
        // The ray starts at y 5 and goes down 10 units, enough to reach the box at the origin. The
        // mask -1 admits all layers and the infinite minimum depth sets no lower limit.
        ScriptingObjectPtr boxed = InvokePhysics2DRaycast(Vector2f(0.0f, 5.0f), Vector2f(0.0f, -1.0f), 10.0f, -1, -INFINITY, &exception);
        CHILD_CHECK(exception == nullptr && boxed != nullptr);
        // The managed method returns a struct, which arrives boxed; unboxing yields a pointer to
        // its raw bytes. The collider reference is then copied out at its known offset, so no
        // native type has to mirror the managed layout.
        const char* record = static_cast<const char*>(UnboxScriptingObject(boxed));
        ScriptingObjectPtr hitCollider;
        std::memcpy(&hitCollider, record + kScriptRaycastHit2DColliderOffset, sizeof(hitCollider));
        CHILD_CHECK(hitCollider == GetScriptingWrapper(go->QueryComponent<BoxCollider2D>()));
        // This ray runs along z at y 5, above the box. The miss has to be an empty array without
        // an exception.
        ScriptingObjectPtr all = InvokePhysics2DGetRayIntersectionAll(Ray(Vector3f(0.0f, 5.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f)), 100.0f, -1, &exception);
        CHILD_CHECK(exception == nullptr && all != nullptr && GetScriptingArrayLength(reinterpret_cast<ScriptingArrayPtr>(all)) == 0);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(Physics2DScripts, ACacheWithoutTheRecordClassesLeavesMessagesWithoutTheirArgument)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartDomain());
        // The cache as an assembly without the two classes leaves it.
        Physics2DScriptingClasses& classes = GetPhysics2DScriptingClasses();
        // The references are cleared in the live cache, so the conversions below meet the gap
        // without a second assembly being needed.
        classes.collision2D = nullptr;
        classes.raycastHit2D = nullptr;
        // Capturing starts before the first conversion, so the message of that first call is part
        // of the count.
        LogCapture log;
        ContactReport2D report;
        // The call is made twice on purpose: both times the answer is null, and the second must
        // not log again.
        CHILD_CHECK(CreateCollision2DScriptObject(report) == nullptr);
        CHILD_CHECK(CreateCollision2DScriptObject(report) == nullptr);
        // Even without the record class the conversion returns a usable empty array and not null.
        ScriptingArrayPtr hits = RaycastHitsToScriptingArray(nullptr, 0);
        CHILD_CHECK(hits != nullptr && GetScriptingArrayLength(hits) == 0);
        // Logged once per cache build, whichever conversion meets the gap first.
        CHILD_CHECK(log.Count("The 2D physics script assembly has no") == 1);
        // The reload builds the cache anew from the real assembly, which undoes the cleared
        // fields.
        GetMonoManager().ReloadAssembly();
        CHILD_CHECK(GetPhysics2DScriptingClassesIfBuilt()->collision2D != nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(Physics2DScripts, AnAssemblyWithoutCollision2DIsReportedAndMessagesGoWithoutTheirArgument)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        // Starts the bare runtime and not the full domain, because the full start would load the
        // regular 2D module and its Collision2D class would be found.
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        const std::string path = MonoTestDataPath("NoPhysics2DRecords/TovanEngine.Physics2DModule.dll");
        CHILD_CHECK(g_ScriptingRuntime.mono_domain_assembly_open(GetRootScriptingDomain(), path.c_str()) != nullptr);
        // The missing class is reported while the cache is being built, so the capture has to
        // exist before the accessor is first called.
        LogCapture log;
        Physics2DScriptingClasses& classes = GetPhysics2DScriptingClasses();
        CHILD_CHECK(log.Count("Unable to find type [TovanEngine.Physics2DModule.dll]TovanEngine.Collision2D") == 1);
        // The method entry is null along with the classes, so code that invokes it has to cope
        // with that.
        CHILD_CHECK(classes.collision2D == nullptr && classes.contactPoint2D == nullptr && classes.raycastHit2D == nullptr && classes.raycast == nullptr);
        ContactReport2D report;
        CHILD_CHECK(CreateCollision2DScriptObject(report) == nullptr);
        // Without a cached method the call returns null and does not try to invoke anything. No
        // exception pointer is passed here, which the function must accept.
        CHILD_CHECK(InvokePhysics2DRaycast(Vector2f(), Vector2f(0.0f, -1.0f), 1.0f, -1, 0.0f) == nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
