#pragma once
// The start-up splash screen: one process-wide state machine (0 not begun, 1 showing logos,
// 2 fading out, 3 finished) configured by the player settings' splash fields and driven by the
// main loop before the first scene runs, by the rendering stage after each display's cameras,
// and by scripts. Each draw begins, ends and presents a device frame of its own.
// Threads: main thread only.
#include <cstdint>
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Transfer/InstanceID.h"

enum SplashScreenStateValue : int32_t
{
    kSplashNotBegun = 0,
    kSplashShowingLogos = 1,
    kSplashFadingOut = 2,
    kSplashFinished = 3,
};

// A sprite as the splash uses it: its rectangle, the texture it sits in and where.
struct SplashSprite
{
    InstanceID texture = kInstanceIDNone;
    Rectf rect;
    Rectf textureRect;
    float textureWidth = 0.0f;
    float textureHeight = 0.0f;
};

// What the splash needs of sprites, textures, the built-in resources and immediate-mode drawing,
// which all live in higher layers. Without one installed nothing resolves and nothing is drawn,
// but the state machine still runs on time.
class SplashScreenRenderer
{
public:
    virtual ~SplashScreenRenderer() {}
    // The built-in sprite "TovanSplash-cube.png"; kInstanceIDNone when missing.
    virtual InstanceID FindEngineLogoSprite() = 0;
    virtual bool ResolveSprite(InstanceID sprite, SplashSprite& out) = 0;
    virtual bool TextureExists(InstanceID texture) = 0;
    virtual InstanceID GetWhiteTexture() = 0;
    // A VR device that shows the splash itself.
    virtual bool VRDeviceShowsSplash() { return false; }
    virtual void Clear(const ColorRGBAf& color, float depth, int32_t stencil) = 0;
    // Saves the device matrices, then sets the viewport to (0, 0, width, height) with an
    // orthographic projection over it (near -1, far 100, origin bottom left).
    virtual void PushScreenSpace(int32_t width, int32_t height) = 0;
    virtual void PopScreenSpace() = 0;
    // One quad through the "Hidden/Internal-GUITexture" material, pass 0, the texture as
    // "_MainTex"; the colour is the vertex colour as given.
    virtual void DrawQuad(const Rectf& rect, InstanceID texture, const ColorRGBAf& color, const Rectf& uvs) = 0;
};
// The caller keeps ownership; null removes it.
void SetSplashScreenRenderer(SplashScreenRenderer* renderer);

// Seconds since start-up; tests install a fake clock (null restores the platform's).
typedef double (*SplashClockFunction)(void* userData);
void SetSplashScreenClock(SplashClockFunction clock, void* userData);

// Durations longer than this are cut to it, so that no logo can hold the splash for ever.
const float kMaxSplashLogoSeconds = 60.0f;

void BeginSplashScreen();
void BeginSplashScreenFade();
bool IsSplashScreenFadingOrFinished();
bool IsSplashScreenFinished();
bool IsSplashScreenEnabled();
void UpdateSplashScreen();
void DrawSplashScreen(bool clear);
// The rendering stage's hook: an enabled splash that has not begun is begun by it.
void DrawSplashScreenOverFrame();

SplashScreenStateValue GetSplashScreenState();
// The splash background's colour after the overlay of the logo style.
ColorRGBAf GetSplashBackgroundColor();
// Back to not begun with nothing selected (tests).
void ResetSplashScreenForTests();
