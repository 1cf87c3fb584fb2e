#pragma once
// What the running graphics device can do. One process-wide record, created with its defaults by
// the runtime initialisers before any device exists, filled by the device back end while the
// device is created, then finished (derived flags, listeners). Written only on the main thread
// during device creation; read everywhere without a lock.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Image/GfxFormat.h"

const int kTextureFormatCount = 64;
const int kRenderTextureFormatCount = 28;

// Format support bits of GraphicsCaps::formatCaps.
enum FormatCapsBits : uint32_t
{
    kFormatCapsSample = 1u << 1,
    kFormatCapsRandomWrite = 1u << 2,
    kFormatCapsUsageFirst = 1u << 3,  // usage u is kFormatCapsUsageFirst << u; usage 0 renders into the format
};

enum FormatFallbackMode : int32_t
{
    kFormatNoFallback = 0,
    kFormatAllowFallback = 1,
};

// The part only the OpenGL device fills: what its capability detection found. Cleared whenever
// the record is initialised, so a device never sees values of an earlier one.
struct GraphicsCapsGL
{
    // 1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 AEP, 5..12 desktop 3.2, 3.3, 4.0, 4.1, 4.2, 4.3, 4.4, 4.5.
    union { int32_t level = 0; int32_t glLevel; };
    bool forceClamped = false;
    int32_t maxVertexAttributes = 0;            // at most 15
    int32_t maxSamples = 0;                     // at least 1 once detected
    int32_t hasVertexTextureUnits = 0;
    int32_t maxUniformBufferBindings = 0;       // at most 64
    int32_t maxTransformFeedbackBuffers = 0;    // at most 4
    int32_t maxShaderStorageBufferBindings = 0; // at most 24
    int32_t maxAtomicCounterBufferBindings = 0; // at most 8
    int32_t maxUniformBlockSize = 0;
    int32_t maxVertexUniformComponents = 0;
    int32_t minBufferSize = 0;
    int32_t esVersion = 0;                      // major number of an "OpenGL ES" version string
    int32_t programTypes[10] = {};              // GPU program types the device accepts, preferred first
    int32_t programTypeCount = 0;
    int32_t backBufferFormat = 0;               // render-texture format of the back buffer
    int32_t defaultBufferTargetKind = 0;
    bool isVideoCore = false, isPowerVR = false, isMali = false, isAdreno = false, isTegra = false;
    bool isIntel = false, isNvidia = false, isAmd = false, isVivante = false;
    bool isOldMobileGpu = false;
    bool adrenoRules = false;
    bool powerVROrMaliRules = false;
    bool sRGBDecode = false, sRGBWriteControl = false, textureViews = false;
    bool es3Compatibility = false, es31Compatibility = false;
    bool programBinaryCache = false, programBinaryRetrievable = false;
    bool uniformBuffers = false;
    bool debugOutput = false, debugMarkers = false;
    bool debugLabels = false;
    bool framebufferBlit = false, separateReadDrawFramebuffers = false;
    uint32_t defaultFramebufferTarget = 0;
    bool blitScaledMultisample = false, invalidateFramebuffer = false, multipleRenderTargets = false;
    bool es2CompatibilityUnreliable = false;
    bool depth24 = false, textureSwizzle = false, textureStorage = false, textureBuffers = false, isES = false;
    bool textureBaseLevel = false, directStateAccess = false, seamlessCubeMaps = false, textureStorageES2 = false;
    bool samplerObjects = false, mapBuffer = false, mapBufferRange = false, copyBuffer = false;
    bool bufferRangeMapping = false, vertexArrayObjects = false, drawIndirect = false, baseVertex = false;
    bool packedDepthStencil = false, syncObjects = false, gles3OrCore = false, ovrMultiview = false;
    bool clipDistances = false, depthClamp = false;
    bool fragmentHighPrecision = false, shaderTextureLod = false;
    bool uniformBuffersBroken = false, geometryCacheBroken = false, etc2NoTextureStorage = false;
    bool s3tcNoTextureStorage = false;
    bool depthCubeMapsUnsupported = false;
    bool naturalBufferTargets = false;
    bool polygonMode = false, clearDepthf = false, disjointTimerQuery = false, es2ShaderCompatibility = false;
    bool internalformatQuery2 = false, nvDepthNonlinear = false, nvCoverageSample = false;
    bool isGLDevice = false;
    // Set where a driver loses the array-buffer binding on element-array binds; no detection sets it.
    bool arrayBufferRebind = false;
    uint32_t majorVersion = 0;  // context version
    uint32_t minorVersion = 0;
};

void ClearGraphicsCapsGL(GraphicsCapsGL& block);

// The part only the Vulkan device fills from its adapter. Value-initialised with the record, so a
// device never sees values of an earlier one. The property and limit copies are the adapter's
// VkPhysicalDeviceProperties and VkPhysicalDeviceLimits, kept by the device for the process.
struct GraphicsCapsVK
{
    const void* vkProperties = nullptr;
    const void* vkLimits = nullptr;
    bool hasNonDeviceLocalHeap = false;
    bool hasLazilyAllocatedMemory = false;
    bool hasHostCachedMemory = false;
    bool hasLazilyAllocatedMemoryCopy = false;
    core::string driverLibraryString{kMemString};
    int32_t deviceCapsCode = 0;
    int32_t maxComputeBufferInputs = 0;
    int32_t uvOriginValue = 0;   // the integer after the texture-origin flag; 1 on Vulkan
    uint64_t colorSampleMask = 0;
    uint64_t depth16SampleMask = 0;
    uint64_t depthStencilSampleMask = 0;
    int32_t defaultDepthFormat = 0;   // a VkFormat: D24_UNORM_S8_UINT or D32_SFLOAT_S8_UINT, 0 when neither
    bool depthStencilFormatSampleable = false;
    int32_t defaultHDRRenderTextureFormat = 0;
    bool hasShadowMapTextures = false;
    bool hasDebugNames = false;
    float gpuTimestampPeriod = 0.0f;
    bool hasClipDistance = false;
    bool hasWireframe = false;
    bool isImaginationGPU = false;
    bool isARMGPU = false;
    bool isQualcommGPU = false;
    bool recreateCommandPoolsOnReset = false;
    bool qualcommReadbackQuirk = false;
    bool qualcommSwapChainQuirk = false;
    bool qualcommRenderPassQuirk = false;
    int32_t pushConstantMode = 0;
    bool usesDeferredSubmission = false;
    float armFloatCapability = 0.0f;   // 100 on ARM adapters
    // The fixed flags the adapter report sets without naming them, in their order.
    bool fixedFlags[16] = {};
};

const int kVertexFormatCount = 13;

struct GraphicsCaps
{
    // Identity texts (the device name is the %s of every start-up check message).
    core::string rendererString{kMemString};       // device name
    core::string vendorString{kMemString};
    core::string driverVersionString{kMemString};
    core::string versionString{kMemString};        // device version
    core::string fullVersionString{kMemString};    // further description
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;

    // Shader feature bits: 0x80 needed by the deferred paths, 0x400 2D arrays, 0x800 instancing,
    // 0x2000 cubemap arrays, 0x4000 compute.
    union { uint32_t shaderCaps = 1; uint32_t shaderFeatureMask; };
    static constexpr uint32_t kShaderFeatureCompute = 0x4000;
    union { int32_t activeTier = 2; int32_t deviceTier; };
    uint32_t vertexChannelMask = 4;
    union { float videoMemoryMB = 16.0f; float graphicsMemoryMB; };
    bool usesBottomUpTextureOrigin = false;
    bool usesReversedZBuffer = false;
    // Vertex colours written by the CPU are taken in B, G, R, A byte order (no device here wants
    // that: false on the GL, Vulkan and null devices).
    bool usesBGRAVertexColors = false;
    int32_t maxAnisotropy = 1;
    union { int32_t maxTexturesPerStage = 8; int32_t textureUnitCount; };
    int32_t maxTextureSize = 256;
    // Textures change only through whole uploads of their CPU image, never by sub-rectangle
    // (no device here has that limit: false on the GL, Vulkan and null devices).
    bool wholeTextureUploadsOnly = false;
    union { int32_t maxCubeMapSize = 64; int32_t maxCubemapSize; };
    // The GL detection fills it from GL_MAX_RENDERBUFFER_SIZE.
    union { int32_t maxRenderTextureSize = 128; int32_t maxRenderbufferSize; };
    union { int32_t maxTextureArraySlices = 1; int32_t maxArrayLayers; };
    union { int32_t maxRenderTargets = 1; int32_t renderTargetCount; };
    int32_t randomWriteTargetCount = 0;
    bool deviceFeatures[3] = {true, true, true};
    bool hasMipMappedRenderTextures = true;

    union { uint32_t formatCaps[kGfxFormatCount] = {}; uint32_t formatSupport[kGfxFormatCount]; };
    bool textureFormatSupport[kTextureFormatCount] = {};
    bool renderTextureFormatSupport[kRenderTextureFormatCount] = {};
    bool randomWriteFormatSupport[kRenderTextureFormatCount];
    uint64_t renderTextureFormatMasks[2][kRenderTextureFormatCount];
    uint64_t backEndMasks[3];

    bool hasFloatFiltering = true;
    bool hasHalfFloatFiltering = true;
    bool hasRenderTextureFormat1Filtering = true;
    bool hasMirrorOnceWrap = true;
    bool has3DTextures = false;
    int32_t npotSupport = 0;
    // Limited non-power-of-two support does not cover block-compressed textures.
    bool npotExcludesCompressed = false;
    // Software decoding of BC6H may produce half floats instead of clamped bytes.
    bool decodeBC6HToHalf = false;
    int32_t imageEffectsLevel = 0;
    bool hasUnnamedFeature0 = false;
    bool supportsLinearRendering = false;
    bool hasUnnamedFeature1 = true;
    bool hasRenderToCubemap = true;
    bool has3DRenderTextures = false;
    bool hasUnnamedFeature2 = true;
    bool hasRawShadowDepthSampling = true;
    bool hasUnnamedFeature3 = true;
    bool hasUnnamedFeature4 = true;
    bool supportsLegacyDeferredPath = false;
    bool supportsDeferredShadingPath = false;
    uint32_t sparseTextureSupport = 0;
    union { uint32_t copyTextureSupport = 0; uint32_t copyImageMask; };
    float backEndScale = 1.0f;
    // The device renders into a reduced back buffer that the present scales onto the window
    // through the lower-resolution blit texture.
    bool blitsLowerResBackBufferAtPresent = false;
    // The most refreshes a present can be made to wait: what the window's context accepted as a
    // swap interval (0 when it takes none, as under a virtual X server). It caps the vsync count
    // the window sets, and frame pacing limits in software only the counts above it.
    int32_t maxSwapInterval = 0;

    // What the device layer reads and the back ends fill.
    bool hasMipLevelBias = true;
    bool hasStencilInDepthTexture = true;
    bool hasMemorylessRenderTextures = false;
    // Default vertex colours are stored with red and blue exchanged.
    bool hasSwappedColorByteOrder = false;
    // The device runs render passes itself; without it they are emulated with target changes and clears.
    bool hasNativeRenderPass = false;
    // Clip-space depth runs from -1 to 1 (OpenGL conventions).
    bool usesOpenGLClipDepth = false;
    // ReadbackImage of a render texture answers its top row first: upside down against the
    // engine's row order (bottom row first). Both devices here read back in the engine's order,
    // the Vulkan one whatever its clip space.
    bool readbacksUpsideDown = false;
    // The device's clear reaches outside a viewport smaller than the target.
    bool clearIgnoresViewport = false;
    // Every clear is drawn as a quad.
    bool forceClearWithQuad = false;
    // Filled by the OpenGL device's detection.
    int32_t backEndValues[3] = {};
    bool hasStereo = false;
    bool isTiledGpu = false;
    bool isPowerVRGpu = false;
    bool hasMultisampledRenderToTexture = false;
    bool hasMultisampledRenderTargets = false;
    bool hasSRGBTextures = false;
    bool usesDesktopGL = false;
    bool hasTextureMaxLevel = false;
    bool hasSparseTextures = false;
    bool isNotGLES = false;
    bool hasAnisotropy = false;
    bool hasArrayTextures = false;
    bool hasDepthTextures = false;
    bool hasDepthStencilTextures = false;
    bool isGLES2 = false;
    bool isGLCore = false;
    bool isGLES = false;
    bool hasMultiviewMultisampledRenderToTexture = false;
    bool hasLayeredRendering = false;
    bool hasTransformFeedback = false;
    // The device skins meshes on the GPU (its skinning object, pose and source-data operations);
    // off until a device back end supports it, so every skinned renderer takes the CPU path.
    bool hasGpuSkinning = false;
    // The GPU skinning runs through the device's compute skinning (needs compute shaders too).
    bool hasComputeSkinning = false;
    bool hasPerTargetBlending = false;
    bool hasBlendMinMax = false;
    bool hasBlendLogicOperations = false;
    // Above 0 when render textures can be drawn into (grab passes need them).
    int32_t renderTextureSupport = 1;
    bool hasAdvancedBlending = false;
    bool hasCoherentAdvancedBlending = false;
    bool hasTimerQueries = false;
    int32_t renderTextureNpotSupport = 0;
    uint32_t vertexFormatSupport[kVertexFormatCount] = {};  // usable component counts (bits 0..3 for 1..4) per vertex format

    GraphicsCapsGL gl;
    GraphicsCapsVK vk;

    GraphicsCaps();

    // Derives the deferred-path flags from the filled record and the machine's memory, then tells
    // the listeners (global callback array 16).
    void FinishInitialization();

    // Format support over formatCaps. A number outside 0..145 (they come from texture assets) is
    // unsupported; a fallback walk ends at format 0 or after as many steps as there are formats.
    GfxFormat FindSampleSupportedFormat(int32_t format) const;
    bool IsFormatSampleSupported(int32_t format, int32_t fallbackMode) const;
    bool IsFormatUsageSupported(int32_t format, int32_t usage, int32_t fallbackMode) const;
    bool IsFormatRandomWriteSupported(int32_t format, int32_t fallbackMode) const;

private:
    bool HasFormatBits(int32_t format, uint32_t bits, int32_t fallbackMode) const;
};

GraphicsCaps& GetGraphicsCaps();
// Null before the instance is created (programs without graphics).
GraphicsCaps* GetGraphicsCapsPtr();
// The capabilities, or null before they are created (objects may load before that).
const GraphicsCaps* GetGraphicsCapsIfCreated();
void CreateGraphicsCapsInstance();
void DestroyGraphicsCapsInstance();
// Empties the five description texts; the device's destruction calls it.
void ResetGraphicsCapsStrings();

// Empty when the device is good enough for the renderer and the project's colour space, else the
// text that start-up logs before it exits.
core::string CheckGPUSupport(const GraphicsCaps& caps);

// The same queries on the global record.
GfxFormat FindSampleSupportedFormat(int32_t format);
bool IsFormatSampleSupported(int32_t format, int32_t fallbackMode);
bool IsFormatUsageSupported(int32_t format, int32_t usage, int32_t fallbackMode);
bool IsFormatRandomWriteSupported(int32_t format, int32_t fallbackMode);
