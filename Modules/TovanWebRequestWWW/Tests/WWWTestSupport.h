#pragma once
// What the legacy download tests share: a loopback server that also serves the files a test
// writes into its folder, and a bundle of three assets packed by the engine's archive writer.
#include <string>
#include <vector>
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Testing/Serialization/PersistentManagerTestSupport.h"
#include "Runtime/Testing/WebTestServer.h"

namespace wwwtests
{
// The shared server; its folder is where tests put the files it serves at "/<name>".
WebTestServer& FileServer();
const std::string& ServedFolder();
void WriteServedFile(const std::string& name, const std::string& bytes);
// How often "/<name>" was asked for.
int ServedHits(const std::string& name);
std::string Url(const std::string& pathAndQuery);
// Bytes i % 251, as the server's "/bytes" route sends them.
std::string PatternBytes(size_t count);

// Bundles with a serialized file of a bundle object and three assets (local ids 2 to 4) beside a
// resource node of `padding` hard-to-compress bytes, LZ4 blocks of 16 KiB.
class BundleTest : public persistenttests::PersistentManagerTest
{
protected:
    static constexpr const char* kFileName = "CAB-www";
    void SetUp() override;
    void TearDown() override;
    std::string PackBundle(size_t padding, bool compressible = false);
    // The three assets of a loaded bundle resolve to objects.
    void ExpectAssetsLoad();

    std::vector<InstanceID> bundles;
    std::string serialized;
};
}
