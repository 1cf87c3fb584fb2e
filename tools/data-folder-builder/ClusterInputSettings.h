#pragma once
// The cluster input manager's stored table of the cluster input run: two inputs a game's script
// finds there and can neither add nor edit again.
namespace databuilder
{
class FileUnderConstruction;

// Fills the global managers' cluster input manager with "StoredAxis" (axis 5 of "Joystick", no
// server) and "StoredCustom" (a custom input); false when the file holds no such manager.
bool StoreClusterInputs(FileUnderConstruction& managers);
}
