#pragma once
// The native records behind the scripts' configuration wrappers. A wrapper's native-pointer
// field holds a handle of one table per record kind, so a disposed, forged or foreign wrapper is
// refused rather than dereferenced. Main thread only, as every script call.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct ConnectionConfig;
struct ConnectionSimulatorConfig;
struct GlobalConfig;
struct HostTopology;

// The record, or null for a null wrapper, a cleared pointer or a handle of another table.
ConnectionConfig* FindConnectionConfigRecord(ScriptingObjectPtr wrapper);
HostTopology* FindHostTopologyRecord(ScriptingObjectPtr wrapper);
GlobalConfig* FindGlobalConfigRecord(ScriptingObjectPtr wrapper);
ConnectionSimulatorConfig* FindSimulatorConfigRecord(ScriptingObjectPtr wrapper);
