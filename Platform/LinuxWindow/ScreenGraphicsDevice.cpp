/*
 * Holds the pointer to the installed graphics device, which the window code looks up and does not
 * own, and answers the null renderer while there is none. The scope object takes thread ownership
 * only if the device asks for it.
 */
#include "Platform/LinuxWindow/ScreenGraphicsDevice.h"
#include "Runtime/GfxDeviceShared/RendererType.h"

static ScreenGraphicsDevice* s_Device = nullptr;

ScreenGraphicsDevice* GetScreenGraphicsDevice()
{
    return s_Device;
}

void SetScreenGraphicsDevice(ScreenGraphicsDevice* device)
{
    s_Device = device;
}

int32_t GetScreenGraphicsRenderer()
{
    return s_Device != nullptr ? s_Device->GetRenderer() : int32_t(kGfxRendererNull);
}

ScopedGraphicsThreadOwnership::ScopedGraphicsThreadOwnership()
{
    if (s_Device != nullptr && s_Device->NeedsThreadOwnership())
    {
        m_Acquired = s_Device;
        m_Acquired->AcquireThreadOwnership();
    }
}

ScopedGraphicsThreadOwnership::~ScopedGraphicsThreadOwnership()
{
    // Releases the device remembered at construction, even if another has been installed since.
    if (m_Acquired != nullptr)
        m_Acquired->ReleaseThreadOwnership();
}
