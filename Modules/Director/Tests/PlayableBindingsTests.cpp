// The graph calls as registered, called the way the runtime calls them: what scripts cannot see
// through the managed API (an output's identifier) and the null handles lookups answer.
#include <gtest/gtest.h>
#include "Modules/Director/PlayableBindings.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Director/DirectorTestSupport.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

namespace
{
const char kGraphCall[] = "TovanEngine.Playables.PlayableGraph::INTERNAL_CALL_";
// These types restate the parameter lists of the registered functions. The table holds untyped
// pointers, so a changed signature must be repeated here by hand; the compiler will not report a
// mismatch.
typedef uint8_t (*CreateScriptOutput)(const PlayableGraphHandle*, ScriptingStringPtr, PlayableOutputHandle*);
typedef void (*GetRootPlayable)(const PlayableGraphHandle*, int32_t, PlayableHandle*);

template <class Function>
Function GraphCall(const char* name)
{
    // The joined name is a temporary that lives until the lookup returns, so its c_str() stays
    // valid for the search.
    return FindInternalCallInBlockAs<Function>(kPlayableGraphCalls, (std::string(kGraphCall) + name).c_str());
}

// Needs a live handle, since the target is used without a null test.
uint32_t IdOf(const PlayableOutputHandle& handle) { return static_cast<PlayableOutput*>(handle.Target())->GetId(); }
}

TEST(PlayableBindings, ScriptOutputsAreIdentifiedByTheirNamesAndLookupsAnswerTheNullHandle)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(directortest::StartDirectorTestDomain());
        const PlayableGraphHandle graph = GetDirectorManagerPtr()->CreateGraphHandle();
        CreateScriptOutput create = GraphCall<CreateScriptOutput>("CreateScriptOutputInternal");
        PlayableOutputHandle first, second, unnamed;
        // Two outputs share the name "A": they must be separate outputs with different handles,
        // yet carry the same id, because the id comes from the name alone.
        CHILD_CHECK(create(&graph, CreateScriptingString("A"), &first) == 1);
        CHILD_CHECK(create(&graph, CreateScriptingString("A"), &second) == 1);
        CHILD_CHECK(create(&graph, nullptr, &unnamed) == 1);
        CHILD_CHECK(!(first == second));
        CHILD_CHECK(IdOf(first) == IdOf(second));
        CHILD_CHECK(IdOf(first) == ScriptOutputId("A"));
        // A null name counts as the empty one.
        CHILD_CHECK(IdOf(unnamed) == ScriptOutputId(""));
        // Three calls make three outputs, so a repeated name does not reuse an existing output.
        CHILD_CHECK(static_cast<PlayableGraph*>(graph.Target())->GetOutputCount() == 3);

        PlayableHandle root = {};
        // The graph has no playables, so the largest int32_t index is far out of range and must
        // yield the null handle.
        GraphCall<GetRootPlayable>("GetRootPlayableInternal")(&graph, 0x7fffffff, &root);
        CHILD_CHECK(root.node == nullptr && root.version == kNullPlayableHandleVersion);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
