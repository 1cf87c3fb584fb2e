/*
 * Runs the cluster's start-up from command line to node and compares what the renderer, the log
 * and the script properties report at each stage. Every case that parses a command line does so in
 * a child process, so its options, hook and service cannot reach another test. Each check in a
 * child has its own number, and the parent expects exit code 0, so a failure points at one check.
 * Script properties are read through the internal call table, the way scripts reach them, rather
 * than from the renderer object.
 */
#include "Modules/ClusterRenderer/ClusterRenderer.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/ClusterRenderer/Bindings/ClusterNetworkBindings.h"
#include "Modules/ClusterRenderer/ClusterNode.h"
#include "Modules/ClusterRenderer/ClusterRendererModule.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
struct ScriptView
{
    bool isMaster;
    bool isDisconnected;
    int32_t nodeIndex;
};

// Looks each getter up by its full script name and calls it at once, so a snapshot holds the
// values of that moment and has to be taken again after every change of state.
ScriptView ReadScriptProperties()
{
    const InternalCallEntry* calls = GetClusterNetworkInternalCalls();
    return {FindInternalCallInBlockAs<bool (*)()>(calls, "TovanEngine.ClusterNetwork::get_isMasterOfCluster")(),
            FindInternalCallInBlockAs<bool (*)()>(calls, "TovanEngine.ClusterNetwork::get_isDisconnected")(),
            FindInternalCallInBlockAs<int32_t (*)()>(calls, "TovanEngine.ClusterNetwork::get_nodeIndex")()};
}

void SetScriptNodeIndex(int32_t index)
{
    FindInternalCallInBlockAs<void (*)(int32_t)>(GetClusterNetworkInternalCalls(), "TovanEngine.ClusterNetwork::set_nodeIndex")(index);
}

// Written by the hook that RunRoleCase installs. That lambda captures nothing, so the flag has to
// live outside the function.
bool s_RunInBackground = false;

// One command line and the state it must lead to.
struct RoleCase
{
    const char* name;
    std::vector<const char*> options;
    // Also decides whether the ready message, the run-in-background call and the printed argument
    // list are expected.
    bool node;
    bool master;
    bool disconnected;
    // The index given to -client for a slave; -1 for a master and when there is no node.
    int32_t nodeIndex;
    std::vector<const char*> errors;  // each logged once, in any order, and nothing else
};

// Without a node the renderer answers as a master that is disconnected, so only the disconnected
// column tells a failed "-server 0" from a working master. The row with both roles puts -client
// first and still expects the master, so coming first does not win.
const RoleCase kRoleCases[] = {
    {"master", {"-server", "2", "127.0.0.1:0"}, true, true, false, -1, {}},
    {"slave", {"-client", "1", "127.0.0.1:9", "127.0.0.1:0"}, true, false, false, 1, {}},
    {"both: the master wins", {"-client", "1", "127.0.0.1:9", "127.0.0.1:0", "-server", "1", "127.0.0.1:0"}, true, true, false, -1, {}},
    {"neither", {"-batchmode"}, false, true, true, -1, {}},
    {"no slave", {"-server", "0", "127.0.0.1:0"}, false, true, true, -1, {"at least 1 slave"}},
    {"server without values", {"-server", "-batchmode"}, false, true, true, -1, {"-server needs"}},
    {"client without its local address", {"-client", "1", "127.0.0.1:9"}, false, true, true, -1, {"-client needs"}},
    // The node exists even when its host cannot open.
    {"unusable local address", {"-server", "1", "localhost:0"}, true, true, false, -1, {"Invalid IP or Port", "Master : Failed to open socket."}},
};

// The child's side of one case: returns 0, or the number of a check from 10 to 20.
int RunRoleCase(const RoleCase& c)
{
    // Static, so the pointer array outlives this call; the strings themselves are literals from
    // the case table.
    static std::vector<const char*> argv;
    argv = {"player"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    ParseCommandLine(int(argv.size()), argv.data());
    // Has to be in place before the initialisation below, which is expected to call it exactly
    // when it makes a node.
    InstallHook(GetClusterRendererHooks().setRunInBackground, [](bool value) { s_RunInBackground = value; });
    LogCapture log;
    ClusterRenderer cluster;
    cluster.InitializeFromCommandLine();
    CHILD_CHECK_CODE((cluster.GetNode() != nullptr) == c.node, 10);
    CHILD_CHECK_CODE(cluster.IsMasterOfCluster() == c.master, 11);
    CHILD_CHECK_CODE(cluster.IsDisconnected() == c.disconnected, 12);
    CHILD_CHECK_CODE(cluster.GetNodeIndex() == c.nodeIndex, 13);
    CHILD_CHECK_CODE(log.Contains("ClusterReady") == c.node, 14);
    CHILD_CHECK_CODE(s_RunInBackground == c.node, 15);
    // The total and the single matches below work together: with two expected texts and two errors
    // logged, no unexpected error has room to hide.
    CHILD_CHECK_CODE(log.CountOfType(kLogTypeError) == c.errors.size(), 16);
    for (const char* error : c.errors)
        CHILD_CHECK_CODE(log.Count(error) == 1, 17);
    // A node takes the new index even as master, where it was -1 before; without a node the call
    // changes nothing.
    cluster.SetNodeIndex(5);
    CHILD_CHECK_CODE(cluster.GetNodeIndex() == (c.node ? 5 : -1), 18);
    // A slave that never subscribed has no connection to close: nothing is logged.
    cluster.Shutdown();
    // After the shutdown all cases meet again in the answers of a renderer without a node.
    CHILD_CHECK_CODE(cluster.GetNode() == nullptr && cluster.IsMasterOfCluster() && cluster.IsDisconnected(), 19);
    CHILD_CHECK_CODE(log.CountOfType(kLogTypeError) == c.errors.size(), 20);
    return 0;
}

TEST(ClusterRenderer, RoleOptionsMakeTheNodeTheyName)
{
    for (const RoleCase& c : kRoleCases)
    {
        SCOPED_TRACE(c.name);
        ChildResult result = RunInChild([&c] { return RunRoleCase(c); });
        EXPECT_EQ(result.exitCode, 0) << result.output;
        // The argument list is printed only when a node was made, one argument a line.
        const bool listed = result.output.find("Cluster Renderer Log : ARG list\n") != std::string::npos;
        EXPECT_EQ(listed, c.node) << result.output;
        if (c.node)
        {
            EXPECT_NE(result.output.find(std::string("\n") + c.options.back() + "\n"), std::string::npos) << result.output;
        }
    }
}

// Without a service isMaster is false, whereas a service without a node answers true. The
// assertion on the next line needs a process in which no service has been set.
TEST(ClusterRenderer, ScriptPropertiesBeforeTheServiceExists)
{
    ASSERT_EQ(GetClusterRendererInterface(), nullptr);
    const ScriptView view = ReadScriptProperties();
    EXPECT_FALSE(view.isMaster);
    EXPECT_TRUE(view.isDisconnected);
    EXPECT_EQ(view.nodeIndex, -1);
    SetScriptNodeIndex(4);
    EXPECT_EQ(ReadScriptProperties().nodeIndex, -1);
}

// The module's life as the engine drives it: the service appears with the graphics start, the
// node goes at quit and the service at clean-up.
TEST(ClusterRenderer, ModuleFollowsTheGraphicsStartQuitAndCleanUp)
{
    ChildResult result = RunInChild([] {
        static const char* const argv[] = {"player", "-server", "1", "127.0.0.1:0"};
        ParseCommandLine(4, argv);
        // This only prepares the callbacks: the service must still be absent until the graphics
        // callback is invoked.
        ClusterRendererOnEngineInitialized();
        CHILD_CHECK_CODE(GetClusterRendererInterface() == nullptr, 1);
        GetGlobalCallbacks().didInitializeEngineGraphics.Invoke();
        CHILD_CHECK_CODE(GetClusterRendererInterface() != nullptr, 2);
        const PlayerLoopSlotWriter writer = GetPlayerLoopSlotWriter(kClusterFrameSyncSlot);
        CHILD_CHECK_CODE(writer.library != nullptr && strcmp(writer.library, "ClusterRenderer") == 0, 3);
        ScriptView view = ReadScriptProperties();
        CHILD_CHECK_CODE(view.isMaster && !view.isDisconnected && view.nodeIndex == -1, 4);
        SetScriptNodeIndex(7);
        CHILD_CHECK_CODE(ReadScriptProperties().nodeIndex == 7, 5);
        GetGlobalCallbacks().willQuit.Invoke();
        view = ReadScriptProperties();
        // Quit removes the node but not the service: isMaster stays true here, and would be false
        // if the service had gone too.
        CHILD_CHECK_CODE(view.isMaster && view.isDisconnected && view.nodeIndex == -1, 6);
        ClusterRendererOnEngineCleanup();
        CHILD_CHECK_CODE(GetClusterRendererInterface() == nullptr, 7);
        CHILD_CHECK_CODE(GetPlayerLoopSlotWriter(kClusterFrameSyncSlot).library == nullptr, 8);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
}
