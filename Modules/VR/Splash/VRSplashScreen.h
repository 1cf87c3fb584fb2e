#pragma once
// The start-up splash shown inside the headset: a camera, a root object and a textured quad in
// front of the viewer, while the first scene loads behind it. The VR device creates it when the
// player asks it to (ShowSplash), runs Update once a frame and destroys it once Update answers
// false. The splash never destroys its game objects: the first scene's load replaces them.
//
// The first-scene loads belong to the frame driver above this module; they reach it through
// GetVRSplashHooks, which the player fills at start.
// Threads: main thread only.
#include <cstdint>
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/ObjectDefines.h"

// The overlay quad's vertex colour while shown, and the colour it fades toward: each vertex is
// blended from the first to the second by the fade factor.
extern const ColorRGBAf kVROverlayQuadColor;
extern const ColorRGBAf kVROverlayQuadFadedColor;

class PreloadManagerOperation;
class Transform;

struct VRSplashSettings
{
    int32_t followHead = 1;
    uint8_t loadFirstSceneBehind = 1;
    float duration = 4.5f;
    ColorRGBAf backgroundColor = ColorRGBAf(0.3019608f, 0.3019608f, 0.3019608f, 1.0f);
    float distance = 1.0f;
    Vector3f cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    float fadeDuration = 0.0f;
    uint8_t quitOnEscape = 0;
};

// The player's first-scene load: the asynchronous form answers the operation with one reference
// for the caller (null when it could not start), the synchronous form null once it is loaded.
// firstSceneStarted runs once the first scene the splash loaded is active, so that the player tells
// its scripts the pause and focus state the game starts with.
struct VRSplashHooks
{
    PreloadManagerOperation* (*loadFirstScene)(bool asynchronous);
    void (*firstSceneStarted)();
};
VRSplashHooks& GetVRSplashHooks();

// Seconds since start-up as the splash reads them; tests install a clock of their own (null
// restores the platform's).
typedef double (*VRSplashClock)(void* userData);
void SetVRSplashClock(VRSplashClock clock, void* userData);

class VRSplashScreen
{
public:
    explicit VRSplashScreen(const VRSplashSettings& settings);
    virtual ~VRSplashScreen();

    // One frame of the splash; false once it has finished.
    bool Update();
    // Makes the "Quad" under the root; answers its material's instance id (0 without one).
    InstanceID CreateSplashQuad(Transform& root, InstanceID texture, const Vector3f& position, const Vector3f& scale);
    // Turns the root towards the viewer's gaze, a little more each frame.
    void FollowHead();
    // t from 0 to 1 darkens the quad and the background to nothing.
    void Fade(float t);

    InstanceID GetCameraObject() const { return m_Camera; }
    InstanceID GetRootObject() const { return m_Root; }

private:
    void Start();
    void Finish();
    // The end once the first scene loaded behind the splash is active.
    void EndAfterLoadBehind();
    static void FirstSceneStarted();

    InstanceID m_Camera = kInstanceIDNone;
    InstanceID m_Root = kInstanceIDNone;
    PreloadManagerOperation* m_Operation = nullptr;
    bool m_Started = false;
    bool m_Visible = true;
    bool m_LoadFirstSceneBehind = true;
    double m_StartTime = 0.0;
    double m_Duration = 0.0;
    double m_FadeDuration = 0.0;
    float m_Distance = 1.0f;
    bool m_FollowHead = false;
    bool m_FollowInitialized = false;
    float m_FollowAmount = 0.0f;
    float m_FollowSpeed = 0.0f;
    double m_LastFollowTime = 0.0;
    double m_FadeStart = 0.0;
    double m_FadeEnd = 0.0;
    ColorRGBAf m_BackgroundColor;
    bool m_QuitOnEscape = false;
};

// The player settings' VR splash image, loaded on demand; null when none is set or it is gone.
class Texture2D;
Texture2D* ResolveVRSplashImage();
