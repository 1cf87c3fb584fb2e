#pragma once
// The light probe set the builder writes into a game's resources: four probes, the tetrahedron
// they span and its four outer cells, with black coefficients and unoccluded probes.
class LightProbes;

namespace databuilder
{
void FillFourProbeSet(LightProbes& probes);
}
