// The physics script calls and classes under the scripting runtime, in child processes: the call
// table against the assembly's declarations, queries and settings from C#, collision and
// controller moves without receivers, and the class cache across domain reloads.
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PrimitiveColliders.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/Scripting/CollisionScriptObject.h"
#include "Modules/Physics/Scripting/ControllerHitObject.h"
#include "Modules/Physics/Scripting/PhysicsBindings.h"
#include "Modules/Physics/Scripting/PhysicsScriptingClasses.h"
#include "Runtime/Testing/Physics/PhysicsStartStop.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"

// Starts a scripting domain holding the physics assembly, calls static C# test methods in it and
// compares the strings they return with literals. Test bodies run in a child process, so the
// domain, type registration and physics world one of them builds can't reach the next; the parent
// checks for exit code 0 and prints the child's output otherwise. StartPhysicsScriptDomain has to
// come before Call or TestClass, as it fills the script image in which they look classes up. The
// last test starts a smaller domain by itself and calls no test script.
void RegisterPhysicsModule();

namespace
{
const char kScriptAssembly[] = "PhysicsTestScripts.dll";
// Index of the physics assembly in the list below: three engine names come first, at 0 to 2. The
// filler loop starts one past it, so adding a name ahead of the physics one means changing this
// too.
const int kPhysicsAssemblySlot = 3;
ScriptingImagePtr s_Scripts = nullptr;

// The engine's assemblies with the physics module's (or a stand-in name), then the test scripts.
bool StartPhysicsScriptDomain(const char* physicsAssembly = "TovanEngine.PhysicsModule.dll", bool withScripts = true)
{
    // Position matters here. Filler names take the indices from 4 up to kFirstUserAssemblyIndex -
    // 1, so that the test scripts land exactly on kFirstUserAssemblyIndex, where their image is
    // fetched at the end.
    std::vector<std::string> names = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll"};
    names.push_back(physicsAssembly);
    for (int i = kPhysicsAssemblySlot + 1; i < kFirstUserAssemblyIndex; ++i)
        names.push_back("Absent" + std::to_string(i) + ".dll");
    names.push_back(withScripts ? kScriptAssembly : "NoScripts.dll");
    // Pointers are taken only once the list is complete, because a later push_back could move the
    // strings and leave them dangling.
    std::vector<const char*> pointers;
    for (const std::string& name : names)
        pointers.push_back(name.c_str());
    MonoManager* manager = StartTestMonoManager(MonoTestDataFolder(), pointers.data(), int(pointers.size()));
    if (manager == nullptr)
        return false;
    RegisterPhysicsBindings();
    // The module's start: its interface makes the managed collisions of collision messages.
    CallbackArray<>& started = GetEngineLifecycleCallbacks().afterEngineInitialized;
    // The count before registration is the index of the first callback that registration appends.
    // Only that entry is then run, so callbacks that were already in the array are not fired by
    // this helper.
    const uint32_t first = started.GetCount();
    ::RegisterPhysicsModule();
    reinterpret_cast<void (*)()>(started.GetEntry(first).function)();
    // The message handler is initialized before the classes, whose initializers may register
    // message callbacks with it, and the callbacks are resolved once those initializers have run.
    // The assemblies are loaded last, with native calls and types already in place.
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    TypeManager::Get()->InitializeAllClasses();
    TypeManager::Get()->PostInitializeAllClasses();
    GetMessageHandler().ResolveCallbacks();
    manager->ReloadAssembly();
    if (manager->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
        return false;
    s_Scripts = manager->GetAssemblyImages()[kFirstUserAssemblyIndex];
    // A null script image is a failure only if scripts were asked for; with the NoScripts.dll name
    // it is accepted.
    return s_Scripts != nullptr || !withScripts;
}

ScriptingClassPtr TestClass(const char* name) { return FindScriptingClassInImage(s_Scripts, "PhysicsTests", name); }

// Runs a static method of a test class and returns its string. An exception gives "threw" and a
// null result gives an empty string, so both fail a comparison with an expected text. A method
// that returns an object must return a string, since the result is cast without a check.
std::string Call(const char* klass, const char* method, void** arguments = nullptr)
{
    bool threw = false;
    ScriptingObjectPtr result = InvokeStaticMethod(TestClass(klass), method, arguments, &threw);
    if (threw)
        return "threw";
    return result ? ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
}

// T picks both the type to add and the cast of the result, so callers get a typed reference. The
// error text is dropped; use this only for components the object can accept.
template<class T>
T& AddTo(GameObject& go)
{
    core::string error;
    return *static_cast<T*>(AddComponentWithRequirements(go, T::GetTypeStatic(), &error));
}

// The box is 1 high and centred at y = -0.5, so its top face lies at y = 0. It reaches from -5 to
// 5 along x and z, and objects in the tests are placed by those limits.
GameObject& Ground()
{
    GameObject& ground = *MakeGameObject("Ground", true);
    ground.QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, -0.5f, 0.0f));
    AddTo<BoxCollider>(ground).SetSize(Vector3f(10.0f, 1.0f, 10.0f));
    return ground;
}

// The physics part of the player loop on a 20 ms fixed clock.
struct SteppedWorld
{
    // A capture rate of 50 makes a frame 1 / 50 = 0.02 s, the same as the fixed step, so simulated
    // time depends on the number of frames and not on how fast the machine runs.
    SteppedWorld()
    {
        time = NewObject<TimeManager>();
        time->Reset();
        time->SetFixedDeltaTime(0.02f);
        time->SetCaptureFramerate(50);
        SetManagerInContext(kTimeManagerSlot, time);
        SetWorldPlayingThisFrame(true);
    }
    // Advances the clock by count frames and runs the chosen callbacks for each fixed step that
    // falls due, in the order of the slot list. Slots without a function are passed over, so
    // physics must be started first for a step to do anything.
    void Step(int count)
    {
        const int32_t kSlots[] = {34, 46, 53};
        for (int i = 0; i < count; ++i)
        {
            time->Update();
            while (time->StepFixedTime())
                for (int32_t slot : kSlots)
                    if (PlayerLoopFunction function = GetPlayerLoopCallbacks().slots[slot])
                        function();
        }
    }
    TimeManager* time = nullptr;
};

// The script finds its class by namespace, class name and assembly name, so className must be a
// class of PhysicsTests in the test assembly.
MonoScript* TestScript(const char* className)
{
    MonoScript* script = NewObject<MonoScript>();
    script->Init(core::string(), core::string(className), core::string("PhysicsTests"), core::string(kScriptAssembly), false);
    script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return script;
}
} // namespace

TEST(PhysicsScripting, EveryDeclarationHasItsNativeInTableOrder)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartPhysicsScriptDomain());
        const InternalCallEntry* table = GetPhysicsInternalCalls();
        CHILD_CHECK(std::string(table[0].name) == "TovanEngine.Physics::INTERNAL_get_gravity");
        std::set<std::string> natives;
        // The table ends at an entry with a null name. After the loop, entry points at that
        // terminator, so entry - table is the number of real entries and entry[-1] is the last of
        // them.
        const InternalCallEntry* entry = table;
        for (; entry->name; ++entry)
        {
            CHILD_CHECK(entry->function != nullptr);
            // Inserting a name already in the set yields false, so a call registered twice fails
            // here and is not hidden by the set.
            CHILD_CHECK(natives.insert(entry->name).second);
        }
        // The scripting API's whole physics surface, ending with the controller's last property.
        CHILD_CHECK(entry - table == 343);
        CHILD_CHECK(std::string(entry[-1].name) == "TovanEngine.CharacterController::set_enableOverlapRecovery");
        std::set<std::string> declared;
        // The script returns one declaration per line. Searching backwards from position 0 can
        // match only at the start of the line, which makes rfind a prefix test. If the call
        // throws, the set holds just "threw" and the final comparison fails.
        std::istringstream lines(Call("Declarations", "InternalCalls"));
        // The wheel and terrain colliders' calls are declared in this assembly and registered by the
        // vehicles and terrain-physics modules.
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("TovanEngine.WheelCollider::", 0) != 0 && line.rfind("TovanEngine.TerrainCollider::", 0) != 0)
                declared.insert(line);
        // Differences in both directions are printed before the check, so the child's output names
        // the calls at fault. Sets ignore order; only the first and last names and the count above
        // pin positions.
        for (const std::string& name : declared)
            if (!natives.count(name))
                printf("declared without a native: %s\n", name.c_str());
        for (const std::string& name : natives)
            if (!declared.count(name))
                printf("native without a declaration: %s\n", name.c_str());
        CHILD_CHECK(declared == natives);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// On an inactive object, so that no shape is made of the empty mesh: a collider without a shape
// must still store the mesh it is given, null included.
TEST(PhysicsScripting, MeshColliderMembersFromScripts)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartPhysicsScriptDomain());
        StartFreshPhysics();
        GameObject& holder = *MakeGameObject("MeshHolder", false);
        MeshCollider& collider = AddTo<MeshCollider>(holder);
        Mesh* mesh = NewObject<Mesh>();
        // A stored id that names no mesh (here the Transform) must not reach scripts as a Mesh.
        collider.SetSharedMesh(holder.QueryComponent<Transform>()->GetInstanceID());
        void* arguments[] = {GetScriptingWrapper(&collider), GetScriptingWrapper(mesh)};
        // The parts follow the script's steps: the Transform's id reads as null, the real mesh
        // reads back, the options take their values and the mesh is cleared to null.
        CHILD_CHECK(Call("Queries", "MeshMembers", arguments) == "stored:null;mesh:True;convex:True;inflate:True;skin:0.05;cleared:null");
        // Read from the native side, to show that the script's setters changed this collider and
        // that clearing the mesh left both options on.
        CHILD_CHECK(collider.GetConvex() && collider.GetInflateMesh());
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(PhysicsScripting, QueriesAndSettingsFromScripts)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartPhysicsScriptDomain());
        PhysicsManager* manager = StartFreshPhysics();
        GameObject& ground = Ground();
        BoxCollider& box = *ground.QueryComponent<BoxCollider>();
        GameObject& lone = *MakeGameObject("Lone", true);
        // The ground ends at 5 on x and z, so an overlap at (50, 0, 50) has only this sphere to
        // find.
        lone.QueryComponent<Transform>()->SetPosition(Vector3f(50.0f, 0.0f, 50.0f));
        AddTo<SphereCollider>(lone);

        CHILD_CHECK(Call("Queries", "Rays") == "down:True,2.00,Ground;zero:False,null;all:0;allHits:1;nonAlloc:1,Ground");

        // A sphere in range of a BoxCollider[] seen as Collider[] is counted but never stored.
        Vector3f at(50.0f, 0.0f, 50.0f);
        // Value types are passed as a pointer to the value, while objects are passed as the
        // managed reference itself; the settings arguments below mix both kinds.
        void* overlapArguments[] = {&at};
        // C# arrays are covariant, so a BoxCollider[] may arrive as Collider[], but a sphere can't
        // be stored in it. Hence a count of 1 with the slot left empty.
        CHILD_CHECK(Call("Queries", "Overlaps", overlapArguments) == "null:0;any:1,True;boxes:1,empty;alloc:1");

        int32_t groundId = box.GetInstanceID();
        // The id of a live object that is no collider, so the lookup has to check the type as well
        // as find the object. It must give null, as id 0 does.
        int32_t otherId = ground.QueryComponent<Transform>()->GetInstanceID();
        void* settingArguments[] = {GetScriptingWrapper(&box), &groundId, &otherId};
        CHILD_CHECK(Call("Queries", "Settings", settingArguments) ==
                    "sleep:0;id0:null;idGround:True;idOther:null;materialName:Named;sameMaterial:True;newMaterial:True");

        // A bool whose low byte is 0 reads false, whatever the bytes above it hold.
        using SetBool = void (*)(int32_t);
        using GetBool = bool (*)();
        // The setter is called through an int32_t signature so that all the bits arrive, as 256 =
        // 0x100 and 257 = 0x101; their low bytes are 0 and 1.
        auto set = FindInternalCallInBlockAs<SetBool>(GetPhysicsInternalCalls(), "TovanEngine.Physics::set_queriesHitTriggers");
        auto get = FindInternalCallInBlockAs<GetBool>(GetPhysicsInternalCalls(), "TovanEngine.Physics::get_queriesHitTriggers");
        set(256);
        CHILD_CHECK(!get());
        set(257);
        CHILD_CHECK(get());

        LogCapture log;
        manager->SetAutoSimulation(true);
        Call("Queries", "Simulate");
        CHILD_CHECK(log.Count("Physics.Simulate(...) was called but auto simulation is active. You should disable auto simulation first "
                              "before calling this function therefore the simulation was not run.") == 1);

        GameObject& bodyObject = *MakeGameObject("Body", true);
        Rigidbody& body = AddTo<Rigidbody>(bodyObject);
        // The wrapper is fetched while the body is alive. Destroying the object then leaves a
        // managed reference with no native body behind it, which is the state the sweep has to
        // meet.
        ScriptingObjectPtr managedBody = GetScriptingWrapper(&body);
        DestroyObjectChecked(&bodyObject);
        void* sweepArguments[] = {managedBody};
        CHILD_CHECK(Call("Queries", "DestroyedSweep", sweepArguments) == "zero:False;real:NullReferenceException");
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(PhysicsScripting, ScriptsReceiveCollisionsAndControllerHits)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartPhysicsScriptDomain());
        StartFreshPhysics();
        SteppedWorld world;
        Ground();
        GameObject& falling = *MakeGameObject("Falling", true);
        falling.QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 1.0f, 0.0f));
        AddTo<Rigidbody>(falling);
        AddTo<BoxCollider>(falling);
        CHILD_CHECK(AddScriptBehaviour(falling, TestScript("CollisionLogger")) != nullptr);
        // 60 frames of 0.02 s make 1.2 s of simulation. The log must then hold a single enter, so
        // a repeated one would fail too.
        world.Step(60);
        CHILD_CHECK(Call("CollisionLogger", "Log") == "enter:Ground,True;");

        // A controller without a receiver makes no hit objects; with one, each hit arrives.
        GameObject& walker = *MakeGameObject("Walker", true);
        // x = 3 keeps the walker clear of the fallen box at x = 0 and still over the ground, which
        // ends at x = 5.
        walker.QueryComponent<Transform>()->SetPosition(Vector3f(3.0f, 1.1f, 0.0f));
        CharacterController& controller = AddTo<CharacterController>(walker);
        // The counter covers the whole process, so the checks compare against this starting value.
        // The grounded check proves that the first move touched something, without which an
        // unchanged count would mean nothing.
        const uint64_t before = GetCreatedControllerHitObjectCount();
        controller.Move(Vector3f(0.0f, -0.1f, 0.0f));
        CHILD_CHECK(controller.IsGrounded());
        CHILD_CHECK(GetCreatedControllerHitObjectCount() == before);
        CHILD_CHECK(AddScriptBehaviour(walker, TestScript("HitLogger")) != nullptr);
        controller.Move(Vector3f(0.0f, -0.1f, 0.0f));
        CHILD_CHECK(GetCreatedControllerHitObjectCount() == before + 1);
        CHILD_CHECK(Call("HitLogger", "Log") == "Ground,0.0,-1.0,True;");
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(PhysicsScripting, ClassCacheIsRebuiltAfterADomainReload)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult reload = RunInChild([] {
        CHILD_CHECK(StartPhysicsScriptDomain());
        PhysicsScriptingClasses& first = GetPhysicsScriptingClasses();
        CHILD_CHECK(first.collision && first.controllerColliderHit && first.raycast && first.raycastAll && first.raycastHit && first.contactPoint);
        GetMonoManager().ReloadAssembly();
        // Asks for the cache without building it, so a non-null result shows that the reload
        // itself led to the rebuild. The earlier reference is not read again after the reload.
        PhysicsScriptingClasses* rebuilt = GetPhysicsScriptingClassesIfBuilt();
        CHILD_CHECK(rebuilt != nullptr && rebuilt->collision != nullptr);
        return 0;
    });
    EXPECT_EQ(0, reload.exitCode) << reload.output;
}

// The cache names what the assembly lacks: here the whole physics assembly (the facade and the
// test scripts would bring it in as a reference, so the domain holds the core module alone).
TEST(PhysicsScripting, AMissingClassIsLoggedByItsAssemblyAndName)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        static const char* const kCoreOnly[] = {"TovanEngine.CoreModule.dll"};
        MonoManager* manager = StartTestMonoManager(MonoTestDataFolder(), kCoreOnly, 1);
        CHILD_CHECK(manager != nullptr);
        manager->ReloadAssembly();
        // Capture starts after the reload, so the message counted comes from building the cache on
        // the next line. A missing class leaves its field null and the build carries on.
        LogCapture log;
        PhysicsScriptingClasses& classes = GetPhysicsScriptingClasses();
        CHILD_CHECK(log.Count("Unable to find type [TovanEngine.PhysicsModule.dll]TovanEngine.Collision") == 1);
        CHILD_CHECK(classes.collision == nullptr && classes.boxCollider == nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
