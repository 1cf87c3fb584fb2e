/*
 * Gives the player settings their defaults, their stored form and the few rules they enforce, and
 * lets lower layers reach them through hooks. Construction fills the object through Reset,
 * Transfer moves its fields to or from stored data, CheckConsistency brings loaded values into
 * range, and AwakeFromLoad passes the stack trace modes to the log and the cursor to the platform.
 * Lookups go through GetPlayerSettingsPtr, which may answer null, so each query handles the time
 * before loading. Class initialisation registers the old field names and installs the hooks, which
 * a read or query relies on.
 */
#include "Runtime/Settings/PlayerSettings.h"
#include <cmath>
#include <cstring>
#include "Platform/Linux/PlayerSettingsAccess.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Objects/ManagerDefaults.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Transfer/NameConversionRegistry.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(PlayerSettings, {.persistentTypeID = 129,
                                        .callbacks = {.initialize = PlayerSettings::InitializeClass,
                                                      .postInitialize = PlayerSettings::PostInitializeClass}})

namespace
{
struct PlayerSettingsHooks
{
    SetDefaultCursorFunction setDefaultCursor;
};
// The hook is null until SetDefaultCursorHook fills it, and ApplyDefaultCursor tests for that.
PlayerSettingsHooks s_PlayerSettingsHooks = {};
const HookSlotName kPlayerSettingsHooksSlots[] = {
    HOOK_SLOT(PlayerSettingsHooks, setDefaultCursor)
};
RegisterHookTable s_PlayerSettingsHooksRegistration("PlayerSettingsHooks", s_PlayerSettingsHooks, kPlayerSettingsHooksSlots);

bool PlayerSettingsExist()
{
    return GetPlayerSettingsPtr() != nullptr;
}

bool ReadPlayerSettingsNames(PlayerSettingsNames& out)
{
    // Without settings the function returns false and leaves out untouched, so the caller must
    // look at the result before using the names.
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return false;
    out.companyName = settings->companyName;
    out.productName = settings->productName;
    out.bundleVersion = settings->bundleVersion;
    return true;
}

bool IsStackTraceIndex(int32_t index)
{
    // Tests against the fixed count of six, not the array's present length; GetStackTraceType
    // therefore checks the length as well.
    return index >= 0 && index < PlayerSettings::kStackTraceTypeCount;
}
}

void SetDefaultCursorHook(SetDefaultCursorFunction function)
{
    InstallOrClearHook(s_PlayerSettingsHooks.setDefaultCursor, function);
}


void InstallPlayerSettingsHooks()
{
    // Both functions look the settings up on each call, so they can be installed before the object
    // is loaded.
    SetPlayerSettingsExistFunction(&PlayerSettingsExist);
    SetPlayerSettingsNamesFunction(&ReadPlayerSettingsNames);
}

PlayerSettings* GetPlayerSettingsPtr()
{
    // The cast is unchecked and relies on this slot holding nothing but a PlayerSettings. The slot
    // is read anew on each call, so a replaced manager is seen at once.
    return static_cast<PlayerSettings*>(GetManagerFromContext(kPlayerSettingsSlot));
}

PlayerSettings& GetPlayerSettings()
{
    // Callers get a reference and need no null test; code that must tell "not loaded" from
    // "default values" should use GetPlayerSettingsPtr instead.
    return ManagerOrDefaults(GetPlayerSettingsPtr(), "The player settings were asked for before they were loaded; their defaults are used.");
}

namespace
{
int32_t QueryPlayerSettingsColorSpace()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    // -1 lies outside the 0..1 range that CheckConsistency enforces, so "no settings yet" cannot
    // be mistaken for a checked colour space.
    return settings != nullptr ? settings->GetColorSpace() : -1;
}

// The shader layer owns GetActiveColorSpace and asks through this query; installed before main so
// that the answer never depends on start-up order.
const bool s_ColorSpaceQueryInstalled = (SetActiveColorSpaceQuery(QueryPlayerSettingsColorSpace), true);
}

void PlayerSettings::InitializeClass()
{
    // Each pair gives the older stored name first and the present name second. Data holding
    // "iPhoneBundleVersion", for example, can fill the field that Transfer asks for as
    // "bundleVersion". The present names must match the names used in Transfer exactly, so
    // renaming a field there means changing its entry here and adding one for the name it gives
    // up.
    RegisterAllowNameConversion("PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterAllowNameConversion("PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb");
    RegisterAllowNameConversion("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");
    RegisterAllowNameConversion("PlayerSettings", "enableHWStatistics", "submitAnalytics");
    RegisterAllowNameConversion("PlayerSettings", "preloadShaders", "keepLoadedShadersAlive");
    RegisterAllowNameConversion("PlayerSettings", "Override IPod Music", "muteOtherAudioSources");
    RegisterAllowNameConversion("PlayerSettings", "singlePassStereoRendering", "m_StereoRenderingPath");
    InstallPlayerSettingsHooks();
}

void PlayerSettings::PostInitializeClass()
{
    // AwakeFromLoad leaves the cursor alone while there is no graphics device, so settings loaded
    // earlier than that get their cursor applied here.
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        settings->ApplyDefaultCursor();
}

PlayerSettings::PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
{
    // Only the fields Reset leaves alone start here; every other default is Reset's.
    cloudEnabled = false;
    m_SupportedAspectRatios = AspectRatios();
    // A virtual call inside a constructor runs this class's own version. The stack trace array is
    // still empty at this point, so all six entries receive their default.
    Reset();
}

PlayerSettings::~PlayerSettings() = default;

// Restores the defaults but leaves the identity fields as they are: productGUID, the company,
// product and project names, organizationId, the cloud fields and absoluteURL. The scalar members
// have no initialisers in the class, so a new one needs its default here or in the constructor, or
// it starts indeterminate.
void PlayerSettings::Reset()
{
    Super::Reset();
    m_SplashScreenSettings.Reset();
    m_HolographicTrackingLossScreen = TextureReference();
    defaultCursor = TextureReference();
    cursorHotspot = Vector2f(0.0f, 0.0f);
    AndroidProfiler = false;
    // Auto-rotation is the one orientation for which SetAutorotationAllowed insists on an allowed
    // direction; the four flags set further down start out true and so satisfy it.
    defaultScreenOrientation = kAutoRotationOrientation;
    targetDevice = 2;
    AndroidFilterTouchesWhenObscured = false;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    displayResolutionDialog = 1;
    m_SupportedAspectRatios = AspectRatios();
    m_StereoRenderingPath = 0;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    mobileMTRenderingBaked = false;
    // Entries already present keep their values; new ones are ScriptOnly.
    size_t previous = m_StackTraceTypes.size();
    // This only lengthens the array: with 4 entries present, entries 4 and 5 become 1 and the
    // first four stay. A longer array is left for CheckConsistency to cut.
    if (previous < size_t(kStackTraceTypeCount))
    {
        m_StackTraceTypes.resize_initialized(kStackTraceTypeCount);
        for (size_t i = previous; i < size_t(kStackTraceTypeCount); ++i)
            m_StackTraceTypes[i] = 1;
    }
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    tizenShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    disableDepthAndStencilBuffers = false;
    androidBlitType = 0;
    defaultIsFullScreen = true;
    defaultIsNativeResolution = true;
    macRetinaSupport = true;
    runInBackground = false;
    captureSingleScreen = false;
    muteOtherAudioSources = false;
    prepareIOSForRecording = false;
    forceIOSSpeakersWhenRecording = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    resizableWindow = false;
    submitAnalyticsOnBuild = false;
    macAppStoreCategory = "public.app-category.games";
    gpuSkinning = false;
    graphicsJobs = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = true;
    allowFullscreenSwitch = true;
    graphicsJobMode = 0;
    macFullscreenMode = 2;
    d3d9FullscreenMode = 1;
    d3d11FullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    metalFramebufferOnly = false;
    n3dsDisableStereoscopicView = false;
    n3dsEnableSharedListOpt = true;
    n3dsEnableVSync = false;
    ignoreAlphaClear = false;
    xboxOneResolution = 0;
    xboxOneMonoLoggingLevel = 0;
    xboxOneLoggingLevel = 1;
    xboxOneDisableEsram = false;
    xboxOnePresentImmediateThreshold = 0;
    videoMemoryForVertexBuffers = 0;
    psp2PowerMode = 0;
    psp2AcquireBGM = true;
    wiiUTVResolution = 0;
    wiiUGamePadMSAA = 1;
    wiiUSupportsNunchuk = false;
    wiiUSupportsClassicController = false;
    wiiUSupportsBalanceBoard = false;
    wiiUSupportsMotionPlus = false;
    wiiUSupportsProController = false;
    wiiUAllowScreenCapture = true;
    wiiUControllerCount = 0;
    bundleVersion = "1.0";
    preloadedAssets.clear_dealloc();
    metroInputSource = 0;
    m_HolographicPauseOnTrackingLoss = true;
    xboxOneDisableKinectGpuReservation = false;
    xboxOneEnable7thCore = false;
    vrSettings.Reset();
    protectGraphicsMemory = false;
    useHDRDisplay = false;
    // Emptied before the push so that repeated resets still leave exactly one entry, 0, instead of
    // adding another each time.
    m_ColorGamuts.clear_dealloc();
    m_ColorGamuts.push_back(0);
    targetPixelDensity = 0;
    resolutionScalingMode = 0;
    androidSupportedAspectRatio = 1;
    // The bit pattern of the float 2.1: the exponent gives a factor of 2 and the mantissa about
    // 1.05.
    uint32_t maxAspectBits = 0x40066666u;
    // Copying the bytes avoids the undefined behaviour of reading an integer through a float
    // pointer.
    memcpy(&androidMaxAspectRatio, &maxAspectBits, sizeof(androidMaxAspectRatio));
    enableNativePlatformBackendsForNewInputSystem = false;
    disableOldInputManagerSupport = false;
}

void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Clamps to 0..1: a stored -3 becomes 0 and a stored 7 becomes 1. SetColorSpace does not
    // clamp, so a value set that way is corrected only when this check runs.
    m_ActiveColorSpace = m_ActiveColorSpace < 0 ? 0 : (m_ActiveColorSpace > 1 ? 1 : m_ActiveColorSpace);
    size_t previous = m_StackTraceTypes.size();
    // Unlike Reset this also shortens. With 8 entries the last two are dropped and the loop has
    // nothing to do; with 2 entries, entries 2 to 5 become 1.
    if (previous != size_t(kStackTraceTypeCount))
    {
        m_StackTraceTypes.resize_initialized(kStackTraceTypeCount);
        for (size_t i = previous; i < size_t(kStackTraceTypeCount); ++i)
            m_StackTraceTypes[i] = 1;
    }
    // The field is unsigned, so only the upper end needs a test; 250 becomes 100.
    if (xboxOnePresentImmediateThreshold > 100)
        xboxOnePresentImmediateThreshold = 100;
}

void PlayerSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Only these two awake modes apply the cursor, and only once a graphics device exists.
    // PostInitializeClass covers settings that were loaded before the device.
    if ((int(mode) == 1 || int(mode) == 2) && IsGfxDevice())
        ApplyDefaultCursor();
    // Data that skipped the consistency check may hold fewer entries: apply only those present.
    size_t count = m_StackTraceTypes.size() < size_t(kStackTraceTypeCount) ? m_StackTraceTypes.size() : size_t(kStackTraceTypeCount);
    // The position in the array is the log type itself, so entry 2 sets the mode of LogType(2).
    // Reordering the entries would hand the modes to the wrong types.
    for (size_t i = 0; i < count; ++i)
        SetStackTraceLogType(LogType(i), StackTraceLogType(m_StackTraceTypes[i]));
}

void PlayerSettings::ApplyDefaultCursor()
{
    Vector2f hotspot = cursorHotspot;
    Object* texture = nullptr;
    // With no cursor set the lookup is skipped and the texture stays null. The hook is still
    // called in that case, so the platform learns that there is no custom cursor.
    if (defaultCursor.GetInstanceID() != kInstanceIDNone)
        texture = DereferenceInstanceID(defaultCursor.GetInstanceID());
    if (s_PlayerSettingsHooks.setDefaultCursor != nullptr)
        s_PlayerSettingsHooks.setDefaultCursor(texture, hotspot);
}

void PlayerSettings::SetSubmitAnalytics(bool value)
{
    if (submitAnalytics != value)
        submitAnalytics = value;
}

int32_t PlayerSettings::GetStackTraceType(int32_t index) const
{
    // The second test covers an array that is shorter than six: with 4 entries, index 5 passes the
    // first test but still logs the error and answers 0. Since 0 can also be a stored mode, the
    // answer alone does not show a failure.
    if (!IsStackTraceIndex(index) || size_t(index) >= m_StackTraceTypes.size())
    {
        ErrorString("Stack trace log type index out of range");
        return 0;
    }
    return m_StackTraceTypes[index];
}

// The log is told first and the stored entry follows only if the array already has one at that
// index; the array is never grown here. The mode is cast without a range test, so the caller must
// supply a valid one.
void PlayerSettings::SetStackTraceType(int32_t index, int32_t mode)
{
    if (!IsStackTraceIndex(index))
    {
        ErrorString("Stack trace log type index out of range");
        return;
    }
    SetStackTraceLogType(LogType(index), StackTraceLogType(mode));
    if (size_t(index) < m_StackTraceTypes.size())
        m_StackTraceTypes[index] = mode;
}

// Reports the stored flag alone, whether or not the default orientation is auto-rotation.
bool PlayerSettings::GetAutorotationAllowed(int32_t orientation) const
{
    switch (orientation)
    {
    case 0: return allowedAutorotateToPortrait;
    case 1: return allowedAutorotateToPortraitUpsideDown;
    case 2: return allowedAutorotateToLandscapeRight;
    case 3: return allowedAutorotateToLandscapeLeft;
    default:
        ErrorString("orientation out of range");
        return false;
    }
}

void PlayerSettings::SetAutorotationAllowed(int32_t orientation, bool allowed)
{
    switch (orientation)
    {
    case 0: allowedAutorotateToPortrait = allowed; break;
    case 1: allowedAutorotateToPortraitUpsideDown = allowed; break;
    case 2: allowedAutorotateToLandscapeRight = allowed; break;
    case 3: allowedAutorotateToLandscapeLeft = allowed; break;
    default: ErrorString("orientation out of range, ignoring"); break;
    }
    // Evaluated after the switch, so it sees the new value. The check also runs after an
    // out-of-range orientation, which has changed no flag.
    bool anyAllowed = allowedAutorotateToPortrait || allowedAutorotateToPortraitUpsideDown || allowedAutorotateToLandscapeRight ||
                      allowedAutorotateToLandscapeLeft;
    // Auto-rotation needs at least one direction to turn to. If only landscape right is allowed
    // and it gets switched off, portrait comes back on; switching off portrait as the last one
    // therefore has no lasting effect. With a fixed default orientation all four flags may be
    // false.
    if (defaultScreenOrientation == kAutoRotationOrientation && !anyAllowed)
    {
        ErrorString("all orientations are disabled for auto-rotation. Enabling Portrait");
        allowedAutorotateToPortrait = true;
    }
}

void PlayerSettings::SetMacFullscreenMode(int32_t mode)
{
    // Transfer applies the same replacement of 0 by 1, so keep the two in step. Other values are
    // stored as given.
    if (mode == 0)
    {
        WarningString("MacFullscreenMode.CaptureDisplay is deprecated and no longer supported. Will use MacFullscreenMode.FullscreenWindow instead.");
        mode = 1;
    }
    macFullscreenMode = mode;
}

// Compares the width-to-height ratio with four known ratios, each with a tolerance of 0.05, and
// answers with the flag of the one it matches. Others decides only for sizes that match none, such
// as 2560 x 1080 at about 2.37.
bool PlayerSettings::IsAspectRatioSupported(int32_t width, int32_t height) const
{
    // A zero height would divide by zero and a zero width has no meaningful ratio, so both are
    // treated as an unknown shape.
    if (width == 0 || height == 0)
        return m_SupportedAspectRatios.Others;
    float aspect = float(width) / float(height);
    struct Ratio
    {
        float value;
        bool allowed;
    };
    // The windows of 4:3 (about 1.283 to 1.383) and 5:4 (1.2 to 1.3) overlap, which is why these
    // ratios are tried in a loop that does not stop at the first match.
    const Ratio earlier[] = {{4.0f / 3.0f, m_SupportedAspectRatios.ratio4x3},
                             {5.0f / 4.0f, m_SupportedAspectRatios.ratio5x4},
                             {16.0f / 10.0f, m_SupportedAspectRatios.ratio16x10}};
    bool matchedKnownRatio = false;
    for (const Ratio& ratio : earlier)
    {
        if (std::fabs(aspect - ratio.value) < 0.05f)
        {
            // A disallowed match does not end the search. A size of 1290 x 1000 has the ratio 1.29
            // and lies in both windows; with 4:3 off and 5:4 on it is still supported.
            if (ratio.allowed)
                return true;
            matchedKnownRatio = true;
        }
    }
    // The 16:9 window starts at about 1.728, above the 16:10 window's end at 1.65, so no earlier
    // ratio can have matched as well and its flag settles the answer. 1366 x 768, at about 1.779,
    // lands here.
    if (std::fabs(aspect - 16.0f / 9.0f) < 0.05f)
        return m_SupportedAspectRatios.ratio16x9;
    // A size that matched only disallowed ratios is refused even when Others is set; otherwise
    // switching a known ratio off would have no effect.
    return matchedKnownRatio ? false : m_SupportedAspectRatios.Others;
}

// ---- Stored form ----------------------------------------------------------------------------

template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    // One template serves both reading and writing, so the sequence of calls is the stored layout.
    // Binary data is matched by position: moving, adding or removing a line, or an alignment,
    // shifts everything after it. The order differs from the declaration order in the class, and
    // this one is what counts.
    Super::Transfer(transfer);
    transfer.SetVersion(13);
    TRANSFER(productGUID);
    TRANSFER(AndroidProfiler);
    TRANSFER(AndroidFilterTouchesWhenObscured);
    // The alignments close runs of bools. Here two one-byte flags precede a 32-bit value, and
    // without this step that value would be looked for directly behind them.
    transfer.Align();
    TRANSFER(defaultScreenOrientation);
    TRANSFER(targetDevice);
    TRANSFER(useOnDemandResources);
    transfer.Align();
    TRANSFER(accelerometerFrequency);
    transfer.Align();
    TRANSFER(companyName);
    TRANSFER(productName);
    TRANSFER(defaultCursor);
    TRANSFER_WITH_FLAGS(cursorHotspot, kInlineRecordFlag);
    // Called directly instead of through the macro, so the splash screen fields are stored at this
    // object's own level without an enclosing record.
    m_SplashScreenSettings.Transfer(transfer);
    TRANSFER(m_HolographicTrackingLossScreen);
    TRANSFER(defaultScreenWidth);
    TRANSFER(defaultScreenHeight);
    TRANSFER(defaultScreenWidthWeb);
    TRANSFER(defaultScreenHeightWeb);
    TRANSFER(m_StereoRenderingPath);
    TRANSFER(m_ActiveColorSpace);
    TRANSFER(m_MTRendering);
    // Only the reads ask for it: the binary read takes the first byte after "m_MTRendering"
    // (padding in data this writer made), which the alignment below skips either way.
    if constexpr (TransferFunction::kIsReading)
        TRANSFER(mobileMTRenderingBaked);
    transfer.Align();
    // The length comes from the data and may differ from six after a read; CheckConsistency
    // repairs it.
    TRANSFER(m_StackTraceTypes);
    TRANSFER(iosShowActivityIndicatorOnLoading);
    TRANSFER(androidShowActivityIndicatorOnLoading);
    TRANSFER(tizenShowActivityIndicatorOnLoading);
    TRANSFER(iosAppInBackgroundBehavior);
    TRANSFER(displayResolutionDialog);
    TRANSFER(iosAllowHTTPDownload);
    TRANSFER(allowedAutorotateToPortrait);
    TRANSFER(allowedAutorotateToPortraitUpsideDown);
    TRANSFER(allowedAutorotateToLandscapeRight);
    TRANSFER(allowedAutorotateToLandscapeLeft);
    TRANSFER(useOSAutorotation);
    TRANSFER(use32BitDisplayBuffer);
    TRANSFER(disableDepthAndStencilBuffers);
    transfer.Align();
    TRANSFER(androidBlitType);
    transfer.Align();
    TRANSFER(defaultIsFullScreen);
    TRANSFER(defaultIsNativeResolution);
    TRANSFER(macRetinaSupport);
    TRANSFER(runInBackground);
    TRANSFER(captureSingleScreen);
    TRANSFER(muteOtherAudioSources);
    // These two stored names contain spaces and cannot be formed from a member name, so they are
    // spelled out. They must stay as they are for data matched by name.
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(forceIOSSpeakersWhenRecording, "Force IOS Speakers When Recording");
    TRANSFER(submitAnalytics);
    TRANSFER(usePlayerLog);
    TRANSFER(bakeCollisionMeshes);
    TRANSFER(forceSingleInstance);
    TRANSFER(resizableWindow);
    TRANSFER(submitAnalyticsOnBuild);
    transfer.Align();
    TRANSFER(macAppStoreCategory);
    TRANSFER(gpuSkinning);
    TRANSFER(graphicsJobs);
    TRANSFER(xboxPIXTextureCapture);
    TRANSFER(xboxEnableAvatar);
    TRANSFER(xboxEnableKinect);
    TRANSFER(xboxEnableKinectAutoTracking);
    TRANSFER(xboxEnableFitness);
    TRANSFER(visibleInBackground);
    TRANSFER(allowFullscreenSwitch);
    transfer.Align();
    TRANSFER(graphicsJobMode);
    TRANSFER(macFullscreenMode);
    // The capture-display mode is gone; whatever moved through the transfer, the object keeps
    // the full-screen window mode instead.
    if (macFullscreenMode == 0)
        macFullscreenMode = 1;
    TRANSFER(d3d9FullscreenMode);
    TRANSFER(d3d11FullscreenMode);
    transfer.Align();
    TRANSFER(xboxSpeechDB);
    TRANSFER(xboxEnableHeadOrientation);
    transfer.Align();
    TRANSFER(xboxEnableGuest);
    transfer.Align();
    TRANSFER(xboxEnablePIXSampling);
    transfer.Align();
    TRANSFER(metalFramebufferOnly);
    TRANSFER(n3dsDisableStereoscopicView);
    TRANSFER(n3dsEnableSharedListOpt);
    TRANSFER(n3dsEnableVSync);
    TRANSFER(ignoreAlphaClear);
    transfer.Align();
    TRANSFER(xboxOneResolution);
    TRANSFER(xboxOneMonoLoggingLevel);
    TRANSFER(xboxOneLoggingLevel);
    TRANSFER(xboxOneDisableEsram);
    transfer.Align();
    TRANSFER(xboxOnePresentImmediateThreshold);
    TRANSFER(videoMemoryForVertexBuffers);
    TRANSFER(psp2PowerMode);
    TRANSFER(psp2AcquireBGM);
    transfer.Align();
    TRANSFER(wiiUTVResolution);
    TRANSFER(wiiUGamePadMSAA);
    TRANSFER(wiiUSupportsNunchuk);
    TRANSFER(wiiUSupportsClassicController);
    TRANSFER(wiiUSupportsBalanceBoard);
    TRANSFER(wiiUSupportsMotionPlus);
    TRANSFER(wiiUSupportsProController);
    TRANSFER(wiiUAllowScreenCapture);
    transfer.Align();
    TRANSFER(wiiUControllerCount);
    // The ratios move as a nested record in its own order, 4:3 first and Others last, and that
    // record ends with its own alignment, so none is needed here.
    TRANSFER(m_SupportedAspectRatios);
    TRANSFER(bundleVersion);
    TRANSFER(preloadedAssets);
    TRANSFER(metroInputSource);
    TRANSFER(m_HolographicPauseOnTrackingLoss);
    TRANSFER(xboxOneDisableKinectGpuReservation);
    TRANSFER(xboxOneEnable7thCore);
    transfer.Align();
    TRANSFER(vrSettings);
    transfer.Align();
    TRANSFER(protectGraphicsMemory);
    transfer.Align();
    TRANSFER(useHDRDisplay);
    transfer.Align();
    TRANSFER(m_ColorGamuts);
    TRANSFER(targetPixelDensity);
    TRANSFER(resolutionScalingMode);
    TRANSFER(androidSupportedAspectRatio);
    TRANSFER(androidMaxAspectRatio);
    transfer.Align();
    TRANSFER(cloudProjectId);
    TRANSFER(projectName);
    TRANSFER(organizationId);
    TRANSFER(cloudEnabled);
    TRANSFER(enableNativePlatformBackendsForNewInputSystem);
    TRANSFER(disableOldInputManagerSupport);
}

// Has to come after the template's definition: the body exists only in this source file, so the
// versions for the transfer types must be instantiated here.
IMPLEMENT_TRANSFERS(PlayerSettings)
