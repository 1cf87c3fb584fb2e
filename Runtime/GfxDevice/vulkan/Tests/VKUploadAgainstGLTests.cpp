// The Vulkan device's texture uploads on lavapipe against the GL device's uploads of the same
// bytes on llvmpipe: every mip of every face, read back by each device after its own decode, must
// agree texel for texel. The GL side runs in a fresh process of this program (its device, context
// and capabilities record are process-wide) and prints its read-backs; the Vulkan side runs here.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/GfxDevice/opengles/GraphicsFormatOfTextureFormat.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTargetsOnLavapipe.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/VKImageTransfers.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"

namespace
{
struct UploadCase
{
    const char* name;
    int32_t textureFormat;
    int32_t dimension;   // kVKDimension2D or kVKDimensionCube; the GL device's numbering is the same
    uint32_t size;
    uint32_t mips;
    uint32_t faces;
    uint32_t texelBytes;   // of the decoded read-back
    bool cannotSampleBC3;  // the Vulkan adapter reports BC3 unsampleable, so the upload decodes on the CPU
    // The GL device allocates no level smaller than a compression block; the Vulkan image has
    // them all. Only the levels both hold are compared.
    uint32_t glLevels;
    // The two decoders round interpolated block colours and alphas differently (by one at most).
    int32_t tolerance;
};

// What the Vulkan image tests upload: a full mip chain, a compressed texture decoded on the CPU
// (its two mips smaller than a block exist on the Vulkan side only), a cube and a single-channel
// texture.
const UploadCase kCases[] = {
    {"RGBA32", 4, kVKDimension2D, 64, 7, 1, 4, false, 7, 0},
    {"DXT5", 12, kVKDimension2D, 8, 4, 1, 4, true, 2, 1},
    {"RGBA32Cube", 4, kVKDimensionCube, 4, 3, 6, 4, false, 3, 0},
    {"Alpha8", 1, kVKDimension2D, 16, 5, 1, 1, false, 5, 0},
};

using Texels = std::vector<uint8_t>;
using ReadbackKey = std::tuple<std::string, uint32_t, uint32_t>;   // case, face, mip

uint32_t MipEdge(const UploadCase& test, uint32_t mip) { return std::max<uint32_t>(test.size >> mip, 1); }

uint64_t SourceFaceBytes(const UploadCase& test)
{
    uint64_t total = 0;
    for (uint32_t mip = 0; mip < test.mips; ++mip)
        total += uint64_t(CalculateImageMipLevelSize(int(test.size), int(test.size), TextureFormat(test.textureFormat), int(mip)));
    return total;
}

Texels SourceBytes(const UploadCase& test)
{
    Texels bytes(size_t(SourceFaceBytes(test) * test.faces));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + (i >> 8) * 13);
    return bytes;
}

// ---- the GL device on llvmpipe, in the fresh process ----

// A whole level; a cube's level holds its six faces one after the other.
typedef void (*GetTextureImageFunction)(uint32_t texture, int32_t level, uint32_t format, uint32_t type, int32_t bufferSize, void* pixels);
typedef uint32_t (*GetErrorFunction)();

void PrintReadback(const UploadCase& test, uint32_t face, uint32_t mip, const Texels& texels)
{
    std::string hex;
    hex.reserve(texels.size() * 2);
    static const char kDigits[] = "0123456789abcdef";
    for (uint8_t byte : texels)
    {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 15]);
    }
    printf("gl-readback %s %u %u %s\n", test.name, face, mip, hex.c_str());
}

const int kNoGLContext = 77;

int PrintGLReadbacks()
{
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    if (!run.Ready())
        return kNoGLContext;
    CHILD_CHECK_CODE(run.device->Init(12), 11);
    GfxDeviceGLES& device = *run.device;
    const auto getImage = run.egl.Proc<GetTextureImageFunction>("glGetTextureImage");
    const auto getError = run.egl.Proc<GetErrorFunction>("glGetError");
    CHILD_CHECK_CODE(getImage != nullptr && getError != nullptr, 12);
    device.GetApi().gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const UploadCase& test : kCases)
    {
        const Texels source = SourceBytes(test);
        TextureUploadDesc desc = TextureUploadDesc();
        desc.dimension = test.dimension;
        desc.data = source.data();
        desc.dataSize = source.size();
        desc.width = desc.height = int32_t(test.size);
        desc.graphicsFormat = GetTextureFormatGraphicsFormats(test.textureFormat).linear;
        desc.mipCount = int32_t(test.mips);
        desc.depth = 1;
        desc.imageSize = SourceFaceBytes(test);
        const TextureID id = device.CreateTextureID();
        if (test.dimension == kVKDimensionCube)
            device.UploadTextureCube(id, desc);
        else
            device.UploadTexture2D(id, desc);
        const GLTextureRecord* record = FindGLTextureRecord(id);
        CHILD_CHECK_CODE(record != nullptr && record->name != 0, 20);
        printf("gl-levels %s %d\n", test.name, record->mipCount);
        for (uint32_t mip = 0; mip < uint32_t(record->mipCount); ++mip)
        {
            const size_t faceBytes = size_t(MipEdge(test, mip)) * MipEdge(test, mip) * test.texelBytes;
            Texels level(faceBytes * test.faces);
            getImage(record->name, int32_t(mip), test.texelBytes == 1 ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE, int32_t(level.size()), level.data());
            const uint32_t error = getError();
            if (error != 0)
                fprintf(stderr, "glGetTextureImage of %s mip %u: error 0x%x\n", test.name, mip, error);
            CHILD_CHECK_CODE(error == 0, 21);
            for (uint32_t face = 0; face < test.faces; ++face)
                PrintReadback(test, face, mip, Texels(level.begin() + faceBytes * face, level.begin() + faceBytes * (face + 1)));
        }
        device.DeleteTexture(id);
    }
    return 0;
}

struct GLReadbacks
{
    std::map<std::string, uint32_t> levels;
    std::map<ReadbackKey, Texels> texels;
};

GLReadbacks ParseReadbacks(const std::string& output)
{
    GLReadbacks readbacks;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::string tag, name, hex;
        uint32_t face = 0, mip = 0;
        if (!(fields >> tag >> name))
            continue;
        if (tag == "gl-levels" && fields >> mip)
            readbacks.levels[name] = mip;
        if (tag != "gl-readback" || !(fields >> face >> mip >> hex) || hex.size() % 2 != 0)
            continue;
        Texels texels(hex.size() / 2);
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = uint8_t(std::stoul(hex.substr(i * 2, 2), nullptr, 16));
        readbacks.texels[ReadbackKey(name, face, mip)] = std::move(texels);
    }
    return readbacks;
}

// ---- the Vulkan device on lavapipe ----

class UploadsOnLavapipeAndLlvmpipe : public VulkanTargetsOnLavapipe
{
protected:
    void SetUp() override
    {
        // First, so that the fresh process meets no Vulkan state and ends here.
        m_GLRun = RunInFreshProcess(&PrintGLReadbacks);
        VulkanTargetsOnLavapipe::SetUp();
        if (m_Context != nullptr)
            m_Cmd = MakeCommandBuffer();
    }
    void TearDown() override
    {
        if (m_Cmd != nullptr)
        {
            SubmitFrame(*m_Cmd);
            delete m_Cmd;
        }
        VulkanTargetsOnLavapipe::TearDown();
    }

    VKImage* Upload(const UploadCase& test, const Texels& source)
    {
        VKTextureData data;
        data.bytes = source.data();
        data.size = source.size();
        data.count = test.faces;
        std::optional<ScopedFormatsWithoutBC3> withoutBC3;
        if (test.cannotSampleBC3)
            withoutBC3.emplace(m_Context->physicalDevice);
        return m_Images->CreateTextureImage(*m_Cmd, test.dimension, data, Extent3D{test.size, test.size, 1}, test.textureFormat, 0, test.mips, 0);
    }

    // One mip of one layer, tightly packed.
    Texels ReadBack(VKImage& image, uint32_t layer, uint32_t mip)
    {
        const Extent3D extent = Extent3D::MipExtent(image.GetExtent(), image.GetViewFormat(), mip);
        const uint64_t size = GetVkFormatRegionSize(image.GetViewFormat(), extent.width, extent.height, 1);
        VKBufferResource* buffer = m_Buffers->CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        EXPECT_NE(buffer, nullptr);
        if (buffer == nullptr)
            return {};
        {
            ScopedImageLayout scope(*m_Cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            VkBufferImageCopy region = {};
            region.imageSubresource = image.GetSubresourceLayers(int32_t(layer), int32_t(mip));
            region.imageExtent = {extent.width, extent.height, 1};
            m_Cmd->CopyImageToBuffer(image.GetHandle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer->GetBuffer(), 1, &region);
        }
        buffer->Stamp(m_Cmd->GetFenceValue());
        image.Stamp(m_Cmd->GetFenceValue());
        SubmitFrame(*m_Cmd);
        m_Queue->ReleaseCompleted();
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer->GetMemory().mapped);
        Texels texels(bytes, bytes + size);
        ReleaseWhenUnused(buffer);
        return texels;
    }

    ChildResult m_GLRun;
    VKCommandBuffer* m_Cmd = nullptr;
};
}

TEST_F(UploadsOnLavapipeAndLlvmpipe, EveryMipReadsBackAsTheGLDeviceReadsItsOwnUpload)
{
    if (m_GLRun.exitCode == kNoGLContext)
        GTEST_SKIP() << "no GL context on llvmpipe";
    // The GL side's failed check is at the end of its output, after the driver's report.
    ASSERT_EQ(m_GLRun.exitCode, 0) << m_GLRun.output.substr(m_GLRun.output.size() - std::min<size_t>(m_GLRun.output.size(), 2000));
    const GLReadbacks gl = ParseReadbacks(m_GLRun.output);
    for (const UploadCase& test : kCases)
    {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(gl.levels.count(test.name) != 0 ? gl.levels.at(test.name) : 0u, test.glLevels);
        const Texels source = SourceBytes(test);
        VKImage* image = Upload(test, source);
        ASSERT_NE(image, nullptr);
        for (uint32_t face = 0; face < test.faces; ++face)
        {
            for (uint32_t mip = 0; mip < test.glLevels; ++mip)
            {
                SCOPED_TRACE(testing::Message() << "face " << face << " mip " << mip);
                const auto found = gl.texels.find(ReadbackKey(test.name, face, mip));
                ASSERT_NE(found, gl.texels.end());
                const Texels vulkan = ReadBack(*image, face, mip);
                const uint32_t edge = MipEdge(test, mip);
                ASSERT_EQ(vulkan.size(), size_t(edge) * edge * test.texelBytes);
                ASSERT_EQ(found->second.size(), vulkan.size());
                size_t differing = 0, first = vulkan.size();
                for (size_t i = 0; i < vulkan.size(); ++i)
                {
                    if (std::abs(int32_t(vulkan[i]) - int32_t(found->second[i])) > test.tolerance)
                    {
                        first = std::min(first, i);
                        ++differing;
                    }
                }
                EXPECT_EQ(differing, 0u) << "first at byte " << first << ": Vulkan " << int(vulkan[first]) << ", GL " << int(found->second[first]);
            }
        }
        ReleaseWhenUnused(image);
    }
}
