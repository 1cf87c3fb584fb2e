/*
 * Pairs the allocation of a job's own property sheet with its release: the flag set while copying
 * tells the destructor whether the sheet is owned or only borrowed from the caller.
 */
#include "Runtime/Camera/Deferred/JobPassContext.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

JobPassContext::~JobPassContext()
{
    if (m_OwnsSheet)
        TOVAN_DELETE(m_Context.properties, kMemTempJobAlloc);
}

void JobPassContext::CopyFrom(const ShaderPassContext& shared)
{
    m_OwnsSheet = shared.graphicsJobs && shared.properties != nullptr;
    if (m_OwnsSheet)
        m_Context.properties = TOVAN_NEW(ShaderPropertySheet, kMemTempJobAlloc)(kMemTempJobAlloc);
    m_Context.CopyFrom(shared);
    if (!m_OwnsSheet)
        m_Context.properties = shared.properties;
}
