#pragma once
// Scripts turn their own objects into JSON and back through the script class JsonUtility: the
// serialized fields of an object (the same fields, in the same order, as the engine stores) are
// the members of one JSON object. The module makes the JSON transfer tables after every load of
// the script assemblies and registers the three internal calls.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

// Writes the object's fields as one JSON object into `text` (compact, or indented by four spaces);
// nothing for a null object.
void SerializeToJSON(ScriptingObjectPtr object, core::string& text, bool pretty, uint32_t transferFlags);
// Parse `text` in place and read it into a new object of `klass` (made with its default
// constructor only once the text parsed to an object) or into `object`. On failure `error` holds
// the reason and nothing was made or changed.
ScriptingObjectPtr DeserializeJSONNew(core::string& text, ScriptingClassPtr klass, core::string& error, uint32_t transferFlags);
bool DeserializeJSONOverwrite(core::string& text, ScriptingObjectPtr object, core::string& error, uint32_t transferFlags);

// The JSON tables (kinds 9 and 8), for the current domain's classes.
void CreateJSONTransferTables();

// The module's parts, for programs that set it up by hand (tests): the internal calls, and the
// tables with their command builder (made at once when a domain is already up).
void RegisterJsonUtilityBindings();
void StartJSONSerializeModule();
void ShutdownJSONSerializeModule();
