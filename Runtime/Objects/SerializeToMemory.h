#pragma once
// Objects written to and read from byte arrays through their streamed binary transfers: copies,
// comparisons of serialized state, and the type trees of live objects.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Transfer/TransferFlags.h"

class Object;
class TypeTree;

// The object's serialized data replaces the array's content. Failure is logged.
void WriteObjectToByteArray(Object& object, dynamic_array<uint8_t>& bytes, TransferInstructionFlags flags = kIgnoreHierarchyLinks);
// Reads the object's serialized data from the array. False (with a logged error) when the data
// ran out or was damaged; consuming fewer bytes than the array holds is accepted.
[[nodiscard]] bool ReadObjectFromByteArray(Object& object, const dynamic_array<uint8_t>& bytes, TransferInstructionFlags flags = kIgnoreHierarchyLinks);
// Replaces the tree's content with the type tree of the object's class as the object describes
// it: root "Base" typed with the class name.
void GenerateObjectTypeTree(Object& object, TypeTree& tree, TransferInstructionFlags flags = kIgnoreHierarchyLinks);

// Whether both objects write the same bytes.
bool SerializedDataEqual(Object& a, Object& b);
// Copies the source's serialized state into the destination (same class only; script behaviours
// also need equal type trees), then checks and awakens the destination with load mode 0.
void CopyObjectData(Object& source, Object& destination);
void CopyObjectDataIfChanged(Object& source, Object& destination);
void CheckConsistencyAndAwake(Object& object);

// How the scripting bridge tells the size of a script instance (managed object); set when the
// bridge starts. Without it a script behaviour's tree has no second range.
typedef int32_t (*ScriptInstanceSizeFunction)(void* managedObject);
void SetScriptInstanceSizeFunction(ScriptInstanceSizeFunction function);
