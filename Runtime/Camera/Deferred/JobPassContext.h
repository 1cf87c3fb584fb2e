#pragma once
// The pass context a render job of the deferred paths records with: with graphics jobs a copy
// with a property sheet of its own (jobs on several threads must not write into one sheet), else
// a copy sharing the caller's sheet, which the jobs then write in turn.
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

class JobPassContext
{
public:
    JobPassContext() = default;
    ~JobPassContext();
    JobPassContext(const JobPassContext&) = delete;
    JobPassContext& operator=(const JobPassContext&) = delete;

    void CopyFrom(const ShaderPassContext& shared);
    ShaderPassContext& Get() { return m_Context; }

private:
    ShaderPassContext m_Context;
    bool m_OwnsSheet = false;
};
