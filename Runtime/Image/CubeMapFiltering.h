#pragma once
// CPU prefiltering of cube maps held as six float face images: glossy convolution of one mip level
// or of a whole chain (per-level cone angles or cosine powers, an edge fix-up after each level),
// and diffuse irradiance through 25 spherical-harmonics coefficients. Each tap is weighted by a
// filter kernel and, optionally, by the solid angle of its source texel; the taps of one
// destination texel come from a box of texels per face that the filter cone can reach, boxes that
// spill over face edges included. The rows of a face are spread over the job system.
//
// Faces are numbered 0 to 5 (+X, -X, +Y, -Y, +Z, -Z). Texel (x, y) of a face of size N lies at
// face coordinates u = (x + 0.5) * 2 / N - 1, v likewise from y, in the direction
// u * U + v * V + face axis of that face.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"

// width x height texels of channelCount interleaved floats, rows top to bottom.
struct FloatFaceImage
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t channelCount = 0;
    dynamic_array<float> texels;

    FloatFaceImage() : texels(kMemTexture) {}
    void Clear();
    // The old texels are dropped; the new ones are not initialised.
    void Init(int32_t width, int32_t height, int32_t channels);
    float* GetTexel(int32_t x, int32_t y) { return texels.data() + (int64_t(y) * width + x) * channelCount; }
    const float* GetTexel(int32_t x, int32_t y) const { return texels.data() + (int64_t(y) * width + x) * channelCount; }
};

// A box of texels of one face (z is always 0 here). Empty when any minimum exceeds its maximum.
struct TexelBounds
{
    int32_t minX, minY, minZ, maxX, maxY, maxZ;

    TexelBounds() { Reset(); }
    void Reset();
    bool IsEmpty() const { return minX > maxX || minY > maxY || minZ > maxZ; }
    void Augment(int32_t x, int32_t y, int32_t z);
    // Raise the minima / lower the maxima; the other side stays.
    void ClampMin(int32_t x, int32_t y, int32_t z);
    void ClampMax(int32_t x, int32_t y, int32_t z);
};

void ResetFilterExtents(TexelBounds boxes[6]);

enum CubeFilterType : int32_t
{
    kCubeFilterUniform = 0,
    kCubeFilterCone = 1,
    kCubeFilterCosine = 2,
    kCubeFilterAngularGaussian = 3,
    kCubeFilterCosinePowerPerTap = 4,   // the power evaluated per tap
    kCubeFilterCosinePowerTable = 5,    // the power through the kernel table
};

// What a filter works with: for each texel of a cube of the filtered size its direction (channels
// 0 to 2) and solid angle (channel 3), and the kernel weight of each tap cosine i / (entries - 1).
struct CubeFilterTables
{
    static const int32_t kKernelEntries = 4096;

    FloatFaceImage directions[6];
    dynamic_array<float> kernel;

    CubeFilterTables();
};

typedef void (*CubeFilterProgressCallback)(void* userData, float progress);

// A null callback is never called.
struct CubeFilterProgress
{
    CubeFilterProgressCallback callback = nullptr;
    void* userData = nullptr;
    float start = 0.0f;
    float end = 1.0f;
};

// The settings of a mip-chain convolution.
struct CubeFilterSettings
{
    int32_t filterType = kCubeFilterUniform;
    // One per destination level: its cone angle in degrees, or for type 4 its cosine power.
    const float* levelValues = nullptr;
    int32_t levelValueCount = 0;
    int32_t fixupType = 0;
    int32_t fixupWidth = 0;
    // Levels below it get no fix-up.
    int32_t firstFixupLevel = 0;
    // Largest filter size in texels; 0 or less means none.
    int32_t maxFilterSize = 0;
    // The filter size in texels is the filter's half angle over (one texel's angle x this).
    float texelAngleScale = 1.0f;
    bool solidAngleWeighting = false;
    CubeFilterProgressCallback progressCallback = nullptr;
    void* progressUserData = nullptr;
};

// Spherical interpolation of unit vectors; out may be b.
void SlerpVector(Vector3f& out, const Vector3f& a, const Vector3f& b, float t);
// Fills the table for types 1, 3 and 5 (cone, angular Gaussian, cosine power); other types leave it.
void BuildFilterWeightTable(float* table, int32_t entryCount, int32_t filterType, float angleDegrees, float power);
// The unit direction of texel (x, y); fix-up types 5, 6 and 7 bend, warp or stretch the mapping.
void TexelToDirection(int32_t face, int32_t size, Vector3f& out, int32_t fixupType, float x, float y);
// The face and texel a direction falls in; ties go to X before Y before Z, zero counts as positive.
void DirectionToTexel(const Vector3f& direction, int32_t size, int32_t& face, int32_t& x, int32_t& y);
const float* GetTexelOfDirection(const Vector3f& direction, const FloatFaceImage cube[6]);
// Steradians covered by texel (x, y) of a face of the size; the same on every face.
float ComputeTexelSolidAngle(int32_t face, int32_t size, int32_t x, int32_t y);
void BuildDirectionTables(int32_t size, CubeFilterTables& tables, int32_t fixupType);
// The kernel table and the direction tables for source faces of the size.
void SetUpCubeFilter(CubeFilterTables& tables, int32_t filterType, int32_t size, int32_t fixupType, float coneAngleDegrees, float power);
// Widens the six boxes (reset by the caller) to every texel a filter of the size in texels around
// the direction can reach on a source of the size.
void ComputeFilterExtents(const Vector3f& centre, int32_t size, int32_t filterSize, TexelBounds boxes[6]);
// One destination value per source channel into out.
void FilterCubeTexel(const Vector3f& centre, const TexelBounds boxes[6], const CubeFilterTables& tables, const FloatFaceImage source[6],
                     float* out, int32_t filterType, float dotThreshold, float power, bool solidAngleWeighting);
// Rows firstRow .. endRow - 1 of one destination face.
void FilterCubeRows(const FloatFaceImage source[6], FloatFaceImage& destination, int32_t face, int32_t firstRow, int32_t endRow,
                    int32_t filterSize, float dotThreshold, float power, int32_t filterType, bool solidAngleWeighting, int32_t fixupType,
                    const CubeFilterTables& tables);
// All six destination faces from the source, face after face, each face's rows on the job system
// (on the calling thread without one). The tables are the caller's, set up for the source size.
void FilterCubeLevel(const FloatFaceImage source[6], FloatFaceImage destination[6], int32_t filterType, bool solidAngleWeighting,
                     int32_t fixupType, float coneAngleDegrees, float power, float texelAngleScale, int32_t maxFilterSize,
                     const CubeFilterTables& tables, const CubeFilterProgress& progress);
void ComputeSHBasis(const Vector3f& direction, double out[25]);
// Projects the source onto spherical harmonics and writes the cosine-convolved irradiance into
// every destination texel. The tables are scratch: they hold the destination's directions after.
void ComputeIrradianceCube(const FloatFaceImage source[6], FloatFaceImage destination[6], bool solidAngleWeighting, int32_t fixupType,
                           CubeFilterTables& tables);
// Destination levels 0 .. levelCount - 1: level 0 a scaled copy of source level 0, level i filtered
// from source level i - 1 and then edge-fixed. Cubes are arrays of six faces indexed by level; the
// faces are four-channel. settings.levelValues holds one value per level.
void ConvolveCubeMipLevels(const FloatFaceImage* const sourceLevels[], FloatFaceImage* const destinationLevels[], int32_t levelCount,
                           const CubeFilterSettings& settings, float glossinessExponent);
