/* A stand-in for the "VuforiaWrapper" plug-in: its thirteen functions with fixed optics, eye
 * offsets 3.2 cm either side, and a distortion grid whose vertices and indices a test can spoil. */
#include <stdbool.h>
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))
#define SIDE 20

/* The static arrays stay owned by this plug-in: a filled Mesh only points into them, so the caller
   must not free them, and a later FakeVuforiaReset changes what it sees. */
typedef struct Mesh
{
    const float* positions;
    const void* pluginData;
    const float* texCoords;
    const uint16_t* indices;
    uint32_t pluginValue;
    uint32_t indexCount;
    uint8_t reserved[8];
} Mesh;

static float s_Positions[SIDE * SIDE * 3];
static float s_TexCoords[SIDE * SIDE * 2];
/* Two triangles for each of the 19 by 19 cells make 2166 indices. With 400 vertices the highest
   index in an unspoiled grid is 399. */
static uint16_t s_Indices[6 * (SIDE - 1) * (SIDE - 1)];
static bool s_NeedsRefresh = true;
static int s_Refreshed = 0;

/* Fills the shared arrays row by row, so vertex v sits at column v % 20 and row v / 20. Until
   FakeVuforiaReset calls it, the arrays hold zeros. */
static void BuildGrid(void)
{
    int r, c, n = 0;
    for (r = 0; r < SIDE; ++r)
        for (c = 0; c < SIDE; ++c)
        {
            const int v = r * SIDE + c;
            /* Dividing by SIDE - 1 makes the grid reach both edges: column 0 gives -1 and column
               19 gives -1 + 38 / 19 = 1. Texture coordinates run from 0 to 1 in the same way. */
            s_Positions[3 * v] = -1.0f + 2.0f * c / (SIDE - 1);
            s_Positions[3 * v + 1] = -1.0f + 2.0f * r / (SIDE - 1);
            s_Positions[3 * v + 2] = 0.0f;
            s_TexCoords[2 * v] = (float)c / (SIDE - 1);
            s_TexCoords[2 * v + 1] = (float)r / (SIDE - 1);
        }
    for (r = 0; r + 1 < SIDE; ++r)
        for (c = 0; c + 1 < SIDE; ++c)
        {
            const uint16_t a = (uint16_t)(r * SIDE + c);
            /* For a = 0 the triangles are 0, 1, 20 and 1, 21, 20. They share the edge from 1 to 20
               and wind the same way. */
            const uint16_t quad[6] = {a, (uint16_t)(a + 1), (uint16_t)(a + SIDE), (uint16_t)(a + 1), (uint16_t)(a + SIDE + 1), (uint16_t)(a + SIDE)};
            memcpy(&s_Indices[n], quad, sizeof(quad));
            n += 6;
        }
}

EXPORT bool nativeTovan_DeviceConnectedCheck(void) { return true; }
EXPORT void nativeTovan_PrepareRP(void) {}
EXPORT void nativeTovan_CleanupRP(void) {}
EXPORT bool nativeTovan_GetDistortionMeshNeedsRefresh(void) { return s_NeedsRefresh; }
/* The flag then stays false until FakeVuforiaReset raises it again. */
EXPORT void nativeTovan_DistortionMeshRefreshed(void) { ++s_Refreshed; s_NeedsRefresh = false; }
EXPORT void nativeTovan_GetFoVRP(float* out) { out[0] = 0.5f; out[1] = 0.5f; }
EXPORT void nativeTovan_GetEyeTextureSizeRP(int32_t* out) { out[0] = 1280; out[1] = 720; }
EXPORT void nativeTovan_GetDistortionMeshSize(int32_t* columns, int32_t* rows) { *columns = SIDE; *rows = SIDE; }
/* Both eyes receive the same pointers, so a spoiled index shows up in the left and the right mesh
   alike. */
EXPORT void nativeTovan_GetDistortionMeshSeparateRP(Mesh* left, Mesh* right)
{
    Mesh* meshes[2] = {left, right};
    int i;
    for (i = 0; i < 2; ++i)
    {
        /* Clears the fields that are not set below, so pluginData, pluginValue and the reserved
           bytes read as zero. */
        memset(meshes[i], 0, sizeof(Mesh));
        meshes[i]->positions = s_Positions;
        meshes[i]->texCoords = s_TexCoords;
        meshes[i]->indices = s_Indices;
        meshes[i]->indexCount = (uint32_t)(sizeof(s_Indices) / sizeof(s_Indices[0]));
    }
}
EXPORT void nativeTovan_GetEyeOffsets(float* lp, float* lr, float* rp, float* rr)
{
    lp[0] = -0.032f; lp[1] = 0.0f; lp[2] = 0.0f;
    rp[0] = 0.032f; rp[1] = 0.0f; rp[2] = 0.0f;
    /* A rotation of 0, 0, 0, 1 is the identity quaternion, so the eyes differ only in position. */
    lr[0] = lr[1] = lr[2] = 0.0f; lr[3] = 1.0f;
    rr[0] = rr[1] = rr[2] = 0.0f; rr[3] = 1.0f;
}
EXPORT bool nativeTovan_GetStereoProjectionMatrix(int32_t eye, float* matrix)
{
    int i;
    /* Indices 0, 5, 10 and 15 are the diagonal. Eye 0 gets ones there and eye 1 gets twos, which
       lets a test tell which eye was asked for. */
    for (i = 0; i < 16; ++i)
        matrix[i] = (i % 5 == 0) ? 1.0f + (float)eye : 0.0f;
    return true;
}
EXPORT bool nativeTovan_GetSingleCullingMatrix(float* projection, float* offset)
{
    int i;
    for (i = 0; i < 16; ++i)
        projection[i] = offset[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return true;
}
EXPORT void nativeTovan_SetVuforiaVRDeviceReady(bool ready) { (void)ready; }

/* Builds the grid; a spoiled grid names vertex 400 in its first triangle. */
EXPORT void FakeVuforiaReset(int spoil)
{
    /* Rebuilding first undoes the spoiled index of an earlier call, so passing 0 brings back a
       valid grid. */
    BuildGrid();
    if (spoil)
        s_Indices[0] = SIDE * SIDE;
    s_NeedsRefresh = true;
    s_Refreshed = 0;
}
