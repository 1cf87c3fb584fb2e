#pragma once
// The internal calls of the script classes ProceduralMaterial and ProceduralTexture, one block.
struct InternalCallEntry;

void RegisterProceduralBindings();
const InternalCallEntry* GetProceduralInternalCalls();
