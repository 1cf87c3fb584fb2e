#pragma once
// The archive of an asset bundle as the data-folder builder writes it: one LZ4 block holding the
// bundle's serialized file and the resource files its objects name through the archive's mount
// path.
#include <string>
#include <utility>
#include <vector>

namespace databuilder
{
// The whole file's bytes, the file deleted; empty (logged) when it cannot be read. The builder
// writes a bundle's files with the engine's serializer first, then takes them back into the archive.
std::string TakeBackFile(const std::string& path);

// Writes the archive at bundlePath: the serialized file's node, then each resource node with its
// bytes. False (logged) when it cannot be written.
[[nodiscard]] bool WriteBundleArchive(const std::string& bundlePath, const std::string& serializedNode, const std::string& serialized,
                                      const std::vector<std::pair<std::string, std::string>>& resources);
}
