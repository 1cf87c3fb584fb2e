#ifndef TOVAN_VR_DEVICE_RECORDS_H
#define TOVAN_VR_DEVICE_RECORDS_H
/* The boundary between the engine and a VR device provider (a built-in one or a native plug-in
 * compiled apart from the engine). Plain C: every offset, size and reserved area of the three
 * records below is part of the interface, checked by static assertions in the engine and by a C
 * test compiled with a C99 compiler. Records are zeroed before they are filled; a null function
 * means the operation is not offered. Names are zero-terminated inside their 64-byte field unless
 * they fill it.
 *
 * A provider fills a TovanVRDeviceDefinition on its stack, fetches the VR interface from the
 * plug-in interface registry by kTovanVRInterfaceGuid and calls its registerDevice with the
 * record by value. The engine keeps its own copy; the definition's initializeDevice later fills
 * the device's VRDeviceCallbacks. */
#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The two halves of the VR interface's 128-bit identifier, in the registry's order. */
#define TOVAN_VR_INTERFACE_GUID_HIGH 0x3C1FEEFF22F14E65ull
#define TOVAN_VR_INTERFACE_GUID_LOW 0x80CCBA4F19682DF3ull

/* A tracked node's pose as a provider reports it each frame (160 bytes). An array of them is a
 * prefix of valid records followed by records whose nodeType is kTovanVRNodeTypeNone. */
#define kTovanVRNodeTypeNone 9
typedef struct TovanVRTrackedObjectInfo
{
    char name[64];
    uint64_t uniqueID;
    int32_t nodeType;
    int32_t availableFields;  /* bit 0 position, 1 rotation, 2 velocity, ... in member order */
    float position[3];
    float rotation[4];        /* x, y, z, w */
    float velocity[3];
    float angularVelocity[3];
    float acceleration[3];
    float angularAcceleration[3];
    bool isTracked;
    uint8_t reserved[3];
} TovanVRTrackedObjectInfo;

/* The eye textures a provider wants: supportedLayouts is a mask of 1 separate, 2 double-wide and
 * 4 array; textureCount 0 asks for none (each eye renders into the window). */
typedef struct VREyeTextureDescription
{
    uint32_t supportedLayouts;
    uint32_t width;
    uint32_t height;
    uint32_t textureCount;
    uint32_t colorFormat;
    uint32_t depthFormat;
    uint32_t flags;
} VREyeTextureDescription;

/* One statistic the provider writes during its frame: valid's first byte, then 32 bits of value
 * (a float for the GPU time, an integer for the two counts). */
typedef struct VRDeviceStatistic
{
    uint8_t valid;
    uint8_t reserved[3];
    union
    {
        float floatValue;
        uint32_t intValue;
    } value;
} VRDeviceStatistic;

typedef struct VRDeviceStatistics
{
    VRDeviceStatistic gpuTimeLastFrame;
    VRDeviceStatistic droppedFrameCount;
    VRDeviceStatistic framePresentCount;
} VRDeviceStatistics;

/* What setEyeTexture learns of a texture's native surface: four 32-bit size and format words and
 * bit 2 of its flag word. */
typedef struct VREyeTextureSurfaceInfo
{
    uint32_t words[4];
    bool flagBit2;
} VREyeTextureSurfaceInfo;

struct VRDeviceCallbacks;

/* The run-time record of one device (520 bytes): properties and functions that the definition's
 * initializeDevice fills. Main-thread functions unless named for the render thread. */
typedef struct VRDeviceCallbacks
{
    char modelName[64];
    float fieldOfView;            /* vertical, degrees */
    float aspectRatio;
    float eyeViewport[4];         /* x, y, width, height */
    float deviceViewRect[4];
    float refreshRate;            /* Hz */
    uint32_t frameIndex;          /* written by the engine */
    VREyeTextureDescription eyeTextureDescription;
    uint8_t reserved140[4];
    uint32_t modelHash;
    uint8_t reserved148[4];
    uint32_t distortionGridColumns;
    uint32_t distortionGridRows;
    uint32_t deviceViewAvailable; /* 0 none, 1 left eye, 3 both eyes, 4 distortion-corrected, else right eye */
    uint32_t deviceViewLetterbox;
    uint8_t pacesFrames;
    uint8_t presentsFrames;
    uint8_t reserved170[2];
    uint32_t frameSyncMode;       /* 0 none, 1 wait at the end of rendering, 2 fence at end of frame */
    uint32_t vulkanSyncMode;
    uint8_t notHeadMounted;
    uint8_t swapEyeOffset;
    uint8_t hasTrackingNodes;
    uint8_t providesFieldOfView;
    uint8_t providesAspectRatio;
    uint8_t providesEyeSeparation;
    uint8_t providesEyeViewport;
    uint8_t providesDeviceViewRect;
    uint8_t runsWhilePaused;
    uint8_t deviceRunsInBackground;
    uint8_t cannotUnload;
    uint8_t reserved191;
    VRDeviceStatistics stats;
    float renderScaleBias;
    uint8_t reserved220[4];
    void* nativePointer;

    void (*onEvent)(int32_t code, intptr_t value);
    void (*onRenderThreadEvent)(int32_t code, intptr_t value);
    void (*getNodeStates)(TovanVRTrackedObjectInfo* nodes, uint32_t capacity);
    void (*refreshDeviceInfo)(struct VRDeviceCallbacks* callbacks);
    int32_t (*setEyeTexture)(int32_t textureIndex, int32_t eye, void* target, int32_t layout, const VREyeTextureSurfaceInfo* surface, intptr_t value);
    int32_t (*releaseEyeTexture)(int32_t textureIndex, int32_t eye);
    /* A column-major 4x4 matrix into out; false leaves it to the engine. */
    bool (*getProjection)(int32_t eye, float* outMatrix, float zNear, float zFar);
    bool (*getCullingMatrices)(float* inOutView, float* outProjection, float separation);
    bool (*shouldSleep)(void);
    bool (*update)(void);
    void (*sleep)(void);
    /* Vertices are (x, y) pairs in 0..1 eye-texture space; count is the number of indices. */
    void (*getOcclusionMesh)(int32_t eye, const float** vertices, const uint32_t** indices, uint32_t* count);
    bool (*getDistortionMesh)(int32_t eye, uint32_t columns, uint32_t rows, float* positions, float* texCoords, uint32_t* indices);
    bool (*distortionMeshChanged)(void);
    void (*onOcclusionMaskScale)(float scale);
    void (*prepareOcclusionMesh)(int32_t eye);
    void (*onTransformPoseSaved)(int32_t instanceID, const float* position, const float* rotation);
    void (*onNodesReset)(void);
    int32_t (*splashHook)(void* texture, const float* position, const float* size);
    void (*splashFinished)(void);
    void (*getControllerInput)(void* records, uint32_t count, void* trackingNodes);
    bool (*needsRestart)(void);
    int32_t (*getTrackingSpaceType)(void);
    bool (*setTrackingSpaceType)(int32_t type);
    int32_t (*getUserPresence)(void);
    bool (*tryGetBoundaryDimensions)(float* outDimensions, int32_t kind);
    bool (*getBoundaryVisible)(void);
    void (*setBoundaryVisible)(bool visible);
    /* Writes at most capacity points (x, y, z) and the full count; the engine asks again with a
     * larger array when the count exceeds its capacity. */
    bool (*tryGetBoundaryGeometry)(int32_t kind, float* points, uint32_t capacity, uint32_t* count);
    bool (*getBoundaryConfigured)(void);
    int32_t (*queryHook)(intptr_t value);
    bool (*sendHapticSamples)(uint64_t device, uint32_t channel, const float* samples, uint32_t count);
    uint32_t (*getHapticSampleRate)(uint64_t device);
    bool (*getHapticCapabilities)(uint64_t device, void* outCapabilities);
    bool (*getHapticState)(uint64_t device, uint32_t channel, void* outState);
    int32_t (*actionHook)(void);
} VRDeviceCallbacks;

/* How a provider describes a device it can drive (832 bytes, copied by value). */
typedef struct TovanVRDeviceDefinition
{
    char deviceName[64];
    char deviceModel[64];
    char libraryName[64];
    uint8_t reserved192[256];
    int32_t providerValue448;     /* set by some providers; the engine does not read it */
    uint8_t reserved452[328];
    bool isHeadMounted;
    bool providerFlag;
    bool rendersToGameWindow;
    bool extraDefinitionFlag;
    bool splashFollowsHeadOff;
    uint8_t reserved785[7];
    /* Fills the device's callbacks and starts it; false: the device cannot run. Null counts as
     * success. */
    bool (*initializeDevice)(VRDeviceCallbacks* callbacks, bool enable);
    bool (*isDevicePresent)(void);
    void* (*prepareGraphicsDevice)(int32_t renderer);
    /* 16-byte driver identifiers, or null. */
    const void* (*getAudioOutputDriver)(void);
    const void* (*getAudioInputDriver)(void);
} TovanVRDeviceDefinition;

/* The VR interface in the plug-in interface registry. */
typedef struct TovanVRInterface
{
    void (*registerDevice)(TovanVRDeviceDefinition definition);
    void (*requestEyeTextureRecreation)(void);
} TovanVRInterface;

#ifdef __cplusplus
}
#endif
#endif
