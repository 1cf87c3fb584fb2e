#pragma once
// Hooks script-data serialization into the domain reload: the transfer tables are destroyed
// before and rebuilt after every load of the script assemblies (their keys are that domain's
// class handles), and the wrapper classes' internal calls are registered before the first load.
void InstallScriptSerialization();
// What the reload runs (also for tests that drive a domain by hand).
void ClearScriptSerializationTables();
void CreateScriptSerializationTables();
