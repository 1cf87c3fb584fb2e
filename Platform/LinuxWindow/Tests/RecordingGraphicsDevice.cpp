/*
 * Writes each graphics request as a line of text, so tests can compare strings and need no GPU.
 * Surface requests go into a second list too, for tests that care about nothing else. Only the
 * back buffer pair is kept and handed back; surface handles are plain numbers with no memory
 * behind them.
 */
#include "Platform/LinuxWindow/Tests/RecordingGraphicsDevice.h"
#include <cstdio>

namespace
{
// Tests match these lines literally, so the order of the values and the hexadecimal flags are part
// of the contract.
std::string DescribeSurface(const char* kind, const RenderSurfaceRequest& r)
{
    char text[160];
    snprintf(text, sizeof(text), "%s surface (%d, %d, %d, %d, %d, %d, %d, 0x%x)", kind, r.textureId, r.width, r.height, r.samples, r.depth, r.dimension, r.format, r.flags);
    return text;
}
}

RenderSurfaceHandle RecordingGraphicsDevice::CreateColorSurface(const RenderSurfaceRequest& request)
{
    surfaces.push_back(DescribeSurface("colour", request));
    calls.push_back(surfaces.back());
    // Colour and depth surfaces draw from the same counter, 0x100, 0x101 and so on, so two
    // surfaces never share a handle.
    return reinterpret_cast<RenderSurfaceHandle>(m_NextSurface++);
}

RenderSurfaceHandle RecordingGraphicsDevice::CreateDepthSurface(const RenderSurfaceRequest& request)
{
    surfaces.push_back(DescribeSurface("depth", request));
    calls.push_back(surfaces.back());
    return reinterpret_cast<RenderSurfaceHandle>(m_NextSurface++);
}

void RecordingGraphicsDevice::DestroySurface(RenderSurfaceHandle)
{
    // The handle is left out, so tests can count destroyed surfaces but not tell which one it was.
    calls.push_back("destroy surface");
}

void RecordingGraphicsDevice::GetBackBuffer(RenderSurfaceHandle* colour, RenderSurfaceHandle* depth)
{
    *colour = m_BackColour;
    *depth = m_BackDepth;
}

void RecordingGraphicsDevice::SetBackBuffer(RenderSurfaceHandle colour, RenderSurfaceHandle depth)
{
    // Later GetBackBuffer calls return this pair; reading it adds no line.
    m_BackColour = colour;
    m_BackDepth = depth;
    calls.push_back("set back buffer");
}

void RecordingGraphicsDevice::NotifyScreenSize(int32_t width, int32_t height)
{
    calls.push_back("screen size " + std::to_string(width) + "x" + std::to_string(height));
}

void RecordingGraphicsDevice::ResizeSwapChain(int32_t windowWidth, int32_t windowHeight, int32_t renderWidth, int32_t renderHeight, int32_t refreshRate, bool fullScreen, int32_t vSyncCount)
{
    char text[160];
    snprintf(text, sizeof(text), "swap chain %dx%d render %dx%d %d Hz full %d vsync %d", windowWidth, windowHeight, renderWidth, renderHeight, refreshRate, fullScreen ? 1 : 0, vSyncCount);
    calls.push_back(text);
}

void RecordingGraphicsDevice::BlitToDefaultFramebuffer(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight)
{
    char text[96];
    snprintf(text, sizeof(text), "blit %dx%d to %dx%d", sourceWidth, sourceHeight, targetWidth, targetHeight);
    calls.push_back(text);
}

bool RecordingGraphicsDevice::ActivateDisplay(int32_t display)
{
    calls.push_back("activate display " + std::to_string(display));
    // The request is logged first, so a refused display still leaves its line.
    return acceptDisplays;
}
