#include "Platform/LinuxWindow/SDLStartup.h"
#include "Platform/LinuxWindow/WindowContexts.h"
#include "Runtime/Core/Logging/LogAssert.h"

SDLStartup::~SDLStartup()
{
    (void)Finish();
}

void* SDLStartup::RunInitialize(void* self)
{
    SDLStartup* startup = static_cast<SDLStartup*>(self);
    startup->m_Initialized = InitializeSDL();
    return nullptr;
}

void SDLStartup::Begin()
{
    Assert(!m_Begun);
    if (m_Begun)
        return;
    m_Begun = true;
    m_Thread.SetName("SDLStartup");
    // Without a thread the start-up only loses the overlap, not the step.
    if (!m_Thread.Run(&RunInitialize, this))
        m_Initialized = InitializeSDL();
}

bool SDLStartup::Finish()
{
    if (!m_Begun)
        return false;
    // Returns at once when the thread never ran or was joined already.
    m_Thread.WaitForExit(false);
    return m_Initialized;
}
