// The probe sets the builder writes: the GI box's 8 probes in 5 tetrahedra with the outer cells
// across its 12 hull faces pass the set's checks, and the cell search finds points inside and
// outside the cube.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Camera/LightProbes/LightProbeSetValidation.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "tools/data-folder-builder/LightProbeResource.h"
#include "tools/gibake/GIBake.h"

// Turns the GI box's flat list of floats into positions, has FillProbeSet build a probe set from
// them and the box's cell table, and checks the stored result in two stages. The structure comes
// first: the validator finds no problem, the cell count is right and no neighbour link is left
// open. Then FindTetrahedron is asked about three points inside the cube and three outside it. For
// the inside points, the returned weights must rebuild the point from the same positions that
// filled the set.
TEST(ProbeSetFill, TheGIBoxsProbesMakeASoundSetWhoseSearchFindsItsCells)
{
    playertests::EnsurePlayerObjectModel();
    LightProbes* probes = NewObject<LightProbes>();
    const std::vector<float>& corners = gibake::BoxProbes().positions;
    std::vector<Vector3f> positions;
    // The bound i + 2 < size keeps an incomplete last triple from being read and makes no pass on
    // an empty list.
    for (size_t i = 0; i + 2 < corners.size(); i += 3)
        positions.push_back(Vector3f(corners[i], corners[i + 1], corners[i + 2]));
    databuilder::FillProbeSet(*probes, positions.data(), int(positions.size()), gibake::kBoxProbeCells, gibake::kBoxProbeCellCount);
    const LightProbeData& data = probes->GetData();
    EXPECT_EQ(ValidateLightProbeSet(data, probes->GetBakedCoefficients().size(), 0), LightProbeSetProblem::kNone);
    ASSERT_EQ(data.m_Tetrahedralization.m_Tetrahedra.size(), 5u + 12u);
    for (const Tetrahedron& cell : data.m_Tetrahedralization.m_Tetrahedra)
        for (int k = 0; k < 4; ++k)
            EXPECT_GE(cell.neighbors[k], 0);
    struct Case
    {
        Vector3f point;
        bool inside;
    } cases[] = {{Vector3f(2, 2, 2), true}, {Vector3f(0.7f, 0.6f, 3.2f), true}, {Vector3f(3.4f, 1.0f, 0.6f), true},
                 {Vector3f(2, 2, 5), false}, {Vector3f(-1, 2, 2), false}, {Vector3f(6, 6, -3), false}};
    for (const Case& c : cases)
    {
        int32_t cell = 0;
        Vector4f weights;
        float rayParameter = 0;
        data.FindTetrahedron(c.point, cell, weights, rayParameter);
        ASSERT_GE(cell, 0);
        ASSERT_LT(cell, 17);
        // The inner cells are stored first, so the index alone tells the sides apart: 0 to 4 is
        // inside the cube, 5 to 16 is outside.
        EXPECT_EQ(cell < 5, c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
        if (!c.inside)
            continue;
        // Inside, the weights are barycentric: they rebuild the point from the cell's probes.
        const Tetrahedron& found = data.m_Tetrahedralization.m_Tetrahedra[size_t(cell)];
        const float w[4] = {weights.x, weights.y, weights.z, weights.w};
        Vector3f rebuilt(0, 0, 0);
        for (int k = 0; k < 4; ++k)
        {
            // The small slack allows for rounding when a point lies on or near a face, where a
            // weight is close to zero.
            EXPECT_GE(w[k], -1e-4f);
            rebuilt = rebuilt + positions[size_t(found.indices[k])] * w[k];
        }
        EXPECT_NEAR(rebuilt.x, c.point.x, 1e-3f);
        EXPECT_NEAR(rebuilt.y, c.point.y, 1e-3f);
        EXPECT_NEAR(rebuilt.z, c.point.z, 1e-3f);
    }
    DestroySingleObject(probes);
}
