/*
 * Fills GraphicsCaps from the current GL context. DetectGLCapabilities drives the work: it finds
 * the context's version, lowers the requested level to fit, and stops early if no level is left.
 * It then reads the identity strings, derives the GPU family from them, estimates video memory,
 * and hands the partly filled caps to ApplyGLCapabilityRules and DetectGLFormatSupport. The order
 * matters, because the family tests search the strings, and the rules read the family flags, the
 * forced-clamp flag and the starting shader feature mask. The rules in turn call back into
 * HasTextureStorage, PrintDeviceInformation and QueryFramebufferBits.
 */
#include "Runtime/GfxDevice/opengles/GLCapabilityDetection.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Files/BoundedFile.h"
#include "Runtime/GfxDevice/opengles/GLCapabilityRules.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLFormatSupport.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GLLoader.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int32_t kBackEndValues[3] = {134, 1, 4};
const int kDrmLineLimit = 8192;
const float kDefaultVideoMemoryMB = 512.0f;
const float kMinimumVideoMemoryMB = 128.0f;
const int kDefaultLineLength = -1;

// The first line, at most kDrmLineLimit characters of it, as a hexadecimal number; the number
// ends at the line's end, so reading past it changes nothing.
uint32_t ReadHexFile(const char* path)
{
    core::string line(kMemTempAlloc);
    if (ReadBoundedTextFile(path, kDrmLineLimit, line, OversizedFile::kKeepFirst) != BoundedReadStatus::kRead)
        return 0;
    // Base 16 accepts an optional 0x prefix, so "0x1a2b" gives 6699. Text that does not start with
    // a hexadecimal number gives 0, the same answer as an unreadable file.
    return uint32_t(strtoul(line.c_str(), nullptr, 16));
}

// Splits at spaces into at most four parts; the fourth keeps the rest of the text.
int SplitVersionString(const char* text, core::string parts[4])
{
    int count = 0;
    const char* cursor = text;
    while (*cursor != '\0' && count < 4)
    {
        while (*cursor == ' ')
            ++cursor;
        // Trailing spaces end the split here, so they do not count as an empty part.
        if (*cursor == '\0')
            break;
        // With three parts stored, the remainder goes in whole, spaces included: "OpenGL ES 3.2
        // build 7" gives "OpenGL", "ES", "3.2" and "build 7".
        if (count == 3)
        {
            parts[count++] = cursor;
            break;
        }
        const char* end = strchr(cursor, ' ');
        const size_t length = end != nullptr ? size_t(end - cursor) : strlen(cursor);
        parts[count++] = core::string(cursor, length);
        cursor += length;
    }
    return count;
}

void ReadVersionStrings(GraphicsCaps& caps, GLFunctionsGLES& wrapper)
{
    const char* vendor = wrapper.GetString(kGLStringVendor);
    const char* renderer = wrapper.GetString(kGLStringRenderer);
    const char* version = wrapper.GetString(kGLStringVersion);
    // A null answer becomes an empty string, so the substring searches that follow find nothing
    // instead of reading through a null pointer.
    caps.vendorString = vendor != nullptr ? vendor : "";
    caps.rendererString = renderer != nullptr ? renderer : "";
    caps.versionString = version != nullptr ? version : "";
    // Must be set before the rules run: ApplyGLCapabilityRules copies it into its RuleContext, and
    // DetectGLFormatSupport receives it as an argument.
    caps.gl.forceClamped = HasCommandLineOption("force-clamped");
    caps.driverVersionString = "n/a";

    caps.gl.esVersion = 0;
    core::string parts[4];
    const int count = SplitVersionString(caps.versionString.c_str(), parts);
    // Only the "OpenGL ES x.y" form sets esVersion, and atoi stops at the dot, so "3.2" is stored
    // as 3. A desktop string such as "4.6.0 ..." leaves it at 0 and the driver version at "n/a".
    if (count >= 3 && parts[0] == "OpenGL" && parts[1] == "ES")
    {
        caps.gl.esVersion = atoi(parts[2].c_str());
        if (count == 4)
            caps.driverVersionString = parts[3];
    }
    // Desktop strings start with the bare number, so the API name is put in front; ES strings
    // already carry it.
    if (count >= 1 && parts[0] == "OpenGL")
        caps.fullVersionString = caps.versionString;
    else
        caps.fullVersionString = core::string("OpenGL ") + caps.versionString;
}

bool Contains(const core::string& text, const char* part)
{
    return strstr(text.c_str(), part) != nullptr;
}

// Sets the family flags by case-sensitive substring search, so ReadVersionStrings has to run
// first. Several flags can be true at once, and an unknown GPU leaves them all false.
void DetectGpuFamily(GraphicsCaps& caps, int32_t level)
{
    GraphicsCapsGL& gl = caps.gl;
    const core::string& renderer = caps.rendererString;
    gl.isVideoCore = Contains(renderer, "VideoCore");
    gl.isPowerVR = Contains(renderer, "PowerVR");
    gl.isMali = Contains(renderer, "Mali");
    gl.isAdreno = Contains(renderer, "Adreno");
    gl.isTegra = Contains(renderer, "Tegra");
    gl.isIntel = Contains(renderer, "Intel");
    gl.isNvidia = Contains(renderer, "NVIDIA");
    gl.isAmd = Contains(renderer, "AMD") || Contains(renderer, "ATI");
    gl.isVivante = Contains(caps.vendorString, "Vivante");
    // The old-GPU list is consulted only at the ES 2.0 level; at higher levels the flag is false
    // whatever the renderer is called.
    gl.isOldMobileGpu = IsGLES2Level(level) && IsOldMobileGpu(caps);
    caps.isTiledGpu = gl.isPowerVR || gl.isAdreno || gl.isVivante || gl.isMali;
    caps.isPowerVRGpu = gl.isPowerVR;
    gl.adrenoRules = gl.isAdreno;
    gl.powerVROrMaliRules = gl.isPowerVR || gl.isMali;
    gl.isGLDevice = true;
}

// OpenGL ES 2.0 and desktop 2.x contexts do not know the version queries; their version string
// ("OpenGL ES 2.0 ..." or "2.1 ...") still names the version.
void ReadVersionFromString(GLFunctionsGLES& wrapper, uint32_t& major, uint32_t& minor)
{
    const char* version = wrapper.GetString(kGLStringVersion);
    if (version == nullptr)
        return;
    const char* kESPrefix = "OpenGL ES ";
    if (strncmp(version, kESPrefix, strlen(kESPrefix)) == 0)
        version += strlen(kESPrefix);
    unsigned int parsedMajor = 0;
    unsigned int parsedMinor = 0;
    // Both numbers must parse before either is stored. Otherwise the caller keeps its 0, which
    // ClampGLLevelToContext refuses for a desktop request and lets through for an ES one.
    if (sscanf(version, "%u.%u", &parsedMajor, &parsedMinor) == 2)
    {
        major = parsedMajor;
        minor = parsedMinor;
    }
}

// Has to match the signature of glXQueryCurrentRendererIntegerMESA, because the looked-up address
// is cast to this type and called. A nonzero result means that value was written.
typedef int (*QueryRendererIntegerFunction)(int attribute, unsigned int* value);

// Tries up to three sources in turn, and a later one that answers replaces an earlier one. The NVX
// and ATI queries report kilobytes, hence the division by 1024, while the MESA query already
// reports megabytes.
float DetectVideoMemoryMB(GLFunctionsGLES& wrapper)
{
    float memoryMB = 0.0f;
    if (wrapper.HasExtension("GL_NVX_gpu_memory_info"))
        memoryMB = float(wrapper.GetInteger(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX) / 1024);
    if (wrapper.HasExtension("GL_ATI_meminfo"))
    {
        // The query answers four integers; the first is the free pool size.
        GLint values[4] = {};
        wrapper.gl.glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, values);
        memoryMB = float(values[0] / 1024);
    }
    if (wrapper.HasExtension("GLX_MESA_query_renderer"))
    {
        auto query = reinterpret_cast<QueryRendererIntegerFunction>(GetGLProcAddress("glXQueryCurrentRendererIntegerMESA"));
        unsigned int value = 0;
        if (query != nullptr && query(GLX_RENDERER_VIDEO_MEMORY_MESA, &value))
            memoryMB = float(value);
    }
    // No answer, or an answer of 0, becomes 512 MB. A small real answer is raised to the floor
    // instead, so 65536 KB is 64 MB and is returned as 128.
    if (memoryMB <= 0.0f)
        memoryMB = kDefaultVideoMemoryMB;
    if (memoryMB < kMinimumVideoMemoryMB)
        memoryMB = kMinimumVideoMemoryMB;
    return memoryMB;
}
}

int32_t ClampGLLevelToContext(int32_t requested, int32_t major, int32_t minor)
{
    // Levels above kGLLevelES31AEP are the desktop ones. They are refused below 3.2, whereas ES
    // requests are only ever lowered.
    if (requested > kGLLevelES31AEP)
    {
        if (major < 3 || (major == 3 && minor < 2))
            return kGLLevelNone;
        // Minor versions below 2 have already been refused, so minor <= 2 means exactly 3.2 here.
        if (major == 3)
            return minor <= 2 ? kGLLevelCore32 : (requested < kGLLevelCore33 ? requested : kGLLevelCore33);
        if (major == 4)
        {
            // Relies on the 4.x levels being numbered consecutively from kGLLevelCore40. On a 4.3
            // context the offer is kGLLevelCore40 + 3, so a request for kGLLevelCore45 drops to
            // that, while a request for kGLLevelCore40 stays.
            const int32_t offered = kGLLevelCore40 + minor;
            return requested < offered ? requested : offered;
        }
        return requested < kGLLevelCore45 ? requested : kGLLevelCore45;
    }
    if (major == 2)
        return requested < kGLLevelES2 ? requested : kGLLevelES2;
    if (major == 3 && minor == 0)
        return requested < kGLLevelES3 ? requested : kGLLevelES3;
    // An ES request on 3.1 or above passes unchanged, as does one whose context version could not
    // be read.
    return requested;
}

void PrintDeviceInformation(const GraphicsCaps& caps, GLFunctionsGLES& wrapper)
{
    PrintConsole("Renderer: %s\n", caps.rendererString.c_str());
    PrintConsole("Vendor:   %s\n", caps.vendorString.c_str());
    PrintConsole("Version:  %s\n", caps.versionString.c_str());
    PrintConsole("GLES:     %d\n", int(caps.gl.esVersion));
    core::string extensions;
    GetGLExtensionString(extensions, wrapper);
    if (!extensions.empty())
        PrintConsoleLines(extensions.c_str(), kDefaultLineLength);
    else
        PrintConsole("glGetString(GL_EXTENSIONS) - failure\n");
}

GLDetectionResult DetectGLCapabilities(GraphicsCaps& caps, int32_t& level)
{
    GLFunctionsGLES& wrapper = *CurrentGLFunctionsGLES;
    GraphicsCapsGL& gl = caps.gl;
    if (level == kGLLevelES2)
    {
        gl.majorVersion = 2;
        gl.minorVersion = 0;
    }
    else
    {
        gl.majorVersion = uint32_t(wrapper.GetInteger(GL_MAJOR_VERSION));
        gl.minorVersion = uint32_t(wrapper.GetInteger(GL_MINOR_VERSION));
        if (gl.majorVersion == 0)
            ReadVersionFromString(wrapper, gl.majorVersion, gl.minorVersion);
    }
    // Kept because the clamp overwrites level, and the checks and the error message below still
    // need the original request.
    const int32_t requested = level;
    level = ClampGLLevelToContext(level, int32_t(gl.majorVersion), int32_t(gl.minorVersion));
    gl.level = level;
    // Tested before the clamped level, since an absent request also clamps to kGLLevelNone and
    // would otherwise be reported as a context that is too old.
    if (requested == kGLLevelNone)
    {
        ErrorString("No OpenGL level was requested for the OpenGL device.");
        return kGLDetectionContextTooOld;
    }
    if (level == kGLLevelNone)
    {
        ErrorStringFormat("OpenGL %u.%u is too old for the requested %s device; OpenGL 3.2 is the least it needs.",
                          gl.majorVersion, gl.minorVersion, GetGLLevelDisplaySuffix(requested).c_str());
        return kGLDetectionContextTooOld;
    }

    for (int i = 0; i < 3; ++i)
        caps.backEndValues[i] = kBackEndValues[i];
    // The starting mask comes from the level's table entry. The rules then set and clear single
    // bits in it, so this assignment must come before them.
    caps.shaderFeatureMask = GetGLLevelVersion(level).shaderFeatureMask;
    QueryDrmDeviceIds(caps.vendorId, caps.deviceId);
    ReadVersionStrings(caps, wrapper);
    DetectGpuFamily(caps, level);
    caps.videoMemoryMB = DetectVideoMemoryMB(wrapper);
    // GL_STEREO is a desktop query, so the level is tested first and an ES context is not asked.
    caps.hasStereo = IsDesktopGLLevel(level) && wrapper.GetInteger(GL_STEREO) == 1;

    ApplyGLCapabilityRules(caps, level, wrapper);
    DetectGLFormatSupport(caps, level, gl.forceClamped);
    return kGLDetectionSucceeded;
}

bool HasTextureStorage(int32_t esVersion, int32_t level, bool clamped)
{
    // These levels have texture storage in core, so they answer true even when clamped; below them
    // it depends on extensions.
    if (IsGLES3Level(level) || IsLevelBetween(level, 9, kGLLevelCore45))
        return true;
    if (clamped)
        return false;
    GLFunctionsGLES& wrapper = *CurrentGLFunctionsGLES;
    if (wrapper.HasExtension("GL_ARB_texture_storage"))
        return true;
    if (!wrapper.HasExtension("GL_EXT_texture_storage"))
        return false;
    // At the ES 2.0 level the EXT extension alone is not enough. A driver whose version string
    // says "OpenGL ES 3.0" passes through esVersion 3, even though the device runs at the lower
    // level.
    return !IsGLES2Level(level) || wrapper.HasExtension("GL_APPLE_texture_max_level") || esVersion > 2;
}

bool IsOldMobileGpu(const GraphicsCaps& caps)
{
    // Matched as substrings, so an entry can cover a series: "Adreno (TM) 2" matches "Adreno (TM)
    // 225" but not "Adreno (TM) 320".
    static const char* const kOldGpus[] = {
        "Mali-200", "Mali-300", "Mali-400", "Mali-450", "Mali-470", "PowerVR SGX", "Adreno (TM) 2",
        "Tegra 3", "Tegra 4", "Vivante GC1000", "VideoCore IV", "Bluestacks",
    };
    for (const char* name : kOldGpus)
    {
        if (Contains(caps.rendererString, name))
            return true;
    }
    return false;
}

void QueryDrmDeviceIds(uint32_t& vendor, uint32_t& device)
{
    device = ReadHexFile("/sys/class/drm/card0/device/device");
    vendor = ReadHexFile("/sys/class/drm/card0/device/vendor");
}

void QueryFramebufferBits(FramebufferBitsGLES& result, GLFunctionsGLES& wrapper)
{
    // Fields whose queries are skipped below must read as 0, and callers may pass an uninitialised
    // struct.
    memset(&result, 0, sizeof(result));
    // The two flags tested below come from GetGraphicsCaps(), not from a parameter, so what gets
    // queried depends on what that object holds at the time of the call.
    const GraphicsCaps& caps = GetGraphicsCaps();
    result.red = wrapper.GetInteger(GL_RED_BITS);
    result.green = wrapper.GetInteger(GL_GREEN_BITS);
    result.blue = wrapper.GetInteger(GL_BLUE_BITS);
    result.alpha = wrapper.GetInteger(GL_ALPHA_BITS);
    result.depth = wrapper.GetInteger(GL_DEPTH_BITS);
    result.stencil = wrapper.GetInteger(GL_STENCIL_BITS);
    if (caps.hasMultisampledRenderTargets)
    {
        result.samples = wrapper.GetInteger(GL_SAMPLES);
        result.sampleBuffers = wrapper.GetInteger(GL_SAMPLE_BUFFERS);
    }
    // These enums belong to GL_NV_coverage_sample; asking for them without the extension would
    // raise a GL error.
    if (caps.gl.nvCoverageSample)
    {
        result.coverageSamples = wrapper.GetInteger(GL_COVERAGE_SAMPLES_NV);
        result.coverageBuffers = wrapper.GetInteger(GL_COVERAGE_BUFFERS_NV);
    }
}
