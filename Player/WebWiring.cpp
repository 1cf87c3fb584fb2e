#include "Player/WebWiring.h"
#include "Modules/TovanWebRequestWWW/WebStream.h"
#include "Runtime/Core/Modules/WebDownloadsInterface.h"

namespace
{
class WebStreamDownloads final : public WebDownloadsInterface
{
public:
    void CompleteDownloads() override { UpdateWebStreams(); }
};
WebStreamDownloads s_WebStreamDownloads;
} // namespace

// The legacy download module has no start function of its own: the player's wiring makes its
// streams the frame's downloads.
void InstallPlayerWebWiring()
{
    SetWebDownloadsInterface(&s_WebStreamDownloads);
}

void RemovePlayerWebWiring()
{
    if (GetWebDownloadsInterface() == &s_WebStreamDownloads)
        SetWebDownloadsInterface(nullptr);
}
