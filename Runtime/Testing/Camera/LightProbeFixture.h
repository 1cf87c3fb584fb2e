#pragma once
// Probe sets written by the independent Python writer (light_probe_fixture.py beside the light
// probe tests): four probes, one inner tetrahedron and its four outer cells unless options say
// otherwise. The tests that run it need TOVAN_SOURCE_DIR (set by CTest).
#include <cstdint>
#include <string>
#include <vector>

class LightProbes;

namespace lightprobetest
{
struct ProbeFixture
{
    std::vector<uint8_t> file;
    std::string expectations;
};

// The script's file and expectations with the given options; a failed run is a test failure.
ProbeFixture WriteProbeFixture(const std::vector<std::string>& options = {});
// A new set read from the fixture's file (the caller destroys it); `throughTree` tells which
// reader took it.
LightProbes* ReadProbeFixture(const ProbeFixture& fixture, bool* throughTree = nullptr);
// Makes the set the current one through the lightmap settings in the manager context (made here
// when there are none); null: no current set, and the settings made here go.
void UseAsCurrentLightProbes(LightProbes* set);
}
