#pragma once
// Hooks script-data serialization into the scripting runtime: the wrapper classes' internal calls
// are registered, and the domain reload destroys the transfer tables before and rebuilds them
// after every load of the script assemblies (their keys are that domain's class handles).
// Called once the runtime is up, before any domain loads scripts.
void InstallScriptSerialization();
// What the reload runs (also for tests that rebuild the tables by hand).
void ClearScriptSerializationTables();
void CreateScriptSerializationTables();
