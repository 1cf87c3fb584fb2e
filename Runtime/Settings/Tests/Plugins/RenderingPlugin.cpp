// A rendering plug-in for the registry's tests: it looks the graphics interface up at load,
// counts its render events and notes the thread that ran them, and answers rendering-extension
// queries as told.
#include <pthread.h>
#include <atomic>
#include <cstdint>

namespace
{
// Slots are found by position, so their order and signatures must match the table the caller
// passes at load. Only the third slot is called here, but the two before it are needed to put it
// at the right offset.
struct Registry
{
    void* (*getInterfaceByGuid)(const void* guid);
    void (*registerInterfaceByGuid)(const void* guid, void* pointer);
    void* (*getInterfaceByGuidHalves)(uint64_t high, uint64_t low);
    void (*registerInterfaceByGuidHalves)(uint64_t high, uint64_t low, void* pointer);
};

std::atomic<int> s_RenderEvents{0};
std::atomic<int> s_LastEventId{-1};
// Zero until the first render event has run.
std::atomic<uint64_t> s_RenderThread{0};
void* s_GraphicsInterface = nullptr;
bool s_QueryAnswer = false;
}

extern "C" __attribute__((visibility("default"))) void TovanPluginLoad(void* registry)
{
    // Loading with a null registry is allowed and leaves the stored interface as it was, null
    // after a fresh load.
    if (registry != nullptr)
        s_GraphicsInterface = static_cast<Registry*>(registry)->getInterfaceByGuidHalves(0x7cba0a9ca4ddb544ull, 0x8c5ad4926eb17b11ull);
}

extern "C" __attribute__((visibility("default"))) void TovanRenderEvent(int eventId)
{
    s_RenderThread = uint64_t(pthread_self());
    s_LastEventId = eventId;
    // The count goes up last, so a test that waits for it to rise then finds the thread and id of
    // that event already stored.
    ++s_RenderEvents;
}

extern "C" __attribute__((visibility("default"))) bool TovanRenderingExtQuery(int)
{
    // The query number is ignored: one answer serves all queries, and it is false until a test
    // sets it.
    return s_QueryAnswer;
}

extern "C" __attribute__((visibility("default"))) void TestSetQueryAnswer(bool answer)
{
    s_QueryAnswer = answer;
}

extern "C" __attribute__((visibility("default"))) void* TestGraphicsInterface()
{
    return s_GraphicsInterface;
}

extern "C" __attribute__((visibility("default"))) int TestRenderEventCount()
{
    return s_RenderEvents;
}

extern "C" __attribute__((visibility("default"))) int TestLastRenderEventId()
{
    return s_LastEventId;
}

extern "C" __attribute__((visibility("default"))) uint64_t TestRenderEventThread()
{
    return s_RenderThread;
}
