#pragma once
// The wiring list (EngineWiring.inc) run from the top of the player.
#include <cstddef>
#include <cstdint>

struct EngineWiringEntry
{
    const char* library;
    void (*install)();
    void (*remove)();
};

// The rows of the list, in their order.
const EngineWiringEntry* GetEngineWiring(size_t& count);

// Installs every row in order, once per process, and registers RemoveEngineWiring as a runtime
// clean-up so that final teardown takes the connections down again. skippedLibrary (a library
// name, or null) leaves that row out: tests use it to see what the start-up check reports.
void InstallEngineWiring(const char* skippedLibrary = nullptr);

// Removes the installed rows, last first.
void RemoveEngineWiring();

// Logs "Module interface <Name> is not set after start-up" for each module interface still null
// (all but the few that a started player may leave null: the auxiliary module's and those of a
// loaded XR device) and returns their number. Their callers answer as an absent module while none
// is set, so without this check a left-out row or module would go unnoticed. The player calls it
// beside the hook slots' start-up check.
int32_t ReportUnsetModuleInterfaces();
