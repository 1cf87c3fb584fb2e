/*
 * Blurs a cube map held as float faces, either by averaging weighted source texels around a
 * destination direction or by projecting the whole cube onto 25 spherical-harmonic coefficients.
 * The averaging path turns a destination texel into a direction, bounds the source texels that may
 * matter with one box per face, and tests them one by one against a cosine threshold. Its tables,
 * weights by cosine and directions with solid angles, must be filled first for the same source
 * size and fix-up type. Rows run as jobs that only read the shared state, and the mip chain driver
 * blends edges after a level's six faces are complete.
 */
#include "Runtime/Image/CubeMapFiltering.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include "Runtime/Image/CubeMapEdgeFixup.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
const float kDegreesPerRadian = 57.2957763671875f;
const float kRadiansPerDegree = 0.017453292f;
const double kFourPi = 12.566370614359172;
// Also the length of the array inside RowJobs, so SplitRows must not hand out more ranges than
// this.
const int32_t kMaxRowRanges = 64;
// The fix-up types that change how texels map to directions.
const int32_t kFixupPushedEdges = 5;
const int32_t kFixupCubicWarp = 6;
const int32_t kFixupStretch = 7;

// u points along growing columns, v along growing rows, and axis from the cube's centre through
// the face's centre. FacePoint and DirectionToTexel both read these vectors, so the two mappings
// agree on orientation only while they share this table.
struct FaceAxes
{
    Vector3f u, v, axis;
};

const FaceAxes kFaceAxes[6] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
    {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
    {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
};

// Faces are stored in pairs along one axis, so the entry is the face number with its lowest bit
// flipped.
const int32_t kOppositeFace[6] = {1, 0, 3, 2, 5, 4};

float Dot3(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// There is no guard for a zero vector. Points from FacePoint are at least 1 long, because their
// component along the face axis is 1.
Vector3f Normalised(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vector3f(v.x / length, v.y / length, v.z / length);
}

Vector3f FacePoint(int32_t face, float u, float v)
{
    const FaceAxes& f = kFaceAxes[face];
    return f.u * u + f.v * v + f.axis;
}

// Centre of a texel on the face's -1 to 1 span. With size 4, texels 0 and 3 give -0.75 and 0.75:
// border centres stop half a texel short of the cube's edge, which is the gap the fix-up mappings
// close.
float FaceCoordinate(float texel, int32_t size)
{
    return (texel + 0.5f) * 2.0f / float(size) - 1.0f;
}

// The pushed-edges mapping: the direction bent away from the face axis by an angle that grows
// toward the border, from half the corner angle on large faces to all of it on 2-texel ones.
Vector3f PushedEdgeDirection(int32_t face, int32_t size, float x, float y, float u, float v)
{
    const FaceAxes& f = kFaceAxes[face];
    const float su = u < 0.0f ? -1.0f : 1.0f;
    const float sv = v < 0.0f ? -1.0f : 1.0f;
    // The signs choose the corner of the quadrant the texel lies in. The angle from there to the
    // centre of the nearest corner texel is the gap to be closed.
    const Vector3f corner = Normalised(FacePoint(face, su, sv));
    const float eu = FaceCoordinate(u < 0.0f ? 0.0f : float(size - 1), size);
    const float ev = FaceCoordinate(v < 0.0f ? 0.0f : float(size - 1), size);
    const Vector3f cornerTexel = Normalised(FacePoint(face, eu, ev));
    const float angle = std::acos(Dot3(corner, cornerTexel));
    const float levels = std::log(float(std::min(size, 128))) / 0.6931472f;
    const double halfAngle = double(angle) * 0.5;
    // levels is log2 of the size, capped at 7. At 128 texels and above the second term vanishes
    // and half the angle remains; at 2 texels levels is 1 and the whole angle is used.
    const float pushed = float(halfAngle + (1.0 - (double(levels) - 1.0) / 6.0) * (double(angle) - halfAngle));
    // Distance from the face centre measured along the larger of the two offsets, so it is 0 in
    // the middle and 1 on the whole border ring. Both divisions need a size of at least 2, which
    // TexelToDirection checks.
    const float k = std::max(std::fabs(2.0f * y / float(size - 1) - 1.0f), std::fabs(2.0f * x / float(size - 1) - 1.0f));
    const float bend = k * pushed;
    const Vector3f direction = Normalised(FacePoint(face, u, v));
    const float theta = std::acos(Dot3(direction, f.axis));
    Vector3f out;
    // A factor above 1 carries the slerp past direction, to the angle theta + bend from the axis.
    // On a 2-texel face the texel lies 35.26 degrees out and bends by 19.47, landing on the corner
    // at 54.74. In the middle of an odd-sized face theta is 0 and the factor is not a number, but
    // SlerpVector returns the axis before using it.
    SlerpVector(out, f.axis, direction, 1.0f + bend / theta);
    return out;
}

// The filter's half angle in degrees: at least one texel, at most 90.
float FilterHalfAngle(int32_t sourceSize, float coneAngleDegrees)
{
    // The one-texel floor keeps the angle above 0, as BuildFilterWeightTable divides by it. For a
    // 64-texel source a 1 degree cone gives about 0.9 here, not 0.5.
    return std::min(90.0f, std::max(std::atan2(1.0f, float(sourceSize)) * kDegreesPerRadian, coneAngleDegrees * 0.5f));
}

// Grows g's box by the span carried across edge `edge` of face f with spill s.
void SpillAcross(int32_t face, int32_t edge, int32_t spill, int32_t spanStart, int32_t spanEnd, int32_t size, TexelBounds boxes[6])
{
    const CubeFaceEdge neighbour = kCubeFaceEdgeNeighbours[face][edge];
    // These edge pairings run in opposite directions, so positions along the edge are mirrored.
    // With size 8 a span of 1 to 3 becomes 6 to 4; the swapped order does no harm because Augment
    // takes minimum and maximum separately.
    if (neighbour.edge == edge || neighbour.edge + edge == 3)
    {
        spanStart = size - 1 - spanStart;
        spanEnd = size - 1 - spanEnd;
    }
    TexelBounds& box = boxes[neighbour.face];
    const int32_t last = size - 1;
    // The box grows inward from the neighbour's abutting edge. Both ends are inclusive, so a spill
    // of 2 covers three columns or rows, one more than the filter overhangs.
    switch (neighbour.edge)
    {
        case 0: box.Augment(0, spanStart, 0); box.Augment(spill, spanEnd, 0); break;
        case 1: box.Augment(last, spanStart, 0); box.Augment(last - spill, spanEnd, 0); break;
        case 2: box.Augment(spanStart, 0, 0); box.Augment(spanEnd, spill, 0); break;
        default: box.Augment(spanStart, last, 0); box.Augment(spanEnd, last - spill, 0); break;
    }
    // A spill can be larger than the face, so the box is cut back before it is used to index
    // texels.
    box.ClampMin(0, 0, 0);
    box.ClampMax(last, last, 0);
}

// What the row jobs of one face share.
struct RowJobParameters
{
    // source and destination point to arrays of six faces. A job reads all of source but writes
    // only its own rows of destination[face], which is why the jobs need no lock.
    const FloatFaceImage* source;
    FloatFaceImage* destination;
    int32_t face;
    int32_t filterSize;
    float dotThreshold;
    int32_t filterType;
    bool solidAngleWeighting;
    float power;
    int32_t fixupType;
    const CubeFilterTables* tables;
};

struct RowRange
{
    int32_t firstRow;
    int32_t endRow;
};

// Lives on the stack of FilterCubeLevel together with the parameters it points to, so it must
// outlast the jobs that receive its address.
struct RowJobs
{
    const RowJobParameters* parameters;
    RowRange ranges[kMaxRowRanges];
};

void FilterCubeRowsJob(void* userData, uint32_t index)
{
    const RowJobs& jobs = *static_cast<const RowJobs*>(userData);
    const RowJobParameters& p = *jobs.parameters;
    FilterCubeRows(p.source, p.destination[p.face], p.face, jobs.ranges[index].firstRow, jobs.ranges[index].endRow, p.filterSize,
                   p.dotThreshold, p.power, p.filterType, p.solidAngleWeighting, p.fixupType, *p.tables);
}

// Up to 64 consecutive row ranges from row 0: range 0 takes what the equal ranges leave over.
int32_t SplitRows(int32_t height, RowRange ranges[kMaxRowRanges])
{
    if (height <= 0)
        return 0;
    if (height < kMaxRowRanges)
    {
        for (int32_t r = 0; r < height; ++r)
            ranges[r] = RowRange{r, r + 1};
        return height;
    }
    // Integer division leaves a remainder, which is put in range 0 by counting back from the end.
    // A height of 100 gives a step of 1, so range 0 holds rows 0 to 36 and the other 63 ranges
    // hold one row each.
    const int32_t step = height / kMaxRowRanges;
    int32_t row = height - (kMaxRowRanges - 1) * step;
    ranges[0] = RowRange{0, row};
    for (int32_t r = 1; r < kMaxRowRanges; ++r, row += step)
        ranges[r] = RowRange{row, row + step};
    return kMaxRowRanges;
}

void RunRowJobs(RowJobs& jobs, int32_t count)
{
    // Without workers the same function runs over the ranges in order on the calling thread, so
    // the results do not depend on the job system.
    if (!JobSystemExists() || GetJobWorkerCount() < 1)
    {
        for (int32_t r = 0; r < count; ++r)
            FilterCubeRowsJob(&jobs, uint32_t(r));
        return;
    }
    JobFence fence;
    ScheduleJobForEach(fence, &FilterCubeRowsJob, &jobs, uint32_t(count), nullptr, kJobModeReady);
    // The wait is required before returning: the jobs still point into the caller's stack, and the
    // caller reports progress and later blends edges on the finished rows.
    SyncJobFence(fence);
}

// The view borrows the texel storage, so it is valid only until the face is cleared or initialised
// again.
CubeFaceImage FaceView(FloatFaceImage& face)
{
    return CubeFaceImage{face.width, face.height, face.channelCount, face.texels.data()};
}

// The band weights of the cosine-lobe convolution, bands 0 to 4.
double SHBandWeight(int coefficient)
{
    // The cosine lobe's band factors divided by pi, so a cube of constant radiance L convolves to
    // L rather than to pi times L. Band 3 contributes nothing.
    static const double kBand[5] = {1.0, 2.0 / 3.0, 0.25, 0.0, -1.0 / 24.0};
    // Band l holds the coefficients from l * l up to (l + 1) * (l + 1) - 1, which is the order
    // ComputeSHBasis writes them in.
    const int band = coefficient < 1 ? 0 : coefficient < 4 ? 1 : coefficient < 9 ? 2 : coefficient < 16 ? 3 : 4;
    return kBand[band];
}
}

void FloatFaceImage::Clear()
{
    width = height = channelCount = 0;
    // The replacement array is built with the old one's memory label, so later allocations stay
    // under that label.
    dynamic_array<float> none(texels.get_memory_label());
    texels = std::move(none);
}

// The texels are left uninitialised, so the caller has to write them before reading. A zero or
// negative dimension is still stored, but the array stays empty.
void FloatFaceImage::Init(int32_t newWidth, int32_t newHeight, int32_t channels)
{
    Clear();
    width = newWidth;
    height = newHeight;
    channelCount = channels;
    if (newWidth > 0 && newHeight > 0 && channels > 0)
        texels.resize_uninitialized(size_t(newWidth) * size_t(newHeight) * size_t(channels));
}

// The inverted limits mark an empty box, and they let the first Augment set both ends without a
// special case.
void TexelBounds::Reset()
{
    minX = minY = minZ = INT32_MAX;
    maxX = maxY = maxZ = INT32_MIN;
}

void TexelBounds::Augment(int32_t x, int32_t y, int32_t z)
{
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    minZ = std::min(minZ, z);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
    maxZ = std::max(maxZ, z);
}

// Raises the minima only, as ClampMax lowers the maxima only. Both are needed to keep a box on a
// face, and a box lying wholly outside comes out inverted.
void TexelBounds::ClampMin(int32_t x, int32_t y, int32_t z)
{
    minX = std::max(minX, x);
    minY = std::max(minY, y);
    minZ = std::max(minZ, z);
}

void TexelBounds::ClampMax(int32_t x, int32_t y, int32_t z)
{
    maxX = std::min(maxX, x);
    maxY = std::min(maxY, y);
    maxZ = std::min(maxZ, z);
}

void ResetFilterExtents(TexelBounds boxes[6])
{
    for (int f = 0; f < 6; ++f)
        boxes[f].Reset();
}

// The kernel gets its final length here, since the lookup scale is derived from that length.
// Uniform, cosine and per-tap power filters never read it, so it can stay zero for them.
CubeFilterTables::CubeFilterTables() : kernel(kMemTexture)
{
    kernel.resize_initialized(kKernelEntries, 0.0f);
}

// a and b must have unit length, because their dot product is taken as the cosine of the angle
// between them. t may lie outside 0 to 1, which continues the rotation past either end.
void SlerpVector(Vector3f& out, const Vector3f& a, const Vector3f& b, float t)
{
    const float theta = std::acos(Dot3(a, b));
    // Also avoids dividing by a sine of 0 below.
    if (theta == 0.0f)
    {
        out = a;
        return;
    }
    if (double(theta) == M_PI)
    {
        out = Vector3f(0, 0, 0);
        return;
    }
    const float sine = std::sin(theta);
    const float wa = float(std::sin((1.0 - double(t)) * double(theta))) / sine;
    const float wb = std::sin(t * theta) / sine;
    // Component by component, each after its inputs: out may be b.
    out.x = wa * a.x + wb * b.x;
    out.y = wa * a.y + wb * b.y;
    out.z = wa * a.z + wb * b.z;
}

// Entry i holds the weight for a cosine of i / (entryCount - 1), so the table spans 90 degrees
// down to 0 and a tap needs no acos. Types without a branch here leave the table as it was.
void BuildFilterWeightTable(float* table, int32_t entryCount, int32_t filterType, float angleDegrees, float power)
{
    // A single entry would make the divisor last 0.
    if (table == nullptr || entryCount < 2)
        return;
    const float last = float(entryCount - 1);
    if (filterType == kCubeFilterCone)
    {
        const float radius = float(double(angleDegrees) * M_PI / 180.0);
        // Falls linearly with angle from 1 at the centre to 0 at the radius: for 60 degrees, a tap
        // 30 degrees away weighs 0.5.
        for (int32_t i = 0; i < entryCount; ++i)
            table[i] = std::max(0.0f, (radius - std::acos(float(i) / last)) / radius);
    }
    else if (filterType == kCubeFilterAngularGaussian)
    {
        // The angle is taken as three standard deviations, so the weight at the rim is exp(-4.5),
        // about 0.011.
        const float sigma = float(double(angleDegrees) * M_PI / 180.0 / 3.0);
        const float k = 1.0f / (2.0f * sigma * sigma);
        for (int32_t i = 0; i < entryCount; ++i)
        {
            const float angle = std::acos(float(i) / last);
            table[i] = std::exp(-(angle * angle) * k);
        }
    }
    else if (filterType == kCubeFilterCosinePowerTable)
    {
        for (int32_t i = 0; i < entryCount; ++i)
            table[i] = std::pow(float(i) / last, power);
    }
}

// The source tables and the destination texels both go through this mapping. They must use the
// same fixupType, or the filter would be centred on a different direction than the one the texel
// stands for.
void TexelToDirection(int32_t face, int32_t size, Vector3f& out, int32_t fixupType, float x, float y)
{
    float u = FaceCoordinate(x, size);
    float v = FaceCoordinate(y, size);
    // Spreads the texels so that border centres lie exactly on the cube's edge: with size 4 the
    // coordinates are -1, -1/3, 1/3 and 1. Adjoining faces then share their border directions. A
    // size of 1 would divide by 0, so it keeps the plain centre.
    if (fixupType == kFixupStretch && size >= 2)
    {
        u = 2.0f * x / float(size - 1) - 1.0f;
        v = 2.0f * y / float(size - 1) - 1.0f;
    }
    if (fixupType == kFixupCubicWarp && size >= 2)
    {
        // The factor is chosen so that the border centre lands on 1. With size 4 it is 16 / 27,
        // and 0.75 becomes 0.25 + 0.75 = 1, while texels near the middle hardly move.
        const float a = (float(size) * float(size)) / std::pow(float(size - 1), 3.0f);
        u = a * u * u * u + u;
        v = a * v * v * v + v;
    }
    if (fixupType == kFixupPushedEdges && size >= 2)
    {
        out = PushedEdgeDirection(face, size, x, y, u, v);
        return;
    }
    out = Normalised(FacePoint(face, u, v));
}

// The direction may have any length except 0, since it is divided by its largest component. Ties
// go to x before y and y before z, so edges and corners belong to one definite face.
void DirectionToTexel(const Vector3f& direction, int32_t size, int32_t& face, int32_t& x, int32_t& y)
{
    const float ax = std::fabs(direction.x), ay = std::fabs(direction.y), az = std::fabs(direction.z);
    float largest;
    if (ax >= ay && ax >= az)
    {
        face = direction.x >= 0.0f ? 0 : 1;
        largest = ax;
    }
    else if (ay >= ax && ay >= az)
    {
        face = direction.y >= 0.0f ? 2 : 3;
        largest = ay;
    }
    else
    {
        face = direction.z >= 0.0f ? 4 : 5;
        largest = az;
    }
    const Vector3f d(direction.x / largest, direction.y / largest, direction.z / largest);
    // Scaling by size - 1 keeps the result on the face: with size 4 a coordinate of 1 gives texel
    // 3, and 0 gives 1.5, floored to 1. The fix-up mappings are not undone here.
    const float span = float(size - 1) * 0.5f;
    x = int32_t(std::floor((Dot3(d, kFaceAxes[face].u) + 1.0f) * span));
    y = int32_t(std::floor((Dot3(d, kFaceAxes[face].v) + 1.0f) * span));
}

// The size of face 0 stands for all six. The pointer leads into the cube's own storage.
const float* GetTexelOfDirection(const Vector3f& direction, const FloatFaceImage cube[6])
{
    int32_t face, x, y;
    DirectionToTexel(direction, cube[0].width, face, x, y);
    return cube[face].GetTexel(x, y);
}

// The face number is ignored because the six faces are congruent, so only the position within the
// face matters.
float ComputeTexelSolidAngle(int32_t, int32_t size, int32_t x, int32_t y)
{
    // The four corner terms nearly cancel for small texels: in single precision their rounding
    // adds up to 2.5e-5 steradians over a 6 x 64 x 64 cube, so they are formed in double.
    const double u = FaceCoordinate(float(x), size);
    const double v = FaceCoordinate(float(y), size);
    const double e = 1.0 / double(size);
    // The signed solid angle of the rectangle from the face centre to (a, b) at distance 1. Adding
    // and subtracting it at the four corners leaves the texel's own share. For size 1 that is 4 *
    // atan(1 / sqrt(3)) = 2 pi / 3, a sixth of the sphere.
    const auto area = [](double a, double b) { return std::atan2(a * b, std::sqrt(a * a + b * b + 1.0)); };
    return float(area(u - e, v - e) - area(u - e, v + e) - area(u + e, v - e) + area(u + e, v + e));
}

// The tables are indexed by source texel, so they must be rebuilt whenever the source size or the
// fix-up type changes.
void BuildDirectionTables(int32_t size, CubeFilterTables& tables, int32_t fixupType)
{
    for (int32_t face = 0; face < 6; ++face)
    {
        FloatFaceImage& table = tables.directions[face];
        table.Init(size, size, 4);
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
            {
                Vector3f direction;
                TexelToDirection(face, size, direction, fixupType, float(x), float(y));
                float* entry = table.GetTexel(x, y);
                entry[0] = direction.x;
                entry[1] = direction.y;
                entry[2] = direction.z;
                // The area comes from the plain texel grid, whichever fix-up type shaped the
                // direction beside it.
                entry[3] = ComputeTexelSolidAngle(face, size, x, y);
            }
    }
}

// size is that of the source faces, not of the destination: the direction tables and the minimum
// filter angle both depend on it.
void SetUpCubeFilter(CubeFilterTables& tables, int32_t filterType, int32_t size, int32_t fixupType, float coneAngleDegrees, float power)
{
    BuildFilterWeightTable(tables.kernel.data(), int32_t(tables.kernel.size()), filterType, FilterHalfAngle(size, coneAngleDegrees), power);
    BuildDirectionTables(size, tables, fixupType);
}

// The boxes must have been reset, as they only grow. They may hold more texels than the filter
// needs, since AccumulateBox still tests each tap's direction.
void ComputeFilterExtents(const Vector3f& centre, int32_t size, int32_t filterSize, TexelBounds boxes[6])
{
    int32_t face, u, v;
    DirectionToTexel(centre, size, face, u, v);
    const int32_t last = size - 1;
    TexelBounds& own = boxes[face];
    own.Augment(u - filterSize, v - filterSize, 0);
    own.Augment(u + filterSize, v + filterSize, 0);
    own.ClampMin(0, 0, 0);
    own.ClampMax(last, last, 0);
    const int32_t minU = own.minX, minV = own.minY, maxU = own.maxX, maxV = own.maxY;
    // How far the filter overhangs each edge, in the order left, right, top, bottom. With size 8,
    // u 1 and filterSize 3, the left edge gets 2 and the right -3, so only the left neighbour is
    // touched.
    const int32_t spills[4] = {filterSize - u, u + filterSize - last, filterSize - v, v + filterSize - last};
    for (int32_t edge = 0; edge < 4; ++edge)
    {
        if (spills[edge] <= 0)
            continue;
        // Crossing a left or right edge carries the range of rows along, and crossing a top or
        // bottom edge the range of columns. The range comes from the box already cut to this face.
        const bool carriesRows = edge < 2;
        SpillAcross(face, edge, spills[edge], carriesRows ? minV : minU, carriesRows ? maxV : maxU, size, boxes);
    }
    // A filter that reaches past a whole face also reaches the opposite one.
    for (int32_t edge = 0; edge < 4; ++edge)
    {
        if (spills[edge] > size)
        {
            boxes[kOppositeFace[face]].Augment(0, 0, 0);
            boxes[kOppositeFace[face]].Augment(last, last, 0);
        }
    }
}

namespace
{
// The taps of one face's box for one filter type, with the channel count fixed when it is 4 (the
// common case) so that the accumulation unrolls. Channels 0 means the source's own count.
template<int32_t Type, int32_t FixedChannels>
void AccumulateBox(const TexelBounds& box, const FloatFaceImage& directions, const FloatFaceImage& source, const Vector3f& centre,
                   const float* kernel, int32_t lastEntry, float dotThreshold, float power, bool solidAngleWeighting, double* sums,
                   double& weightSum)
{
    const int32_t channels = FixedChannels != 0 ? FixedChannels : source.channelCount;
    const float tableScale = float(lastEntry);
    for (int32_t v = box.minY; v <= box.maxY; ++v)
    {
        // The direction table has the same size as the source face, so both pointers start at the
        // same texel and advance together.
        const float* entry = directions.GetTexel(box.minX, v);
        const float* texel = source.GetTexel(box.minX, v);
        for (int32_t u = box.minX; u <= box.maxX; ++u, entry += 4, texel += channels)
        {
            const float dot = entry[0] * centre.x + entry[1] * centre.y + entry[2] * centre.z;
            float weight;
            if constexpr (Type == kCubeFilterCosinePowerPerTap)
            {
                // The cosine must also be above 0, because a negative base with a fractional power
                // is not a number. The negated test skips such a value too.
                if (!(dot >= dotThreshold && dot > 0.0f))
                    continue;
                // This type is weighted by solid angle even when solidAngleWeighting is off.
                weight = entry[3] * std::pow(dot, power);
            }
            else
            {
                if (!(dot >= dotThreshold))
                    continue;
                weight = solidAngleWeighting ? entry[3] : 1.0f;
                if constexpr (Type == kCubeFilterCosine)
                    weight = dot > 0.0f ? weight * dot : 0.0f;
                else if constexpr (Type == kCubeFilterCone || Type == kCubeFilterAngularGaussian || Type == kCubeFilterCosinePowerTable)
                    weight *= kernel[std::clamp(int32_t(dot * tableScale), 0, lastEntry)];
            }
            for (int32_t k = 0; k < channels; ++k)
                sums[k] += double(texel[k] * weight);
            weightSum += double(weight);
        }
    }
}

template<int32_t Type, int32_t FixedChannels>
void AccumulateBoxes(const TexelBounds boxes[6], const CubeFilterTables& tables, const FloatFaceImage source[6], const Vector3f& centre,
                     float dotThreshold, float power, bool solidAngleWeighting, double* sums, double& weightSum)
{
    const int32_t lastEntry = int32_t(tables.kernel.size()) - 1;
    for (int32_t face = 0; face < 6; ++face)
    {
        // An empty box still has its inverted limits, which must not be used to address a texel.
        if (!boxes[face].IsEmpty())
            AccumulateBox<Type, FixedChannels>(boxes[face], tables.directions[face], source[face], centre, tables.kernel.data(), lastEntry,
                                               dotThreshold, power, solidAngleWeighting, sums, weightSum);
    }
}

template<int32_t FixedChannels>
void AccumulateByType(int32_t filterType, const TexelBounds boxes[6], const CubeFilterTables& tables, const FloatFaceImage source[6],
                      const Vector3f& centre, float dotThreshold, float power, bool solidAngleWeighting, double* sums, double& weightSum)
{
    // The type is resolved once per destination texel, so the loop over taps carries no branch on
    // it.
    switch (filterType)
    {
        case kCubeFilterCone:
            AccumulateBoxes<kCubeFilterCone, FixedChannels>(boxes, tables, source, centre, dotThreshold, power, solidAngleWeighting, sums, weightSum);
            break;
        case kCubeFilterCosine:
            AccumulateBoxes<kCubeFilterCosine, FixedChannels>(boxes, tables, source, centre, dotThreshold, power, solidAngleWeighting, sums, weightSum);
            break;
        case kCubeFilterAngularGaussian:
            AccumulateBoxes<kCubeFilterAngularGaussian, FixedChannels>(boxes, tables, source, centre, dotThreshold, power, solidAngleWeighting, sums,
                                                                       weightSum);
            break;
        case kCubeFilterCosinePowerPerTap:
            AccumulateBoxes<kCubeFilterCosinePowerPerTap, FixedChannels>(boxes, tables, source, centre, dotThreshold, power, solidAngleWeighting, sums,
                                                                         weightSum);
            break;
        case kCubeFilterCosinePowerTable:
            AccumulateBoxes<kCubeFilterCosinePowerTable, FixedChannels>(boxes, tables, source, centre, dotThreshold, power, solidAngleWeighting, sums,
                                                                        weightSum);
            break;
        default:  // uniform, and every other value
            AccumulateBoxes<kCubeFilterUniform, FixedChannels>(boxes, tables, source, centre, dotThreshold, power, solidAngleWeighting, sums, weightSum);
            break;
    }
}
}

// out must have room for as many channels as the source has.
void FilterCubeTexel(const Vector3f& centre, const TexelBounds boxes[6], const CubeFilterTables& tables, const FloatFaceImage source[6],
                     float* out, int32_t filterType, float dotThreshold, float power, bool solidAngleWeighting)
{
    const int32_t channels = source[0].channelCount;
    double fixed[4] = {0, 0, 0, 0};
    dynamic_array<double> wide(kMemTempAlloc);
    double* sums = fixed;
    // Up to four channels use the stack array, which spares an allocation per destination texel.
    if (channels > 4)
    {
        wide.resize_initialized(size_t(channels), 0.0);
        sums = wide.data();
    }
    double weightSum = 0.0;
    if (channels == 4)
        AccumulateByType<4>(filterType, boxes, tables, source, centre, dotThreshold, power, solidAngleWeighting, sums, weightSum);
    else
        AccumulateByType<0>(filterType, boxes, tables, source, centre, dotThreshold, power, solidAngleWeighting, sums, weightSum);
    // Dividing by the summed weight makes the result an average, so the weights need no
    // normalising beforehand and a constant cube keeps its value.
    if (weightSum != 0.0)
    {
        for (int32_t k = 0; k < channels; ++k)
            out[k] = float(sums[k] / weightSum);
        return;
    }
    // No tap with weight: the source texel the direction falls in.
    const float* nearest = GetTexelOfDirection(centre, source);
    for (int32_t k = 0; k < channels; ++k)
        out[k] = nearest[k];
}

void FilterCubeRows(const FloatFaceImage source[6], FloatFaceImage& destination, int32_t face, int32_t firstRow, int32_t endRow,
                    int32_t filterSize, float dotThreshold, float power, int32_t filterType, bool solidAngleWeighting, int32_t fixupType,
                    const CubeFilterTables& tables)
{
    const int32_t size = destination.width;
    const int32_t sourceSize = source[0].width;
    TexelBounds boxes[6];
    for (int32_t y = firstRow; y < endRow; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            Vector3f centre;
            // The direction uses the destination size, while the boxes below use the source size,
            // as they index source texels.
            TexelToDirection(face, size, centre, fixupType, float(x), float(y));
            ResetFilterExtents(boxes);
            ComputeFilterExtents(centre, sourceSize, filterSize, boxes);
            FilterCubeTexel(centre, boxes, tables, source, destination.GetTexel(x, y), filterType, dotThreshold, power, solidAngleWeighting);
        }
}

void FilterCubeLevel(const FloatFaceImage source[6], FloatFaceImage destination[6], int32_t filterType, bool solidAngleWeighting,
                     int32_t fixupType, float coneAngleDegrees, float power, float texelAngleScale, int32_t maxFilterSize,
                     const CubeFilterTables& tables, const CubeFilterProgress& progress)
{
    if (source[0].width <= 0)
        return;
    const float texelAngle = std::atan2(1.0f, float(source[0].height)) * kDegreesPerRadian;
    const float halfAngle = std::min(90.0f, std::max(texelAngle, coneAngleDegrees * 0.5f));
    // The half angle measured in source texels, rounded up. For 64 texels one texel spans about
    // 0.895 degrees, so a 20 degree cone gives 10 / 0.895 = 11.2 and thus 12 at a scale of 1. A
    // larger texelAngleScale shrinks the boxes.
    int32_t filterSize = int32_t(std::ceil(halfAngle / (texelAngle * texelAngleScale)));
    // A limit of 0 or less means no limit. A cap narrows only the boxes; the cosine threshold
    // still follows the full half angle.
    if (maxFilterSize > 0 && filterSize > maxFilterSize)
        filterSize = maxFilterSize;
    filterSize = std::max(filterSize, 1);
    // Taps are accepted by comparing cosines, so a larger dot product means a closer direction.
    const float threshold = std::cos(halfAngle * kRadiansPerDegree);
    for (int32_t face = 0; face < 6; ++face)
    {
        const RowJobParameters parameters = {source, destination, face, filterSize, threshold, filterType, solidAngleWeighting, power, fixupType, &tables};
        RowJobs jobs;
        jobs.parameters = &parameters;
        RunRowJobs(jobs, SplitRows(destination[face].height, jobs.ranges));
        // Called on the calling thread after the face's rows are complete, so the callback does
        // not run alongside the row jobs.
        if (progress.callback != nullptr)
            progress.callback(progress.userData, progress.start + float(face + 1) / 6.0f * (progress.end - progress.start));
    }
}

// The direction must have unit length: terms such as 3 * z2 - 1 have the squared length replaced
// by 1. Coefficients are ordered band by band, from l * l upwards.
void ComputeSHBasis(const Vector3f& direction, double out[25])
{
    const double x = direction.x, y = direction.y, z = direction.z;
    const double x2 = x * x, y2 = y * y, z2 = z * z;
    out[0] = 0.28209479177387814;
    out[1] = -0.4886025119029199 * y;
    out[2] = 0.4886025119029199 * z;
    out[3] = -0.4886025119029199 * x;
    out[4] = 1.0925484305920792 * x * y;
    out[5] = -1.0925484305920792 * y * z;
    out[6] = 0.31539156525252005 * (3.0 * z2 - 1.0);
    out[7] = -1.0925484305920792 * x * z;
    out[8] = 0.5462742152960396 * (x2 - y2);
    out[9] = 0.5900435899266435 * (y2 * y - 3.0 * x2 * y);
    out[10] = 2.890611442640554 * x * y * z;
    out[11] = -0.4570457994644658 * y * (5.0 * z2 - 1.0);
    out[12] = 0.3731763325901154 * z * (5.0 * z2 - 3.0);
    out[13] = -0.4570457994644658 * x * (5.0 * z2 - 1.0);
    out[14] = 1.445305721320277 * (x2 - y2) * z;
    out[15] = -0.5900435899266435 * (x2 * x - 3.0 * x * y2);
    out[16] = 2.5033429417967046 * x * y * (x2 - y2);
    out[17] = -1.7701307697799304 * (3.0 * x2 * y - y2 * y) * z;
    out[18] = 0.9461746957575601 * x * y * (7.0 * z2 - 1.0);
    out[19] = -0.6690465435572892 * y * z * (7.0 * z2 - 3.0);
    out[20] = 0.10578554691520431 * (35.0 * z2 * z2 - 30.0 * z2 + 3.0);
    out[21] = -0.6690465435572892 * x * z * (7.0 * z2 - 3.0);
    out[22] = 0.47308734787878004 * (x2 - y2) * (7.0 * z2 - 1.0);
    out[23] = -1.7701307697799304 * (x2 * x - 3.0 * x * y2) * z;
    out[24] = 0.6258357354491761 * (x2 * x2 - 6.0 * x2 * y2 + y2 * y2);
}

// The cost grows with the source texels plus the destination texels, not with their product.
// tables ends up holding directions for the destination size, so it must be rebuilt before
// filtering a source of another size.
void ComputeIrradianceCube(const FloatFaceImage source[6], FloatFaceImage destination[6], bool solidAngleWeighting, int32_t fixupType,
                           CubeFilterTables& tables)
{
    const int32_t sourceSize = source[0].width;
    const int32_t destinationSize = destination[0].width;
    const int32_t sourceChannels = source[0].channelCount;
    BuildDirectionTables(sourceSize, tables, fixupType);
    double coefficients[4][25] = {};
    double weightSum = 0.0;
    double basis[25];
    for (int32_t face = 0; face < 6; ++face)
        for (int32_t y = 0; y < sourceSize; ++y)
            for (int32_t x = 0; x < sourceSize; ++x)
            {
                const float* entry = tables.directions[face].GetTexel(x, y);
                const double weight = solidAngleWeighting ? double(entry[3]) : 1.0;
                ComputeSHBasis(Vector3f(entry[0], entry[1], entry[2]), basis);
                const float* texel = source[face].GetTexel(x, y);
                // Channels the source lacks read as 0; a missing alpha reads as 1.
                const double values[4] = {sourceChannels > 0 ? texel[0] : 0.0, sourceChannels > 1 ? texel[1] : 0.0,
                                          sourceChannels > 2 ? texel[2] : 0.0, sourceChannels > 3 ? texel[3] : 1.0};
                for (int c = 0; c < 4; ++c)
                    for (int l = 0; l < 25; ++l)
                        coefficients[c][l] += basis[l] * values[c] * weight;
                weightSum += weight;
            }
    if (weightSum != 0.0)
    {
        // Scales the weights to add up to the full sphere, whether they were solid angles or plain
        // ones. For constant radiance L, coefficient 0 becomes 0.2821 * 4 pi * L = 3.545 L, and
        // multiplying by the basis value 0.2821 gives L back.
        const double scale = kFourPi / weightSum;
        for (auto& channel : coefficients)
            for (double& coefficient : channel)
                coefficient *= scale;
    }
    BuildDirectionTables(destinationSize, tables, fixupType);
    for (int32_t face = 0; face < 6; ++face)
    {
        const int32_t channels = destination[face].channelCount;
        for (int32_t y = 0; y < destinationSize; ++y)
            for (int32_t x = 0; x < destinationSize; ++x)
            {
                const float* entry = tables.directions[face].GetTexel(x, y);
                ComputeSHBasis(Vector3f(entry[0], entry[1], entry[2]), basis);
                float* texel = destination[face].GetTexel(x, y);
                // Only four channels are projected, so further destination channels are left
                // untouched.
                for (int c = 0; c < std::min(channels, 4); ++c)
                {
                    float sum = 0.0f;
                    for (int l = 0; l < 25; ++l)
                        sum += float(coefficients[c][l] * basis[l] * SHBandWeight(l));
                    texel[c] = sum;
                }
            }
    }
}

void ConvolveCubeMipLevels(const FloatFaceImage* const sourceLevels[], FloatFaceImage* const destinationLevels[], int32_t levelCount,
                           const CubeFilterSettings& settings, float glossinessExponent)
{
    if (levelCount <= 0 || settings.levelValues == nullptr)
        return;
    // One set of tables serves the whole chain and is refilled for each filtered level, because
    // the source size, cone and fix-up type can all change.
    CubeFilterTables tables;
    const int32_t levels = std::min(levelCount, settings.levelValueCount);
    for (int32_t level = 0; level < levels; ++level)
    {
        const float value = settings.levelValues[level];
        CubeFilterProgress progress;
        progress.callback = settings.progressCallback;
        progress.userData = settings.progressUserData;
        progress.start = float(level) * (1.0f / float(levelCount));
        progress.end = progress.start + 1.0f / float(levelCount);
        float power, coneAngle;
        if (settings.filterType == kCubeFilterCosinePowerPerTap)
        {
            // The level value is the exponent itself here. The 180 degree cone opens the filter to
            // the whole hemisphere and leaves the falloff to the power.
            power = std::min(value, 4096.0f);
            coneAngle = 180.0f;
        }
        else
        {
            coneAngle = value;
            // Here the level value is a cone angle in degrees, turned into a matching exponent.
            // With glossinessExponent 1, 180 gives r = 1 and power 0, while 90 gives r = 0.5 and
            // power 2 / 0.0625 - 2 = 30.
            const float r = std::pow(value / 180.0f, 1.0f / glossinessExponent);
            power = 2.0f / (r * r * r * r) - 2.0f;
        }
        // Levels before the first fix-up level use type 0, which switches off both the changed
        // mapping and the edge blending.
        const int32_t fixupType = level >= settings.firstFixupLevel ? settings.fixupType : 0;
        FloatFaceImage* destination = destinationLevels[level];
        if (level == 0)
        {
            const FloatFaceImage* source = sourceLevels[0];
            for (int32_t face = 0; face < 6; ++face)
            {
                // The blit treats both images as four floats per texel, so the faces of level 0
                // need four channels and the destination must already be sized.
                ImageReference from(source[face].width, source[face].height, GetRowBytesFromWidthAndFormat(source[face].width, TextureFormat::ARGBFloat),
                                    TextureFormat::ARGBFloat, const_cast<float*>(source[face].texels.data()));
                ImageReference to(destination[face].width, destination[face].height,
                                  GetRowBytesFromWidthAndFormat(destination[face].width, TextureFormat::ARGBFloat), TextureFormat::ARGBFloat,
                                  destination[face].texels.data());
                to.BlitImage(0, 0, from, 0, kImageBlitBilinear, false);
            }
            // Level 0 is only copied or resized: it gets no filter, edge blending or progress
            // call.
            continue;
        }
        // Each later level is filtered from the source level before it, so the tables are built
        // for that level's size rather than the destination's.
        const FloatFaceImage* source = sourceLevels[level - 1];
        BuildFilterWeightTable(tables.kernel.data(), int32_t(tables.kernel.size()), settings.filterType,
                               FilterHalfAngle(source[0].width, coneAngle), power);
        BuildDirectionTables(source[0].width, tables, fixupType);
        FilterCubeLevel(source, destination, settings.filterType, settings.solidAngleWeighting, fixupType, coneAngle, power,
                        settings.texelAngleScale, settings.maxFilterSize, tables, progress);
        CubeFaceImage views[6];
        for (int32_t face = 0; face < 6; ++face)
            views[face] = FaceView(destination[face]);
        // Blending compares texels across faces, so it has to wait until all six are filtered. It
        // changes the destination in place through the views.
        BlendCubeMapEdges(views, fixupType, settings.fixupWidth);
    }
}
