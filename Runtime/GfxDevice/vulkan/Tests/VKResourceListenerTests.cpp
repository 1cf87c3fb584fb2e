/*
 * Checks which listeners a VKResourceListenerRegistry calls for an event and in what order. The
 * recording listeners append a line of text to one shared log, so a single comparison covers the
 * listener, the event, the handle and the order of the calls. A listener is registered with a mask
 * in which bit n stands for event n.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/vulkan/VKResourceListener.h"

namespace
{
// Writes "<name>:<event>:<handle>" for every event it hears.
struct RecordingListener : VKResourceListener
{
    // Keeps a reference to the caller's vector, which must outlive the listener. Sharing one
    // vector is what makes the order between listeners visible.
    RecordingListener(const char* listenerName, std::vector<std::string>& heard) : name(listenerName), log(heard) {}
    void Hear(int event, uint64_t handle) { log.push_back(name + ":" + std::to_string(event) + ":" + std::to_string(handle)); }
    void OnDescriptorSetLayoutDestroyed(uint64_t handle) override { Hear(0, handle); }
    void OnBufferDestroyed(uint64_t handle) override { Hear(1, handle); }
    void OnDescriptorBufferDestroyed(uint64_t handle) override { Hear(2, handle); }
    void OnImageDestroyed(uint64_t handle) override { Hear(3, handle); }
    void OnImageViewDestroyed(uint64_t handle) override { Hear(4, handle); }
    // This event carries no handle, so 0 is logged in its place.
    void OnFramesRetired() override { Hear(5, 0); }
    void OnBufferViewDestroyed(uint64_t handle) override { Hear(6, handle); }
    std::string name;
    std::vector<std::string>& log;
};

// Each handle is 10 plus the event number, so an event delivered to the wrong method shows up in
// the log.
void NotifyEveryEvent(VKResourceListenerRegistry& registry)
{
    registry.Notify0(10);
    registry.Notify1(11);
    registry.Notify2(12);
    registry.Notify3(13);
    registry.Notify4(14);
    registry.Notify5();
    registry.Notify6(16);
}

void Register(VKResourceListenerRegistry& registry, VKResourceListener& listener, uint32_t mask)
{
    registry.Register(&listener, mask);
    // Unregister is given only the listener, so the mask is kept there as well.
    listener.listenMask = mask;
}
}

TEST(VKResourceListenerRegistry, ListenersHearOnlyTheEventsOfTheirMask)
{
    VKResourceListenerRegistry registry;
    std::vector<std::string> heard;
    RecordingListener views("views", heard);
    // 84 is 4 + 16 + 64, which are bits 2, 4 and 6.
    Register(registry, views, 84);
    NotifyEveryEvent(registry);
    EXPECT_EQ(heard, (std::vector<std::string>{"views:2:12", "views:4:14", "views:6:16"}));
}

TEST(VKResourceListenerRegistry, UnregisteringMovesTheLastListenerIntoThePlace)
{
    VKResourceListenerRegistry registry;
    std::vector<std::string> heard;
    RecordingListener a("a", heard), b("b", heard), c("c", heard);
    Register(registry, a, 2);
    Register(registry, b, 2 | 32);
    Register(registry, c, 2);
    registry.Unregister(&a);
    registry.Notify1(7);
    registry.Notify5();
    // Event 1 had the listeners a, b, c. Removing a puts c, the last, into its place, so c is now
    // called before b. Event 5 had b alone and is not disturbed.
    EXPECT_EQ(heard, (std::vector<std::string>{"c:1:7", "b:1:7", "b:5:0"}));
    registry.Unregister(&b);
    registry.Unregister(&c);
    for (uint32_t event = 0; event < kVKResourceEventCount; ++event)
        EXPECT_EQ(registry.GetListenerCount(event), 0u) << event;
}
