// Scene files whose game objects and transforms do not fit together, written by the independent
// writer, loaded the three ways a player loads them. Every load must repair what it read before
// anything is awakened; each runs in a child process under a time limit, so a crash or a hang
// fails the case instead of the test run.
#include <gtest/gtest.h>
#include <cmath>
#include <csignal>
#include <functional>
#include <string>
#include <unistd.h>
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"

namespace
{
// Both paths lie in the memory file system: Store puts the bytes there and the loads open them by
// these names.
const char kLevelPath[] = "mem:/damagedlevel";
const char kOtherPath[] = "mem:/damagedother";
// Far above what any case takes; a load that loops for ever is stopped here.
const unsigned kSecondsPerLoad = 30;

// The stored layouts of the two classes, as the engine stores them (game object version 5).
const char kTypes[] = R"("types": [
  {"classID": 1, "className": "GameObject", "version": 5, "fields": [
    {"name": "m_Component", "type": "vector", "align": true, "array": {"type": "ComponentPair", "fields": [
      {"name": "component", "type": "PPtr<Component>"}]}},
    {"name": "m_Layer", "type": "unsigned int"}, {"name": "m_Name", "type": "string", "align": true},
    {"name": "m_Tag", "type": "UInt16"}, {"name": "m_IsActive", "type": "bool", "align": true}]},
  {"classID": 4, "className": "Transform", "fields": [
    {"name": "m_GameObject", "type": "PPtr<GameObject>"},
    {"name": "m_LocalRotation", "type": "Quaternionf", "fields": [
      {"name": "x", "type": "float"}, {"name": "y", "type": "float"}, {"name": "z", "type": "float"}, {"name": "w", "type": "float"}]},
    {"name": "m_LocalPosition", "type": "Vector3f", "fields": [
      {"name": "x", "type": "float"}, {"name": "y", "type": "float"}, {"name": "z", "type": "float"}]},
    {"name": "m_LocalScale", "type": "Vector3f", "fields": [
      {"name": "x", "type": "float"}, {"name": "y", "type": "float"}, {"name": "z", "type": "float"}]},
    {"name": "m_Children", "type": "vector", "align": true, "array": {"type": "PPtr<Transform>"}},
    {"name": "m_Father", "type": "PPtr<Transform>"}]}])";

// A reference within the file ("[0, id]") or into the other file ("[1, id]").
std::string Ref(int64_t id, int file = 0)
{
    // Ref(0) gives "[0, 0]", the null reference that the cases use for "no father" and for an
    // empty component slot.
    return "[" + std::to_string(file) + ", " + std::to_string(id) + "]";
}

// Type 0 is the GameObject entry of kTypes. The components text is a comma-separated list of Pair
// results and may be empty; layer and tag are not written into the values.
std::string GameObjectJson(int64_t id, const std::string& name, const std::string& components)
{
    return R"({"id": )" + std::to_string(id) + R"(, "type": 0, "values": {"m_Component": [)" + components + R"(], "m_Name": ")" + name +
           R"(", "m_IsActive": 1}})";
}

// Gives a reference the ComponentPair shape of kTypes: Pair(Ref(11)) becomes {"component": [0,
// 11]}.
std::string Pair(const std::string& ref)
{
    return R"({"component": )" + ref + "}";
}

// Type 1 is the Transform entry of kTypes. The game object is given as a bare identifier and so
// lies in the same file, while children and father are finished references, which lets a father
// point into the other file. Position and rotation are pasted in as text, so a case can write NaN
// or Infinity.
std::string TransformJson(int64_t id, int64_t gameObject, const std::string& children, const std::string& father,
                          const std::string& position = "0, 0, 0", const std::string& rotation = "0, 0, 0, 1")
{
    std::string r = rotation, p = position;
    // Pairs each letter of names with the next comma-separated part: "0, 2, 0" with "xyz" gives x
    // 0, y 2 and z 0. The text needs a part for every letter: after the last part start is npos,
    // and another substr from there would throw.
    auto xyz = [](const std::string& v, const char* names) {
        std::string out = "{";
        size_t start = 0;
        for (int i = 0; names[i] != 0; ++i)
        {
            size_t end = v.find(',', start);
            out += std::string(i ? ", " : "") + "\"" + names[i] + "\": " + v.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? end : end + 1;
        }
        return out + "}";
    };
    return R"({"id": )" + std::to_string(id) + R"(, "type": 1, "values": {"m_GameObject": )" + Ref(gameObject) +
           R"(, "m_LocalRotation": )" + xyz(r, "xyzw") + R"(, "m_LocalPosition": )" + xyz(p, "xyz") +
           R"(, "m_LocalScale": {"x": 1, "y": 1, "z": 1}, "m_Children": [)" + children + R"(], "m_Father": )" + father + "}}";
}

// File index 0 in a reference means the written file itself; index 1 means the first entry of
// externals, so a Ref(id, 1) needs one there.
std::vector<uint8_t> WriteFile(const std::string& objects, const std::string& externals = "")
{
    return WriteSerializedFileWithPython("{\"version\": 17, " + std::string(kTypes) + ", \"externals\": [" + externals +
                                         "], \"objects\": [" + objects + "]}");
}

// The usual small tree: root A (game object 1, transform 11) with child B (2, 12) at (0, 2, 0).
std::string Root(const std::string& components = Pair(Ref(11)), const std::string& children = Ref(12),
                 const std::string& father = Ref(0), const std::string& position = "1, 0, 0")
{
    // Each default can be replaced alone, which breaks one link and leaves the rest sound.
    // Root(Pair(Ref(11)), "") takes B out of A's child list, for example, while Child() still
    // names A's Transform as its father.
    return GameObjectJson(1, "A", components) + ", " + TransformJson(11, 1, children, father, position);
}

std::string Child(const std::string& father = Ref(11), const std::string& children = "")
{
    // B's component list is fixed to its own Transform, so a case can only damage B's father and
    // its children.
    return GameObjectJson(2, "B", Pair(Ref(12))) + ", " + TransformJson(12, 2, children, father, "0, 2, 0");
}

// The first two go through the scene manager; the third has the persistent manager load the same
// bytes as a plain file, with no scene made for them.
enum class LoadPath
{
    kSingle,
    kAdditive,
    kPersistentManager,
};

const char* NameOf(LoadPath path)
{
    return path == LoadPath::kSingle ? "single" : path == LoadPath::kAdditive ? "additive" : "persistent manager";
}

// What the load left. A scene load lets go of its file's identifiers, so the game objects are
// found by the names the cases give them ("A" for identifier 1, "B" for 2, "C" for 3).
struct Loaded
{
    // Identifier 1 gives "A" and 3 gives "C". The search covers every game object in the process
    // and takes the first match, so a case must not use a name twice. A missing object ends the
    // child with code 5, so callers can use the reference without a test.
    GameObject& GameObjectAt(int64_t id) const
    {
        const char name[2] = {char('A' + id - 1), 0};
        dynamic_array<Object*, 16> all;
        Object::FindObjectsOfType(GameObject::GetTypeStatic(), all);
        for (Object* o : all)
            if (strcmp(static_cast<GameObject*>(o)->GetName(), name) == 0)
                return *static_cast<GameObject*>(o);
        fprintf(stderr, "game object %s was not loaded\n", name);
        _exit(5);
    }
    // Code 6 tells a game object without a Transform from one that was not loaded at all.
    Transform& TransformOf(int64_t gameObject) const
    {
        Transform* t = GameObjectAt(gameObject).QueryTransform();
        if (t == nullptr)
        {
            fprintf(stderr, "game object %d has no Transform\n", int(gameObject));
            _exit(6);
        }
        return *t;
    }
};

// A NaN left in any component fails here too, because comparisons with NaN are false.
bool Near(const Vector3f& v, float x, float y, float z)
{
    return std::fabs(v.x - x) < 1e-5f && std::fabs(v.y - y) < 1e-5f && std::fabs(v.z - z) < 1e-5f;
}

// One damaged level with the outcome that its loads must reach. The members with defaults serve
// the few cases that need a second file, or that end differently when the persistent manager loads
// them.
struct DamageCase
{
    const char* name;
    std::string objects;
    // The repair's message, empty when the repair is silent.
    const char* message;
    // Runs inside the child, after the load and after the message was found.
    std::function<bool(const Loaded&)> repaired;
    // Objects of a second file, stored at kOtherPath. When it is empty, the level is written
    // without externals.
    std::string otherFile = "";
    // Loaded as an asset file, game objects are stored data: their Transforms are never merged.
    const char* persistentMessage = nullptr;
    // Set this together with persistentMessage: that pointer alone decides whether this function
    // is called, and calling an empty std::function throws.
    std::function<bool(const Loaded&)> persistentRepaired = nullptr;
};

const char kKeptTransforms[] = "Prefab has multiple Transform components! Removing them automatically would not be safe.";

// Both slots must still hold a Transform, the opposite of what SingleTransformFirst accepts.
bool KeepsBothTransforms(const Loaded& l)
{
    GameObject& go = l.GameObjectAt(1);
    return go.GetComponentCount() == 2 && go.GetComponentTypeAtIndex(0) == Transform::GetTypeStatic() &&
           go.GetComponentTypeAtIndex(1) == Transform::GetTypeStatic();
}

// B's world position shows which Transform A ended up with. A at (1, 0, 0), unrotated and
// unscaled, plus B's local (0, 2, 0) gives (1, 2, 0). If the extra Transform 13 at (5, 5, 5) had
// won the merge instead, B would stand at (5, 7, 5).
bool ChildUnderRoot(const Loaded& l)
{
    Transform& a = l.TransformOf(1);
    Transform& b = l.TransformOf(2);
    return b.GetParent() == &a && a.GetChildrenCount() == 1 && Near(b.GetPosition(), 1, 2, 0);
}

// The first slot must hold the very Transform that the game object answers with, and the second
// must not be another one. Later slots are not looked at, so cases that expect an exact number
// also test the component count.
bool SingleTransformFirst(const Loaded& l, int64_t gameObject)
{
    GameObject& go = l.GameObjectAt(gameObject);
    return go.GetComponentCount() >= 1 && go.GetComponentPtrAtIndex(0) == go.QueryTransform() &&
           go.GetComponentTypeAtIndex(0) == Transform::GetTypeStatic() &&
           (go.GetComponentCount() == 1 || go.GetComponentTypeAtIndex(1) != Transform::GetTypeStatic());
}

std::vector<DamageCase> Cases()
{
    const char* loops = "CheckConsistency: Transform father chain loops back to itself; detached it from its father";
    // Climbs from each game object to its root and gives up after more than ten steps, so a cycle
    // that survived the load returns false instead of looping for ever. The cycle cases have at
    // most three transforms, so a repaired chain needs two steps at most.
    auto allRootsEnd = [](const Loaded& l, std::initializer_list<int64_t> gameObjects) {
        for (int64_t id : gameObjects)
        {
            Transform* t = &l.TransformOf(id);
            for (int steps = 0; t->GetParent() != nullptr; ++steps, t = t->GetParent())
                if (steps > 10)
                    return false;
        }
        return true;
    };
    // In the first case B belongs to Transform 13, which is to be merged away, so the check also
    // proves that B was handed over to the surviving Transform 11. In the two-fathers case the
    // child's own father reference decides: B names 11, so C, which merely lists B, must lose it.
    return {
        {"second Transform on a game object", Root(Pair(Ref(11)) + ", " + Pair(Ref(13)), "") + ", " + Child(Ref(13)) + ", " + TransformJson(13, 1, Ref(12), Ref(0), "5, 5, 5"),
         "GameObject has multiple Transform components! Merged into single one.",
         [](const Loaded& l) { return SingleTransformFirst(l, 1) && l.GameObjectAt(1).GetComponentCount() == 1 && ChildUnderRoot(l); }, "",
         kKeptTransforms, KeepsBothTransforms},
        {"the same Transform listed twice", Root(Pair(Ref(11)) + ", " + Pair(Ref(11))) + ", " + Child(),
         "has multiple entries of the same Transform component", [](const Loaded& l) { return l.GameObjectAt(1).GetComponentCount() == 1 && ChildUnderRoot(l); }},
        {"null component", Root(Pair(Ref(11)) + ", " + Pair(Ref(0))) + ", " + Child(), "Component could not be loaded when loading game object. Cleaning up!",
         [](const Loaded& l) { return l.GameObjectAt(1).GetComponentCount() == 1 && ChildUnderRoot(l); }},
        {"component of another game object", Root(Pair(Ref(11)) + ", " + Pair(Ref(12))) + ", " + Child(), "Failed to load component (Transform)! Removing it!",
         [](const Loaded& l) { return l.GameObjectAt(1).GetComponentCount() == 1 && SingleTransformFirst(l, 2) && ChildUnderRoot(l); }},
        {"no Transform at all", GameObjectJson(1, "A", ""), "Transform component could not be found on game object. Adding one!",
         [](const Loaded& l) { return SingleTransformFirst(l, 1); }},
        {"child listed twice", Root(Pair(Ref(11)), Ref(12) + ", " + Ref(12)) + ", " + Child(),
         "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent", ChildUnderRoot},
        {"child claimed by two fathers", Root() + ", " + Child() + ", " + GameObjectJson(3, "C", Pair(Ref(13))) + ", " + TransformJson(13, 3, Ref(12), Ref(0)),
         "CheckConsistency: Transform child has another parent",
         [](const Loaded& l) { return ChildUnderRoot(l) && l.TransformOf(3).GetChildrenCount() == 0; }},
        {"father that does not list its child", Root(Pair(Ref(11)), "") + ", " + Child(), "", ChildUnderRoot},
        {"child that was never stored", Root(Pair(Ref(11)), Ref(12) + ", " + Ref(99)) + ", " + Child(), "CheckConsistency: Transform child can't be loaded", ChildUnderRoot},
        {"father in another file", Child(Ref(11, 1)), "",
         [](const Loaded& l) {
             // Two outcomes pass: B has become a root, or its father was found in the other file
             // and now lists B, shown by an entry index below the child count. The stored father
             // has an empty child list, so the second outcome needs that list to be repaired.
             Transform& b = l.TransformOf(2);
             return b.GetParent() == nullptr || b.GetParent()->FindChildEntry(&b) < b.GetParent()->GetChildrenCount();
         },
         Root(Pair(Ref(11)), "")},
        {"father cycle of two", Root(Pair(Ref(11)), Ref(12), Ref(12)) + ", " + Child(Ref(11)), loops,
         [=](const Loaded& l) { return allRootsEnd(l, {1, 2}); }},
        {"father cycle of three", Root(Pair(Ref(11)), Ref(12), Ref(13)) + ", " + Child(Ref(11), Ref(13)) + ", " + GameObjectJson(3, "C", Pair(Ref(13))) + ", " + TransformJson(13, 3, Ref(11), Ref(12)),
         loops, [=](const Loaded& l) { return allRootsEnd(l, {1, 2, 3}); }},
        {"Transform whose father is its game object's other Transform",
         Root(Pair(Ref(11)) + ", " + Pair(Ref(13)), Ref(12), Ref(13)) + ", " + Child() + ", " + TransformJson(13, 1, Ref(11), Ref(0)),
         "GameObject has multiple Transform components! Merged into single one.",
         [](const Loaded& l) {
             // Here 11 is stored as a child of 13, and both sit on game object 1. Once they are
             // merged, the survivor must not keep a father that was part of itself: A has to be a
             // root, with B still below it.
             return l.GameObjectAt(1).GetComponentCount() == 1 && l.TransformOf(1).GetParent() == nullptr && l.TransformOf(2).GetParent() == &l.TransformOf(1);
         },
         "", kKeptTransforms, KeepsBothTransforms},
        {"NaN position and zero rotation", GameObjectJson(1, "A", Pair(Ref(11))) + ", " + TransformJson(11, 1, "", Ref(0), "NaN, 3, Infinity", "0, 0, 0, 0"), "",
         [](const Loaded& l) {
             // Position components are repaired one by one: NaN and Infinity become 0 while the
             // sound 3 stays. The rotation (0, 0, 0, 0) has no direction to normalize and must
             // come back as the identity (0, 0, 0, 1).
             Transform& a = l.TransformOf(1);
             Quaternionf q = a.GetLocalRotation();
             return Near(a.GetLocalPosition(), 0, 3, 0) && q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1;
         }},
    };
}

// Store runs in the parent and LoadInChild opens what it stored, so a case's files must be stored
// before its first load.
class DamagedSceneLoadTest : public scenetests::SceneFileLoadTest
{
protected:
    static void Store(const char* path, const std::vector<uint8_t>& bytes)
    {
        // The caller's bytes may be a temporary, but the file has to last until the child has read
        // it. The file system therefore gets its own kMemFile block, which this method does not
        // free.
        void* copy = TOVAN_MALLOC(kMemFile, bytes.size());
        memcpy(copy, bytes.data(), bytes.size());
        EXPECT_TRUE(GetFileSystem()->GetMemoryFileSystem()->SetFileData(path, copy, bytes.size(), true));
    }

    // Loads the level in a child process; 0 when the load ended repaired as the case expects.
    static ChildResult LoadInChild(const DamageCase& c, LoadPath path)
    {
        // The exit code names the step that failed: 2 the persistent manager did not load the
        // file, 3 the expected message is missing, 4 the loaded objects are not as expected; 5 and
        // 6 come from Loaded.
        auto body = [&]() -> int {
            // The timer counts for the calling process, so it is set inside the child. When it
            // runs out, SIGALRM ends the child and the parent finds that signal in the result.
            alarm(kSecondsPerLoad);
            CreatePersistentManager();
            // Has to exist before the load, since the repair messages are logged while it runs.
            LogCapture log;
            // Only this path tests the load's own result. A scene load that brought nothing in
            // shows up further down, by a missing message or a missing game object.
            if (path == LoadPath::kPersistentManager)
                CHILD_CHECK_CODE(GetPersistentManager().LoadFileCompletely(kLevelPath) == LoadFileResult::kLoaded, 2);
            else
                GetSceneManager().LoadSceneSync(core::string("Assets/Damaged.scene"), core::string(kLevelPath), core::string(), GUID(), -1,
                                                path == LoadPath::kSingle ? kSceneLoadSingle : kSceneLoadAdditive);
            // True only for the cases with two Transforms on one game object, and only on this
            // path; the other combinations share the scene loads' message and check.
            const bool stored = path == LoadPath::kPersistentManager && c.persistentMessage != nullptr;
            const char* message = stored ? c.persistentMessage : c.message;
            // Without an expected message the log is not looked at, and the case rests on the
            // check of the loaded objects alone.
            if (message[0] != 0 && !log.Contains(message))
            {
                fprintf(stderr, "missing message '%s'; the log:\n%s\n", message, log.All().c_str());
                return 3;
            }
            CHILD_CHECK_CODE((stored ? c.persistentRepaired : c.repaired)(Loaded()), 4);
            return 0;
        };
        return RunInChild(body);
    }
};

// The table's 14 cases and three load paths make 42 loads, each in a new child, so that nothing
// one load leaves behind can reach the next.
TEST_F(DamagedSceneLoadTest, EveryLoadPathRepairsWhatItReadBeforeAwakening)
{
    for (const DamageCase& c : Cases())
    {
        // The single external entry is what file index 1 refers to, so Ref(11, 1) in the level
        // leads to object 11 of the file at kOtherPath.
        const std::vector<uint8_t> level = WriteFile(c.objects, c.otherFile.empty() ? "" : std::string(R"({"path": ")") + kOtherPath + R"(", "guid": [0, 0, 0, 0], "kind": 0})");
        // No bytes mean that the writer failed. The test stops here, since going on would put the
        // blame on the loader.
        ASSERT_FALSE(level.empty()) << c.name;
        Store(kLevelPath, level);
        // The paths are the same for every case, so a new level replaces the last one. A second
        // file from an earlier case may remain, but a level without externals does not name it.
        if (!c.otherFile.empty())
            Store(kOtherPath, WriteFile(c.otherFile));
        for (LoadPath path : {LoadPath::kSingle, LoadPath::kAdditive, LoadPath::kPersistentManager})
        {
            // A scene load starts the preload thread: under the thread sanitizer only the persistent
            // manager's path runs in a child.
            if (kUnderThreadSanitizer && path != LoadPath::kPersistentManager)
                continue;
            // The expectations below do not stop the loop, so one run reports every failing case
            // and path. A child ended by a signal is told apart from one that finished with a
            // failure code, and SIGALRM from a crash.
            ChildResult result = LoadInChild(c, path);
            EXPECT_EQ(result.signal, 0) << c.name << " (" << NameOf(path) << "): " << (result.signal == SIGALRM ? "the load did not return" : "the load crashed") << "\n" << result.output;
            EXPECT_EQ(result.exitCode, 0) << c.name << " (" << NameOf(path) << ")\n" << result.output;
        }
    }
}
}
