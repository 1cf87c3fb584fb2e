#pragma once
// What the frame asks of the legacy download module through GetWebDownloads: once a frame, hand
// the finished downloads over to what waits for them. The base class does nothing: it answers
// while the module does not run. Main thread only.
#include "Runtime/Core/Modules/ModuleInterfaces.h"

class WebDownloadsInterface
{
public:
    virtual ~WebDownloadsInterface() = default;
    virtual void CompleteDownloads() {}
};

// The module's implementation, or the base class while the module does not run.
inline WebDownloadsInterface& GetWebDownloads()
{
    return ModuleOrNullObject(GetWebDownloadsInterface());
}
