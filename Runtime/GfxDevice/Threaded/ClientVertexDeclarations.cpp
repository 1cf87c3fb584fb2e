/*
 * Gives clients opaque handles that are really ClientVertexDeclaration records: a copy of the
 * layout and a real pointer that starts as null. The first acquire creates the cache and the last
 * release deletes it, so outside that span a lookup gives null and a merge does nothing.
 * ResolveClientVertexDeclaration fills the real pointer from the stored layout and returns the
 * kept one on later draws.
 */
#include "Runtime/GfxDevice/Threaded/ClientVertexDeclarations.h"
#include <atomic>
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
class ClientVertexDeclarationCache final : public VertexDeclarationCache
{
public:
    // Clear has to run here: once the base destructor is reached, the DestroyVertexDeclaration
    // override below can no longer be called.
    ~ClientVertexDeclarationCache() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override
    {
        ClientVertexDeclaration* declaration = TOVAN_NEW(ClientVertexDeclaration, kMemGfxThread)();
        declaration->layout = layout;
        declaration->real = nullptr;
        return reinterpret_cast<VertexDeclaration*>(declaration);
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override
    {
        TOVAN_DELETE(reinterpret_cast<ClientVertexDeclaration*>(declaration), kMemGfxThread);
    }
};

ClientVertexDeclarationCache* s_Cache = nullptr;
std::atomic<int32_t> s_References{0};
}

void AcquireClientVertexDeclarations()
{
    if (s_References.fetch_add(1) == 0)
        s_Cache = TOVAN_NEW(ClientVertexDeclarationCache, kMemGfxDevice)();
}

void ReleaseClientVertexDeclarations()
{
    if (s_Cache != nullptr)
        s_Cache->MergePending();
    // fetch_sub returns the count before the decrement: with two clients the first release sees 2
    // and leaves, the second sees 1 and deletes the cache.
    if (s_References.fetch_sub(1) != 1)
        return;
    TOVAN_DELETE(s_Cache, kMemGfxDevice);
    s_Cache = nullptr;
}

VertexDeclaration* GetClientVertexDeclaration(const VertexChannelLayout& layout)
{
    return s_Cache != nullptr ? s_Cache->GetVertexDeclaration(layout) : nullptr;
}

void MergeClientVertexDeclarations()
{
    if (s_Cache != nullptr)
        s_Cache->MergePending();
}

VertexDeclaration* ResolveClientVertexDeclaration(GfxDevice& real, VertexDeclaration* declaration)
{
    if (declaration == nullptr)
        return nullptr;
    ClientVertexDeclaration* client = reinterpret_cast<ClientVertexDeclaration*>(declaration);
    // If the real device gives null, the field stays null and the next draw asks again.
    if (client->real == nullptr)
        client->real = real.GetVertexDeclaration(client->layout);
    return client->real;
}
