#pragma once
// The process-wide pool of temporary render textures: rendering code and scripts borrow a render
// texture for a short time and give it back; the pool keeps given-back textures for a while and
// hands them out again for an identical description, so that surfaces are not created and
// destroyed every frame. The per-frame stage collects textures unused for more than 15 frames.
// Engine initialisation creates the pool, graphics shutdown empties it, engine clean-up deletes it.
// Main thread only; no lock.
#include <cstdint>
#include "Runtime/Graphics/Texture/RenderTexture.h"

// Request flags of GetTempBuffer.
enum TempBufferRequestFlags : uint32_t
{
    kTempBufferCube = 1,
    kTempBufferDeferCreation = 2,
    kTempBufferDepthSurfaceFlag = 4,
    kTempBufferRandomWrite = 16,
    kTempBuffer2DArray = 32,
};

class TempRenderTexturePool
{
public:
    TempRenderTexturePool();
    // Frees the entries without destroying textures: they are gone by engine clean-up.
    ~TempRenderTexturePool();
    TempRenderTexturePool(const TempRenderTexturePool&) = delete;
    TempRenderTexturePool& operator=(const TempRenderTexturePool&) = delete;

    // Null for an unusable request (a cube of the wrong size, anti-aliasing below 1, a
    // camera-relative size with no current camera): sides below 1 are taken from the current
    // camera's pixel size, divided by n for a side of -n.
    RenderTexture* GetTempBufferFromDesc(RenderTextureDesc desc);
    // readWrite 1 asks for linear (no sRGB) reads and writes.
    RenderTexture* GetTempBuffer(int width, int height, int depthBuffer, int colorFormat, uint32_t requestFlags, int readWrite,
                                 int antiAliasing, int memorylessMode);
    RenderTexture* GetTempBufferWithVolume(int width, int height, int depthBuffer, int colorFormat, uint32_t requestFlags, int volumeDepth,
                                           int readWrite, int antiAliasing, int memorylessMode);
    // Logs an error for a texture the pool did not hand out.
    void ReleaseTempBuffer(RenderTexture* texture);
    // Destroys given-back textures older than maxUnusedFrames; advances the frame first.
    void GarbageCollect(int maxUnusedFrames);
    // Destroys every texture of the pool, given back or still taken.
    void ReleaseAllTempBuffers();

    int GetActiveVRUsage() const { return m_ActiveVRUsage; }
    void SetActiveVRUsage(int usage) { m_ActiveVRUsage = usage; }
    int GetFreeCount() const;
    int GetTakenCount() const;

private:
    struct Containers;
    Containers* m_Containers;
    int32_t m_Frame = 0;
    int32_t m_CreatedCount = 0;
    int32_t m_ActiveVRUsage = 0;
};

// Null before engine initialisation and after clean-up.
TempRenderTexturePool* GetTempRenderTexturePool();
void CreateTempRenderTexturePool();
void DeleteTempRenderTexturePool();

// The player's steps: engine initialisation creates the pool, the per-frame stage collects what
// went unused for that many frames, graphics shutdown and clean-up empty it. Each does nothing
// without a pool.
void CollectTempRenderTextures(int32_t unusedFrames);
void ReleaseTempRenderTextures();
