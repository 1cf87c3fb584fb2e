#pragma once
// Real materials for the node-filling benchmarks: built once on a recording device, so that the
// job-safe fills find them in the instance-id map with their shared data current, as in a frame.
#include <cstdint>
#include <vector>

namespace benchmaterials
{
// `count` built materials of one loaded one-pass shader; their instance ids. The first call
// starts the shader runtime and sets the recording device.
std::vector<int32_t> MakeBuiltMaterials(int count);
}
