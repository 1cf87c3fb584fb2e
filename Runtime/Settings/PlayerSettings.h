#pragma once
// The game's player-level settings, loaded from the global settings file into manager slot 0.
// The object is passive: the engine reads its fields where it needs them; the few rules it
// applies itself are its setters, its consistency check and its awake.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Guid/GUID.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Settings/SplashScreenSettings.h"

struct AspectRatios
{
    bool Others = true;
    bool ratio4x3 = true;
    bool ratio5x4 = true;
    bool ratio16x10 = true;
    bool ratio16x9 = true;

    DECLARE_SERIALIZE_NO_PPTR(AspectRatios)
};

template<class TransferFunction>
void AspectRatios::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(ratio4x3, "4:3");
    transfer.Transfer(ratio5x4, "5:4");
    transfer.Transfer(ratio16x10, "16:10");
    transfer.Transfer(ratio16x9, "16:9");
    TRANSFER(Others);
    transfer.Align();
}

class PlayerSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager)
public:
    static constexpr int kStackTraceTypeCount = 6;
    static constexpr int kAutoRotationOrientation = 4;

    PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PlayerSettings() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    static void InitializeClass();
    static void PostInitializeClass();

    int32_t GetColorSpace() const { return m_ActiveColorSpace; }
    void SetColorSpace(int32_t space) { m_ActiveColorSpace = space; }
    bool GetMTRendering() const { return m_MTRendering; }
    void SetMTRendering(bool value) { m_MTRendering = value; }
    bool GetSubmitAnalytics() const { return submitAnalytics; }
    void SetSubmitAnalytics(bool value);
    void SetWiiUTVResolution(int32_t value) { wiiUTVResolution = value; }

    // Indexes outside 0..5 (they come from scripts) log an error: the getter answers 0 and the
    // setter changes nothing.
    int32_t GetStackTraceType(int32_t index) const;
    void SetStackTraceType(int32_t index, int32_t mode);

    // Orientation index: 0 portrait, 1 portrait upside down, 2 landscape right, 3 landscape left.
    bool GetAutorotationAllowed(int32_t orientation) const;
    void SetAutorotationAllowed(int32_t orientation, bool allowed);
    void SetMacFullscreenMode(int32_t mode);
    bool IsAspectRatioSupported(int32_t width, int32_t height) const;
    void ApplyDefaultCursor();

    SplashScreenSettings& GetSplashScreenSettings() { return m_SplashScreenSettings; }
    const core::string& GetAbsoluteURL() const { return absoluteURL; }

    GUID productGUID;
    core::string cloudProjectId;
    bool cloudEnabled;
    core::string projectName;
    core::string organizationId;
    core::string companyName;
    core::string productName;
    SplashScreenSettings m_SplashScreenSettings;
    TextureReference m_HolographicTrackingLossScreen;
    TextureReference defaultCursor;
    Vector2f cursorHotspot;
    bool AndroidProfiler;
    int32_t defaultScreenOrientation;
    int32_t targetDevice;
    bool AndroidFilterTouchesWhenObscured;
    bool useOnDemandResources;
    int32_t accelerometerFrequency;
    int32_t defaultScreenWidth;
    int32_t defaultScreenHeight;
    int32_t defaultScreenWidthWeb;
    int32_t defaultScreenHeightWeb;
    int32_t displayResolutionDialog;
    AspectRatios m_SupportedAspectRatios;
    int32_t m_StereoRenderingPath;
    int32_t m_ActiveColorSpace;
    bool m_MTRendering;
    bool mobileMTRenderingBaked;
    dynamic_array<int32_t> m_StackTraceTypes;
    int32_t androidShowActivityIndicatorOnLoading;
    int32_t iosShowActivityIndicatorOnLoading;
    int32_t tizenShowActivityIndicatorOnLoading;
    int32_t androidBlitType;
    int32_t iosAppInBackgroundBehavior;
    bool iosAllowHTTPDownload;
    bool allowedAutorotateToPortrait;
    bool allowedAutorotateToPortraitUpsideDown;
    bool allowedAutorotateToLandscapeRight;
    bool allowedAutorotateToLandscapeLeft;
    bool useOSAutorotation;
    bool use32BitDisplayBuffer;
    bool disableDepthAndStencilBuffers;
    bool ignoreAlphaClear;
    bool defaultIsFullScreen;
    bool defaultIsNativeResolution;
    bool macRetinaSupport;
    bool runInBackground;
    bool captureSingleScreen;
    bool muteOtherAudioSources;
    bool prepareIOSForRecording;
    bool forceIOSSpeakersWhenRecording;
    bool submitAnalytics;
    bool usePlayerLog;
    bool bakeCollisionMeshes;
    bool visibleInBackground;
    bool allowFullscreenSwitch;
    int32_t macFullscreenMode;
    int32_t d3d9FullscreenMode;
    int32_t d3d11FullscreenMode;
    bool forceSingleInstance;
    bool resizableWindow;
    bool gpuSkinning;
    bool graphicsJobs;
    int32_t graphicsJobMode;
    bool xboxPIXTextureCapture;
    bool xboxEnableAvatar;
    bool xboxEnableKinect;
    bool xboxEnableKinectAutoTracking;
    uint32_t xboxSpeechDB;
    bool xboxEnableFitness;
    bool xboxEnableHeadOrientation;
    bool xboxEnableGuest;
    bool xboxEnablePIXSampling;
    bool metalFramebufferOnly;
    // Stored at its place and otherwise unused.
    bool submitAnalyticsOnBuild;
    core::string macAppStoreCategory;
    bool n3dsDisableStereoscopicView;
    bool n3dsEnableSharedListOpt;
    bool n3dsEnableVSync;
    int32_t xboxOneResolution;
    int32_t xboxOneMonoLoggingLevel;
    int32_t xboxOneLoggingLevel;
    bool xboxOneDisableEsram;
    uint32_t xboxOnePresentImmediateThreshold;
    int32_t videoMemoryForVertexBuffers;
    int32_t psp2PowerMode;
    bool psp2AcquireBGM;
    int32_t wiiUTVResolution;
    int32_t wiiUGamePadMSAA;
    bool wiiUSupportsNunchuk;
    bool wiiUSupportsClassicController;
    bool wiiUSupportsBalanceBoard;
    bool wiiUSupportsMotionPlus;
    bool wiiUSupportsProController;
    bool wiiUAllowScreenCapture;
    int32_t wiiUControllerCount;
    // Not stored; nothing in the player sets it.
    core::string absoluteURL;
    core::string bundleVersion;
    dynamic_array<PPtr<Object>> preloadedAssets;
    int32_t metroInputSource;
    bool m_HolographicPauseOnTrackingLoss;
    bool xboxOneDisableKinectGpuReservation;
    bool xboxOneEnable7thCore;
    VRSettings vrSettings;
    bool protectGraphicsMemory;
    bool useHDRDisplay;
    dynamic_array<int32_t> m_ColorGamuts;
    bool enableNativePlatformBackendsForNewInputSystem;
    bool disableOldInputManagerSupport;
    int32_t targetPixelDensity;
    int32_t resolutionScalingMode;
    int32_t androidSupportedAspectRatio;
    float androidMaxAspectRatio;
};

// The object in manager slot 0; callers of the first rely on it existing.
PlayerSettings& GetPlayerSettings();
PlayerSettings* GetPlayerSettingsPtr();
// GetActiveColorSpace (Runtime/Shaders/GraphicsHooks.h) answers the stored colour space, or -1
// before the player settings exist.

// What lower layers need of the player settings reaches them through hooks (the log's "settings
// loaded" question, the platform layer's company and product names); installed once at start.
void InstallPlayerSettingsHooks();

// The platform layer's default cursor, set by the platform when it starts; without it the
// default cursor is not applied. The texture is null when none is set or it cannot be loaded.
typedef void (*SetDefaultCursorFunction)(Object* texture, const Vector2f& hotspot);
void SetDefaultCursorHook(SetDefaultCursorFunction function);
