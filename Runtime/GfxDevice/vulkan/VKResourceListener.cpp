/*
 * Keeps one list of listeners per event and calls them in turn when a handle is about to go or
 * frames retire. Each NotifyN walks the list of the event whose value is N. The lists are walked
 * directly, so a callback must not register or unregister listeners for the same event.
 */
#include "Runtime/GfxDevice/vulkan/VKResourceListener.h"

VKResourceListenerRegistry& GetResourceListenerRegistry()
{
    // Constructed on the first call and shared from then on.
    static VKResourceListenerRegistry registry;
    return registry;
}

void VKResourceListenerRegistry::Register(VKResourceListener* listener, uint32_t mask)
{
    // A mask of 0x22 adds the listener to events 1 and 5. Registering twice adds it twice.
    for (uint32_t event = 0; event < kVKResourceEventCount; ++event)
    {
        if ((mask & (1u << event)) != 0)
            m_Lists[event].push_back(listener);
    }
}

void VKResourceListenerRegistry::Unregister(VKResourceListener* listener)
{
    for (uint32_t event = 0; event < kVKResourceEventCount; ++event)
    {
        // Uses the stored mask, so listenMask must still equal the mask given to Register, or
        // entries stay behind.
        if ((listener->listenMask & (1u << event)) == 0)
            continue;
        dynamic_array<VKResourceListener*>& list = m_Lists[event];
        for (VKResourceListener*& entry : list)
        {
            if (entry == listener)
            {
                list.erase_swap_back(&entry);
                // Erasing changes the list under the loop, so the walk stops here.
                break;
            }
        }
    }
}

void VKResourceListenerRegistry::Notify0(uint64_t layout)
{
    for (VKResourceListener* listener : m_Lists[kVKEventDescriptorSetLayout])
        listener->OnDescriptorSetLayoutDestroyed(layout);
}

void VKResourceListenerRegistry::Notify1(uint64_t buffer)
{
    for (VKResourceListener* listener : m_Lists[kVKEventBuffer])
        listener->OnBufferDestroyed(buffer);
}

void VKResourceListenerRegistry::Notify2(uint64_t buffer)
{
    for (VKResourceListener* listener : m_Lists[kVKEventDescriptorBuffer])
        listener->OnDescriptorBufferDestroyed(buffer);
}

void VKResourceListenerRegistry::Notify3(uint64_t image)
{
    for (VKResourceListener* listener : m_Lists[kVKEventImage])
        listener->OnImageDestroyed(image);
}

void VKResourceListenerRegistry::Notify4(uint64_t view)
{
    for (VKResourceListener* listener : m_Lists[kVKEventImageView])
        listener->OnImageViewDestroyed(view);
}

void VKResourceListenerRegistry::Notify5()
{
    for (VKResourceListener* listener : m_Lists[kVKEventFramesRetired])
        listener->OnFramesRetired();
}

void VKResourceListenerRegistry::Notify6(uint64_t view)
{
    for (VKResourceListener* listener : m_Lists[kVKEventBufferView])
        listener->OnBufferViewDestroyed(view);
}
