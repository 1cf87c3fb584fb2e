#pragma once
// The vertex declarations every device client hands out, shared by all clients of the process:
// equal layouts give the same declaration. The real device's declaration is made by the thread
// owning the real device when a draw first needs it. The cache lives while a client exists.
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

class GfxDevice;

void AcquireClientVertexDeclarations();
// Drops one client's reference; the last one destroys every declaration.
void ReleaseClientVertexDeclarations();
VertexDeclaration* GetClientVertexDeclaration(const VertexChannelLayout& layout);
// Publishes declarations made since the last merge (where no job thread records).
void MergeClientVertexDeclarations();
// The real device's declaration of a client declaration, made on first use (owner thread only).
VertexDeclaration* ResolveClientVertexDeclaration(GfxDevice& real, VertexDeclaration* declaration);
