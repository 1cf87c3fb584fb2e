/*
 * Writes the objects of one system or probe set to files named by its hash, one file per object.
 * Both public functions pass the objects that are present to WriteGIFile, which makes the
 * sub-folder, opens the file, lets a lambda write into a buffered stream and logs a failure. One
 * failed file does not stop the others, but it turns the result to false.
 */
#include "Runtime/GI/Enlighten/GIDataWriter.h"
#include "External/GIKit/EnlightenData.h"
#include "External/GIKit/GeoTextures.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/GI/Enlighten/GIChartMap.h"
#include "Runtime/GI/Enlighten/GIFilePaths.h"
#include "Runtime/GI/Enlighten/GIFileStream.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"

namespace
{
template<class WriteFunction>
bool WriteGIFile(const core::string& folder, const Hash128& hash, const char* extension, WriteFunction write)
{
    // The folder is used as given here, without the data-folder lookup that OpenGIFile does for
    // reading.
    core::string path = JoinPath(folder, GetGIFilePath(hash, core::string(extension)));
    if (!CreateDirectoryRecursive(GetParentPath(path)))
    {
        ErrorStringFormat("Could not create the GI folder of '%s'", path.c_str());
        return false;
    }
    File file;
    bool ok = file.Open(path.c_str(), kFileOpenWrite);
    if (ok)
    {
        GIFileStream stream(file);
        // The explicit Flush is needed because a small file may sit wholly in the stream's
        // 4,096-byte window until now, and the flush in the destructor cannot report a failure.
        ok = write(stream) && stream.Flush() && stream.IsOk();
    }
    file.Close();
    if (!ok)
        ErrorStringFormat("Could not write the GI file '%s'", path.c_str());
    return ok;
}
}  // namespace

bool WriteGISystemFiles(const core::string& folder, const Hash128& hash, const GISystemFiles& files)
{
    // With no member set, nothing is written and the answer is true.
    bool ok = true;
    if (files.inputWorkspace != nullptr)
        ok = WriteGIFile(folder, hash, "iws.sse", [&](GIFileStream& s) { return Enlighten::WriteInputWorkspace(s, *files.inputWorkspace); }) && ok;
    if (files.visibilityData != nullptr)
        ok = WriteGIFile(folder, hash, "vis", [&](GIFileStream& s) { return Enlighten::WriteVisibilityData(s, files.visibilityData); }) && ok;
    if (files.systemCore != nullptr)
        ok = WriteGIFile(folder, hash, "rsc.sse", [&](GIFileStream& s) { return Enlighten::WriteRadSystemCore(s, *files.systemCore); }) && ok;
    if (files.materialData != nullptr)
        ok = WriteGIFile(folder, hash, "caw", [&](GIFileStream& s) { return Enlighten::WriteClusterAlbedoWorkspaceMaterialData(s, *files.materialData); }) && ok;
    if (files.rgbxTexture != nullptr)
        ok = WriteGIFile(folder, hash, "rgb", [&](GIFileStream& s) { return files.rgbxTexture->Save(s); }) && ok;
    if (files.chartMap != nullptr)
        ok = WriteGIFile(folder, hash, "ecm", [&](GIFileStream& s) { return WriteGIChartMap(*files.chartMap, s); }) && ok;
    return ok;
}

bool WriteGIProbeSetFiles(const core::string& folder, const Hash128& hash, const Enlighten::RadProbeSetCore* core,
                          const ProbeSetPosition* positions, uint32_t positionCount)
{
    bool ok = true;
    if (core != nullptr)
        ok = WriteGIFile(folder, hash, "rpc.sse", [&](GIFileStream& s) { return Enlighten::WriteRadProbeSetCore(s, *core); }) && ok;
    if (positions != nullptr || positionCount == 0)
        ok = WriteGIFile(folder, hash, "pos", [&](GIFileStream& s) {
                 // The count goes first, as 4 bytes, so a probe set without positions still gets a
                 // file, holding just those 4 bytes.
                 return s.Write(&positionCount, sizeof(positionCount), 1) == 1 &&
                        (positionCount == 0 || s.Write(positions, sizeof(ProbeSetPosition), positionCount) == positionCount);
             }) && ok;
    return ok;
}
