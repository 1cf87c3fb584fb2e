/* A stand-in for the OpenVR client library: the six entry points with scripted answers, interface
 * tables whose used slots answer as a test configures them, and a record of every submission and
 * shutdown. An OpenGL submission made while a GL context is current also records the texels at the
 * centre of the submitted bounds and near their left and right edges (at mid height), read back
 * from the texture itself. Built twice: as is, and
 * without VR_GetVRInitErrorAsSymbol. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdbool.h>
#include <string.h>

/* Keeps the entry points visible to dlsym even when the library is built with hidden symbols by
   default. */
#define EXPORT __attribute__((visibility("default")))
#define SLOTS 48

typedef struct Texture { void* handle; int32_t type; int32_t colorSpace; } Texture;
typedef struct Bounds { float uMin, vMin, uMax, vMax; } Bounds;
typedef struct Submission { int32_t eye; void* handle; int32_t type; Bounds bounds; } Submission;
/* Laid out like a C++ object with virtual methods: its first word points to the table, and a
   caller passes the object itself as self. */
typedef struct Interface { void** table; } Interface;
/* Callers hand in arrays of this type, so its size must agree with theirs: 48 bytes of matrix, 24
   of velocities, 4 of result, two bools and 2 bytes of padding make 80. */
typedef struct Pose
{
    float matrix[3][4];
    float velocity[3];
    float angularVelocity[3];
    int32_t trackingResult;
    bool poseValid;
    bool deviceConnected;
    uint8_t padding[2];
} Pose;
typedef struct Matrix34 { float m[3][4]; } Matrix34;
typedef struct Device
{
    int32_t deviceClass;
    int32_t role;
    Pose pose;
    char model[64];
    char serial[64];
} Device;
typedef struct Pulse { uint32_t index; uint32_t axis; uint16_t microseconds; } Pulse;

/* What the tests configure and read back. It lives as long as the library stays loaded, and
   neither init nor shutdown clears it, so the counts go on growing. The initialiser is positional:
   a field added in the middle needs its value in the same place. */
static struct
{
    int32_t initError;
    bool noChaperone;
    int32_t compositorError;
    uint32_t width, height;
    float refreshRate;
    char model[256];
    int shutdowns;
    int inits;
    /* The latest 16 submissions, by their number modulo 16. */
    Submission submissions[16];
    /* Per submission: the centre texel, then those a fiftieth of the way in from the left and
     * right edges of the bounds. */
    uint8_t submittedTexels[16][3][4];
    bool texelRead[16];
    /* Per eye, the texel a tenth of the way into the bounds (near the left edge, at mid height)
     * of the first submission that could be read back. */
    uint8_t firstEdgeTexels[2][4];
    bool firstEdgeRead[2];
    int submissionCount;
    Device devices[16];
    Pulse pulses[8];
    int pulseCount;
} s_Fake = {0, false, 0, 1080, 1200, 0.0f, "FakeHMD-1", 0, 0, {{0}}, {{{0}}}, {0}, {{0}}, {0}, 0, {{0}}, {{0}}, 0};

static void* s_SystemTable[SLOTS];
static void* s_CompositorTable[SLOTS];
static void* s_ChaperoneTable[SLOTS];
static Interface s_System = {s_SystemTable};
static Interface s_Compositor = {s_CompositorTable};
static Interface s_Chaperone = {s_ChaperoneTable};
static void* s_SetupTable[SLOTS];
static Interface s_ChaperoneSetup = {s_SetupTable};

/* Stands in the slots that no function below claims, so a table filled by FillTables holds no null
   pointer. */
static void Unused(void* self) { (void)self; }

static void RecommendedSize(void* self, uint32_t* w, uint32_t* h) { (void)self; *w = s_Fake.width; *h = s_Fake.height; }
static void ProjectionRaw(void* self, int32_t eye, float* l, float* r, float* t, float* b)
{
    (void)self;
    *l = eye == 0 ? -1.4f : -1.2f;
    *r = eye == 0 ? 1.2f : 1.4f;
    *t = -1.5f;
    *b = 1.5f;
}
/* Index 0, the headset, is connected without being configured; the others need a device class
   other than 0. */
static bool Connected(void* self, uint32_t index) { (void)self; return index == 0 || (index < 16 && s_Fake.devices[index].deviceClass != 0); }
static int32_t DeviceClass(void* self, uint32_t index) { (void)self; return index < 16 ? s_Fake.devices[index].deviceClass : 0; }
static int32_t ControllerRole(void* self, uint32_t index) { (void)self; return index < 16 ? s_Fake.devices[index].role : 0; }
static Matrix34 EyeToHead(void* self, int32_t eye)
{
    Matrix34 m;
    (void)self;
    memset(&m, 0, sizeof(m));
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0f;
    /* Each eye sits 0.032 to its side of the head's centre, which makes 0.064 between them. */
    m.m[0][3] = eye == 0 ? -0.032f : 0.032f;
    return m;
}
static void HapticPulse(void* self, uint32_t index, uint32_t axis, uint16_t microseconds)
{
    (void)self;
    if (s_Fake.pulseCount < 8)
    {
        Pulse* p = &s_Fake.pulses[s_Fake.pulseCount++];
        p->index = index;
        p->axis = axis;
        p->microseconds = microseconds;
    }
}
/* Both arrays receive the same configured poses, so there is no prediction to tell them apart.
   Entries past the sixteenth are left as they were, and an array with a count of 0 is not touched. */
static int32_t WaitGetPoses(void* self, Pose* render, uint32_t renderCount, Pose* game, uint32_t gameCount)
{
    uint32_t i;
    (void)self;
    for (i = 0; i < 16 && i < renderCount; ++i)
        render[i] = s_Fake.devices[i].pose;
    for (i = 0; i < 16 && i < gameCount; ++i)
        game[i] = s_Fake.devices[i].pose;
    return 0;
}
static bool FrameTiming(void* self, void* timing, uint32_t framesAgo) { (void)self; (void)timing; (void)framesAgo; return false; }
/* Packing puts pressed at offset 4, straight after packet, and gives 60 bytes; natural 8-byte
   alignment would give 64. GetControllerState refuses a caller whose size differs. */
typedef struct ControllerState
{
    uint32_t packet;
    uint64_t pressed;
    uint64_t touched;
    float axes[5][2];
} __attribute__((packed, aligned(4))) ControllerState;
static ControllerState s_Controller;
static int32_t s_AxisTypes[5] = {1, 3, 3, 0, 0};
static int32_t Int32Property(void* self, uint32_t index, int32_t property, int32_t* error)
{
    (void)self; (void)index; (void)error;
    /* Properties 3002 to 3006 are the types of axes 0 to 4: 3003 answers the entry at 1, which is
       3. Any other property answers 0. */
    return property >= 3002 && property <= 3006 ? s_AxisTypes[property - 3002] : 0;
}
static bool GetControllerState(void* self, uint32_t index, ControllerState* out, uint32_t size)
{
    (void)self; (void)index;
    if (size != sizeof(ControllerState))
        return false;
    *out = s_Controller;
    return true;
}
typedef struct HiddenArea { const float* vertices; uint32_t triangleCount; } HiddenArea;
static const float s_HiddenTriangle[6] = {0.0f, 0.0f, 0.2f, 0.0f, 0.0f, 0.2f};
static HiddenArea HiddenAreaMesh(void* self, int32_t eye, int32_t type)
{
    /* The left eye gets one triangle and the right eye none, so both cases can be tested. The
       vertices are static because the caller reads them after the return. */
    HiddenArea area = {s_HiddenTriangle, eye == 0 ? 1u : 0u};
    (void)self; (void)type;
    return area;
}
static float s_Quads[3][4][3] = {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{1, 0, 0}}, {{2, 0, 0}}};
/* Can be asked twice: first with a null buffer to learn the count, then with room for it. The
   count is in quads of twelve floats; with a smaller count nothing is copied, yet the call still
   reports 3 and true. */
static bool LiveCollisionBounds(void* self, float* quads, uint32_t* count)
{
    (void)self;
    if (quads != NULL && *count >= 3)
        memcpy(quads, s_Quads, sizeof(s_Quads));
    *count = 3;
    return true;
}
static bool PlayAreaSize(void* self, float* x, float* z) { (void)self; *x = 2.0f; *z = 1.5f; return true; }
static float FloatProperty(void* self, uint32_t index, int32_t property, int32_t* error)
{
    (void)self; (void)index; (void)property;
    if (error) *error = 0;
    return s_Fake.refreshRate;
}
static uint32_t StringProperty(void* self, uint32_t index, int32_t property, char* buffer, uint32_t size, int32_t* error)
{
    const char* text = property == 1001 ? (index == 0 ? s_Fake.model : s_Fake.devices[index].model)
                     : property == 1002 ? (index == 0 ? "S2" : s_Fake.devices[index].serial)
                     : property == 1000 ? "fake" : "Fake Inc";
    (void)self; (void)error;
    if (index >= 16)
        return 0;
    /* Fills the buffer without a terminator when the text is as long as the buffer. */
    strncpy(buffer, text, size);
    /* The length needed with its terminator, whatever the buffer's size: "fake" gives 5. */
    return (uint32_t)strlen(text) + 1;
}
/* The GL entry points the read-back needs, from the GL library the process has already loaded
 * (none without one: then nothing is read back). */
typedef void* (*CurrentContextFunction)(void);
/* Declared by hand with plain integer types, so that the file builds without GL headers and links
   to no GL library. */
typedef void (*GetTextureLevelParameterFunction)(uint32_t, int32_t, uint32_t, int32_t*);
typedef void (*GetTextureSubImageFunction)(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t, void*);
static struct
{
    bool looked;
    CurrentContextFunction currentContext;
    GetTextureLevelParameterFunction levelParameter;
    GetTextureSubImageFunction subImage;
} s_GL;

static void LookUpGL(void)
{
    void* library;
    if (s_GL.looked)
        return;
    /* Marked before the search, so a failed look-up is not tried again. */
    s_GL.looked = true;
    /* RTLD_NOLOAD answers a handle only if the library is already in the process. The handle is
       not closed, so the functions found stay valid. */
    library = dlopen("libGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (library == NULL)
        return;
    s_GL.currentContext = (CurrentContextFunction)dlsym(library, "glXGetCurrentContext");
    s_GL.levelParameter = (GetTextureLevelParameterFunction)dlsym(library, "glGetTextureLevelParameteriv");
    s_GL.subImage = (GetTextureSubImageFunction)dlsym(library, "glGetTextureSubImage");
}

/* The texel at (u, v) of the bounds' own coordinates (0 to 1 across them) of a GL texture. */
static bool ReadTexel(uint32_t name, const Bounds* bounds, float u, float v, uint8_t* rgba)
{
    int32_t width = 0, height = 0, x, y;
    LookUpGL();
    if (s_GL.currentContext == NULL || s_GL.levelParameter == NULL || s_GL.subImage == NULL || s_GL.currentContext() == NULL || name == 0)
        return false;
    s_GL.levelParameter(name, 0, 0x1000 /* GL_TEXTURE_WIDTH */, &width);
    s_GL.levelParameter(name, 0, 0x1001 /* GL_TEXTURE_HEIGHT */, &height);
    if (width <= 0 || height <= 0)
        return false;
    /* The left half of a texture 2160 wide, u from 0 to 0.5, has its centre at 0.25, so x is 540.
       Bounds with vMin above vMax work too, as the difference is then negative. */
    x = (int32_t)((bounds->uMin + u * (bounds->uMax - bounds->uMin)) * (float)width);
    y = (int32_t)((bounds->vMin + v * (bounds->vMax - bounds->vMin)) * (float)height);
    /* A position on the far edge, such as 1.0 times the width, is one texel too far and is refused
       here. */
    if (x < 0 || x >= width || y < 0 || y >= height)
        return false;
    s_GL.subImage(name, 0, x, y, 0, 1, 1, 1, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, 4, rgba);
    return true;
}

/* Copies the handle, type and bounds out of the caller's structures, so those need to live only as
   long as the call. */
static int32_t Submit(void* self, int32_t eye, const Texture* texture, const Bounds* bounds, int32_t flags)
{
    /* Submission number 18 goes to slot 2 and replaces number 2. */
    const int slot = s_Fake.submissionCount % 16;
    Submission* s = &s_Fake.submissions[slot];
    (void)self; (void)flags;
    s->eye = eye;
    s->handle = texture->handle;
    s->type = texture->type;
    s->bounds = *bounds;
    /* Wipes the texels of the slot's former submission, which would otherwise remain when nothing
       can be read. */
    memset(s_Fake.submittedTexels[slot], 0, sizeof(s_Fake.submittedTexels[slot]));
    /* Type 1 is OpenGL, whose handle is a texture name; other types are not read. The chain stops
       at the first read that fails. */
    s_Fake.texelRead[slot] = texture->type == 1 && ReadTexel((uint32_t)(uintptr_t)texture->handle, bounds, 0.5f, 0.5f, s_Fake.submittedTexels[slot][0]) &&
                             ReadTexel((uint32_t)(uintptr_t)texture->handle, bounds, 0.02f, 0.5f, s_Fake.submittedTexels[slot][1]) &&
                             ReadTexel((uint32_t)(uintptr_t)texture->handle, bounds, 0.98f, 0.5f, s_Fake.submittedTexels[slot][2]);
    /* Only the first readable submission of each eye is kept here. The eye is checked first
       because it indexes arrays of two. */
    if (s_Fake.texelRead[slot] && (eye == 0 || eye == 1) && !s_Fake.firstEdgeRead[eye])
        s_Fake.firstEdgeRead[eye] = ReadTexel((uint32_t)(uintptr_t)texture->handle, bounds, 0.1f, 0.5f, s_Fake.firstEdgeTexels[eye]);
    ++s_Fake.submissionCount;
    return 0;
}
static bool LowResources(void* self) { (void)self; return false; }
static int32_t TrackingSpace(void* self) { (void)self; return 1; }

static void FillTables(void)
{
    int i;
    /* Fills every slot before the used ones are set; the other order would wipe them. The slot
       numbers belong to the interface versions named in VR_GetGenericInterface and must change
       with them. */
    for (i = 0; i < SLOTS; ++i)
        s_SystemTable[i] = s_CompositorTable[i] = s_ChaperoneTable[i] = s_SetupTable[i] = (void*)&Unused;
    s_SystemTable[0] = (void*)&RecommendedSize;
    s_SystemTable[2] = (void*)&ProjectionRaw;
    s_SystemTable[20] = (void*)&Connected;
    s_SystemTable[22] = (void*)&FloatProperty;
    s_SystemTable[26] = (void*)&StringProperty;
    s_SystemTable[19] = (void*)&DeviceClass;
    s_SystemTable[18] = (void*)&ControllerRole;
    s_SystemTable[4] = (void*)&EyeToHead;
    s_SystemTable[34] = (void*)&HapticPulse;
    s_SystemTable[23] = (void*)&Int32Property;
    s_SystemTable[32] = (void*)&GetControllerState;
    s_CompositorTable[2] = (void*)&WaitGetPoses;
    s_CompositorTable[8] = (void*)&FrameTiming;
    s_ChaperoneTable[1] = (void*)&PlayAreaSize;
    s_SystemTable[31] = (void*)&HiddenAreaMesh;
    s_SetupTable[5] = (void*)&LiveCollisionBounds;
    s_CompositorTable[1] = (void*)&TrackingSpace;
    s_CompositorTable[5] = (void*)&Submit;
    s_CompositorTable[29] = (void*)&LowResources;
}

EXPORT void* VR_InitInternal(int32_t* error, int32_t type)
{
    (void)type;
    /* The tables are empty until this runs, so init must come before any call through an
       interface. Success shows in the error value alone; the returned pointer is null either way. */
    FillTables();
    ++s_Fake.inits;
    *error = s_Fake.initError;
    return NULL;
}
EXPORT void VR_ShutdownInternal(void) { ++s_Fake.shutdowns; }
EXPORT bool VR_IsHmdPresent(void) { return true; }
EXPORT void* VR_GetGenericInterface(const char* version, int32_t* error)
{
    *error = 0;
    if (strcmp(version, "IVRSystem_015") == 0)
        return &s_System;
    if (strcmp(version, "IVRCompositor_020") == 0)
    {
        *error = s_Fake.compositorError;
        return s_Fake.compositorError == 0 ? &s_Compositor : NULL;
    }
    /* Tested before the shorter prefix below, which this name matches as well. When the chaperone
       is switched off, the name falls through to that test and gets error 105 and null. */
    if (strcmp(version, "IVRChaperoneSetup_005") == 0 && !s_Fake.noChaperone)
        return &s_ChaperoneSetup;
    if (strncmp(version, "IVRChaperone", 12) == 0)
    {
        *error = s_Fake.noChaperone ? 105 : 0;
        return s_Fake.noChaperone ? NULL : &s_Chaperone;
    }
    *error = 105;
    return NULL;
}
#ifndef FAKE_OPENVR_WITHOUT_ERROR_SYMBOL
EXPORT const char* VR_GetVRInitErrorAsSymbol(int32_t error)
{
    switch (error)
    {
        case 0: return "VRInitError_None";
        case 105: return "VRInitError_Init_InterfaceNotFound";
        case 108: return "VRInitError_Init_HmdNotFound";
        default: return "VRInitError_Unknown";
    }
}
#endif
EXPORT const char* VR_GetVRInitErrorAsEnglishDescription(int32_t error)
{
    return error == 108 ? "Hmd Not Found (108)" : "Fake error";
}

EXPORT void FakeOpenVRConfigure(int32_t initError, int noChaperone, int32_t compositorError, const char* model)
{
    s_Fake.initError = initError;
    s_Fake.noChaperone = noChaperone != 0;
    s_Fake.compositorError = compositorError;
    /* At most 255 characters are copied; the last byte of the array is not written and stays zero,
       so the text remains terminated. */
    strncpy(s_Fake.model, model, sizeof(s_Fake.model) - 1);
}
EXPORT int FakeOpenVRShutdowns(void) { return s_Fake.shutdowns; }
EXPORT int FakeOpenVRSubmissionCount(void) { return s_Fake.submissionCount; }
/* After 20 submissions, indices 4 to 19 are still held; older ones have been overwritten. */
static bool Kept(int index) { return index >= 0 && index < s_Fake.submissionCount && index >= s_Fake.submissionCount - 16; }
EXPORT const void* FakeOpenVRSubmission(int index) { return Kept(index) ? &s_Fake.submissions[index % 16] : NULL; }
EXPORT int FakeOpenVRSubmissionEye(int index) { return Kept(index) ? s_Fake.submissions[index % 16].eye : -1; }
EXPORT float FakeOpenVRSubmissionBound(int index, int which)
{
    const Bounds* b;
    if (!Kept(index) || which < 0 || which > 3)
        return -1.0f;
    b = &s_Fake.submissions[index % 16].bounds;
    return which == 0 ? b->uMin : which == 1 ? b->vMin : which == 2 ? b->uMax : b->vMax;
}
/* The channel (0 red to 3 alpha) of a submission's read-back texel at `place` (0 the centre, 1 near
 * the left edge, 2 near the right edge of its bounds), -1 when none was read. */
EXPORT int FakeOpenVRSubmittedTexelAt(int index, int place, int channel)
{
    /* Kept must come first: it rules out negative indices, whose remainder would point outside the
       arrays. */
    if (!Kept(index) || place < 0 || place > 2 || channel < 0 || channel > 3 || !s_Fake.texelRead[index % 16])
        return -1;
    return s_Fake.submittedTexels[index % 16][place][channel];
}
EXPORT int FakeOpenVRSubmittedTexel(int index, int channel) { return FakeOpenVRSubmittedTexelAt(index, 0, channel); }

/* The channel of eye's first edge texel (see above), -1 when none was read. */
EXPORT int FakeOpenVRFirstEdgeTexel(int eye, int channel)
{
    if (eye < 0 || eye > 1 || channel < 0 || channel > 3 || !s_Fake.firstEdgeRead[eye])
        return -1;
    return s_Fake.firstEdgeTexels[eye][channel];
}

/* Device `index` of the runtime: its class, controller role, pose (row-major 3 x 4) and names. */
EXPORT void FakeOpenVRSetDevice(int index, int32_t deviceClass, int32_t role, int valid, const float* matrix, const char* model, const char* serial)
{
    Device* d;
    if (index < 0 || index >= 16)
        return;
    d = &s_Fake.devices[index];
    /* Clears the old entry, so a shorter name leaves no tail, and copying one byte less than the
       array keeps its end zero. */
    memset(d, 0, sizeof(*d));
    d->deviceClass = deviceClass;
    d->role = role;
    d->pose.poseValid = valid != 0;
    d->pose.deviceConnected = true;
    memcpy(d->pose.matrix, matrix, sizeof(d->pose.matrix));
    strncpy(d->model, model, sizeof(d->model) - 1);
    strncpy(d->serial, serial, sizeof(d->serial) - 1);
}
EXPORT int FakeOpenVRPulseCount(void) { return s_Fake.pulseCount; }
EXPORT int FakeOpenVRPulseMicroseconds(int index) { return index >= 0 && index < s_Fake.pulseCount ? s_Fake.pulses[index].microseconds : -1; }

/* What every controller reports: pad (x, y), trigger, grip, and the pressed and touched bits. */
EXPORT void FakeOpenVRSetControllerState(float padX, float padY, float trigger, float grip, uint64_t pressed, uint64_t touched)
{
    /* Starts from zero, so the second value of the trigger and grip axes, the whole of axes 3 and
       4, and the packet number stay 0. */
    memset(&s_Controller, 0, sizeof(s_Controller));
    s_Controller.axes[0][0] = padX;
    s_Controller.axes[0][1] = padY;
    s_Controller.axes[1][0] = trigger;
    s_Controller.axes[2][0] = grip;
    s_Controller.pressed = pressed;
    s_Controller.touched = touched;
}
