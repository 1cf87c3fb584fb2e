#pragma once
// The scripts' Resources calls: loads from the resources folders' table by path, the built-in
// resources, and the unused-asset unload.
void RegisterResourcesBindings();
