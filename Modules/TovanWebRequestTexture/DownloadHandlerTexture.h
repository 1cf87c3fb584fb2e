#pragma once
// A download handler whose body becomes a Texture2D: decoded on the request's job thread after
// the transfer, registered and uploaded on the main thread when the request completes. The
// registered texture belongs to the object system, never to the handler.
#include "Modules/TovanWebRequest/DownloadHandler.h"
#include "Runtime/Objects/ObjectDefines.h"

class Texture2D;

class DownloadHandlerTexture final : public DownloadHandlerBuffer
{
public:
    explicit DownloadHandlerTexture(bool readable) : m_NonReadable(!readable) {}
    ~DownloadHandlerTexture() override;

    void OnTransferFinished() override;
    bool NeedsMainThreadCompletion() const override { return true; }
    bool CompleteContent() override;

    // Main thread, once done: the texture, null when the body was no image.
    Texture2D* GetTexture() const;

private:
    // Decoded but not registered until the main-thread completion.
    Texture2D* m_Texture = nullptr;
    InstanceID m_TextureID = 0;
    bool m_NonReadable;
};
