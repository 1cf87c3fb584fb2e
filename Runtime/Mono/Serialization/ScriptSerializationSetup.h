#pragma once
// Script-data serialization's transfer tables: the domain reload destroys them and builds them
// again after every load of the script assemblies (their keys are that domain's class handles);
// tests also rebuild them by hand.
void ClearScriptSerializationTables();
void CreateScriptSerializationTables();
