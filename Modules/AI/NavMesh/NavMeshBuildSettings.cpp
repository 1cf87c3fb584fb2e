/*
 * Fills in default navmesh build settings and turns a caller's settings into values clamped for
 * the build. Validation copies the input and then corrects the copy in a fixed order: radius,
 * height, slope and climb first, next the voxel size, which may be derived from the radius, then
 * the tile size. The checks of agent size against voxel resolution come last because they read the
 * corrected values. Problems are collected as messages and do not stop the process; some of them
 * only warn and leave the value alone.
 */
#include "Modules/AI/NavMesh/NavMeshBuildSettings.h"
#include <cmath>
#include <cstring>
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Math/AABB.h"

namespace Tovan
{
NavMeshBuildSettings::NavMeshBuildSettings()
{
    // The storage is cleared first so that a copy to script memory carries no stray bytes.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    agentTypeID = 0;
    agentRadius = 0.5f;
    agentHeight = 2.0f;
    agentSlope = 45.0f;
    agentClimb = 0.4f;
    ledgeDropHeight = 0.0f;
    maxJumpAcrossDistance = 0.0f;
    minRegionArea = 2.0f;
    manualCellSize = 0;
    // The same value that validation derives from the default radius: 2 * 0.5 / 6.
    cellSize = 1.0f / 6.0f;
    manualTileSize = 0;
    tileSize = 256;
    accuratePlacement = 0;
    debug.m_Flags = 0;
}

namespace
{
constexpr float kMinAutomaticRadius = 0.05f;
constexpr float kMaxRecommendedSlope = 60.0f;
constexpr float kMinManualCellSize = 0.01f;
constexpr int kMinTileSize = 16;
constexpr int kMaxTileSize = 1024;
constexpr float kPi = 3.1415927f;

void Report(dynamic_array<core::string>* report, const core::string& message)
{
    if (report != nullptr)
        report->push_back(message);
}

// The checks that compare the agent's size with the voxel resolution.
void ReportResolutionConflicts(dynamic_array<core::string>* report, const NavMeshBuildSettings& out,
    const NavMeshBuildSettings& given, const AABB& bounds)
{
    const float cs = out.cellSize;
    // A voxel is half as high as it is wide, so the default width of 1/6 gives height steps of
    // 1/12.
    const float ch = cs * 0.5f;
    // Cell counts stay floats: they are whole numbers already, and a NaN or huge value from a
    // script must fail the comparisons rather than meet an undefined conversion.
    const float climbCells = std::ceil(out.agentClimb / ch);
    // The rise of the steepest slope over two voxel widths, in height steps. At 60 degrees this is
    // ceil(6.93) = 7, while a climb of 0.4 at the default voxel size is ceil(4.8) = 5, so the two
    // conflict.
    const float slopeCells = std::ceil(2.0f * std::tan(out.agentSlope * kPi / 180.0f) * cs / ch);
    if (climbCells < slopeCells)
    {
        // Inverts the slope formula for the climb at hand: 5 steps over two widths give
        // atan(1.25), about 51.3 degrees. The other remedy in the message is (7 - 1) / 12 = 0.5,
        // above which the climb rounds up to 7 steps.
        const float maxSlope = std::atan(climbCells * ch / (2.0f * cs)) / kPi * 180.0f;
        Report(report, FormatString("Step Height conflicts with Max Slope. This makes some slopes unwalkable.\n"
            "Consider decreasing Max Slope to < %.3f degrees.\nOr, increase Step Height to > %.3f.",
            double(maxSlope), double((slopeCells - 1.0f) * ch)));
    }
    if (std::ceil((out.agentHeight + out.agentClimb) / ch) > 255.0f)
        Report(report, FormatString("The NavMesh may not be generated properly as the ratio between Agent size and voxel size is large. "
            "Try setting voxel size to larger than %.3f.", double((given.agentHeight + given.agentClimb) / 255.0f * 2.0f)));
    if (std::ceil(2.0f * bounds.m_Extent.y / ch) > 65534.0f)
        Report(report, FormatString("The NavMesh may not be generated properly as the vertical dimension of your Scene is too large. "
            "Try limiting the vertical size to less than %.1f.", double(std::floor(ch * 65535.0f))));
}
}

void ValidateNavMeshBuildSettings(NavMeshBuildSettings& out, dynamic_array<core::string>* report,
    const NavMeshBuildSettings& given, const AABB& bounds)
{
    out = given;
    bool radiusRaised = false;
    if (out.manualCellSize != 0)
    {
        // Nothing is derived from the radius when the voxel size is manual, so zero is kept and
        // only negative values are raised.
        if (out.agentRadius < 0.0f)
        {
            out.agentRadius = 0.0f;
            Report(report, "The agent radius must be larger than 0.");
        }
    }
    else if (out.agentRadius < kMinAutomaticRadius)
    {
        // The automatic voxel size is a third of the radius, so a radius near zero would drive it
        // towards zero as well.
        out.agentRadius = kMinAutomaticRadius;
        radiusRaised = true;
        Report(report, "The agent radius you've set is really small, this can slow down the build.\n"
            "If you intended to allow the agent to move close to the borders and walls, please adjust voxel size in to ensure correct bake.");
    }
    if (out.agentHeight < 0.001f)
    {
        out.agentHeight = 0.001f;
        Report(report, "The agent height must be larger than zero.");
    }
    if (out.agentSlope < 0.0f)
    {
        out.agentSlope = 0.0f;
        Report(report, "The agent max slope must be larger than zero.");
    }
    if (out.agentSlope > kMaxRecommendedSlope)
        Report(report, FormatString("The maximum slope should be set to less than %.1f degrees to prevent NavMesh build artifacts on slopes.",
            double(kMaxRecommendedSlope)));
    // Tests against the corrected height, so raising a height of 0 to 0.001 also catches a climb
    // of 0.4.
    if (given.agentClimb >= out.agentHeight)
    {
        Report(report, FormatString("Step height should be less than agent height.\nClamping step height to %.1f internally when baking.",
            double(out.agentHeight)));
        out.agentClimb = out.agentHeight - 1.1920929e-7f;
    }

    bool checkResolution = true;
    if (out.manualCellSize != 0)
    {
        if (out.cellSize < kMinManualCellSize)
        {
            out.cellSize = kMinManualCellSize;
            Report(report, FormatString("The voxel size must be larger than %.4f.", double(kMinManualCellSize)));
        }
        const float cs = out.cellSize;
        // After the clamp only a NaN voxel size fails this test; it then counts as zero voxels per
        // radius and is reported below.
        const float perRadius = cs > 0.0f ? out.agentRadius / cs : 0.0f;
        if (std::floor(out.agentHeight / (cs * 0.5f)) > 250.0f)
            Report(report, FormatString("The number of voxels per agent height is too high. This will reduce the accuracy of the navmesh. "
                "Consider using voxel size of at least %.4f.", double(2.0f * out.agentHeight / 250.0f)));
        if (perRadius < 1.0f)
            Report(report, FormatString("The number of voxels per agent radius is too small. The agent may not avoid walls and ledges properly. "
                "Consider using a voxel size less than %.4f (2 voxels per agent radius).", double(0.5f * out.agentRadius)));
        else if (perRadius > 8.0f)
            Report(report, FormatString("The number of voxels per agent radius is too high. It can cause excessive build times. "
                "Consider using voxel size closer to %.4f (8 voxels per radius).", double(0.125f * out.agentRadius)));
    }
    else
    {
        // Three voxels per radius: a radius of 0.5 gives 0.1667.
        out.cellSize = 2.0f * out.agentRadius / 6.0f;
        // A raised radius has already been reported, so conflicts at the voxel size it leads to
        // are not reported on top.
        checkResolution = !radiusRaised;
    }

    if (out.manualTileSize != 0)
    {
        if (out.tileSize < kMinTileSize || out.tileSize > kMaxTileSize)
        {
            out.tileSize = out.tileSize < kMinTileSize ? kMinTileSize : kMaxTileSize;
            Report(report, FormatString("Tile size must be in range %d - %d.", kMinTileSize, kMaxTileSize));
        }
    }
    else
        out.tileSize = 256;

    if (checkResolution)
        ReportResolutionConflicts(report, out, given, bounds);
}
} // namespace Tovan
