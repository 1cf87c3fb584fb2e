#pragma once
// The wiring list (EngineWiring.inc) run from the top of the player.
#include <cstddef>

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
