// The block decoders against an independent implementation: Mesa's software renderer decodes the
// same seeded random blocks through glCompressedTexImage2D and glGetTexImage.
#include <gtest/gtest.h>
#include <GL/glcorearb.h>
#include <array>
#include <cstdlib>
#include <random>
#include <vector>
#include "Runtime/Image/BlockDecompression.h"
#include "Runtime/Testing/EglContext.h"

// The S3TC formats are an extension, not in the core header.
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

namespace
{
const int kBlocksPerSide = 64; // 4096 blocks
const int kSize = kBlocksPerSide * 4;

struct Gl
{
    PFNGLGENTEXTURESPROC genTextures;
    PFNGLDELETETEXTURESPROC deleteTextures;
    PFNGLBINDTEXTUREPROC bindTexture;
    PFNGLCOMPRESSEDTEXIMAGE2DPROC compressedTexImage2D;
    PFNGLGETTEXIMAGEPROC getTexImage;
    PFNGLPIXELSTOREIPROC pixelStorei;
    PFNGLGETERRORPROC getError;

    explicit Gl(const EglContext& context)
        : genTextures(context.Proc<PFNGLGENTEXTURESPROC>("glGenTextures")),
          deleteTextures(context.Proc<PFNGLDELETETEXTURESPROC>("glDeleteTextures")),
          bindTexture(context.Proc<PFNGLBINDTEXTUREPROC>("glBindTexture")),
          compressedTexImage2D(context.Proc<PFNGLCOMPRESSEDTEXIMAGE2DPROC>("glCompressedTexImage2D")),
          getTexImage(context.Proc<PFNGLGETTEXIMAGEPROC>("glGetTexImage")),
          pixelStorei(context.Proc<PFNGLPIXELSTOREIPROC>("glPixelStorei")),
          getError(context.Proc<PFNGLGETERRORPROC>("glGetError"))
    {
    }
    bool Complete() const
    {
        return genTextures && deleteTextures && bindTexture && compressedTexImage2D && getTexImage && pixelStorei && getError;
    }
};

class BlockDecoderReference : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Context.IsCurrent()) << m_Context.Failure();
        ASSERT_TRUE(m_Gl.Complete());
    }

    // What the GL implementation decodes the blocks to, read back as `type` per channel.
    template<class Channel>
    std::vector<Channel> Reference(GLenum internalFormat, const std::vector<uint8_t>& blocks, GLenum type)
    {
        GLuint texture = 0;
        m_Gl.genTextures(1, &texture);
        m_Gl.bindTexture(GL_TEXTURE_2D, texture);
        m_Gl.compressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, kSize, kSize, 0, GLsizei(blocks.size()), blocks.data());
        EXPECT_EQ(m_Gl.getError(), GLenum(GL_NO_ERROR)) << std::hex << internalFormat;
        std::vector<Channel> pixels(size_t(kSize) * kSize * 4);
        m_Gl.pixelStorei(GL_PACK_ALIGNMENT, 1);
        m_Gl.getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, type, pixels.data());
        EXPECT_EQ(m_Gl.getError(), GLenum(GL_NO_ERROR)) << std::hex << internalFormat;
        m_Gl.deleteTextures(1, &texture);
        return pixels;
    }

    template<class Channel>
    static std::vector<Channel> Engine(TextureFormat format, TextureFormat destFormat, const std::vector<uint8_t>& blocks)
    {
        std::vector<Channel> pixels(size_t(kSize) * kSize * 4);
        EXPECT_TRUE(DecompressTextureBlocks(format, destFormat, kSize, kSize, blocks.data(), kSize, kSize, pixels.data()));
        return pixels;
    }

    static std::vector<uint8_t> RandomBlocks(int blockBytes, uint32_t seed)
    {
        std::mt19937 random(seed);
        std::vector<uint8_t> blocks(size_t(kBlocksPerSide) * kBlocksPerSide * blockBytes);
        for (uint8_t& b : blocks)
            b = uint8_t(random());
        return blocks;
    }

    // Compares the first `channels` channels of every pixel within a tolerance per channel,
    // stopping after a few reports.
    template<class Channel>
    static void ExpectChannelsNear(const std::vector<Channel>& engine, const std::vector<Channel>& reference, int channels,
                                   std::array<int, 4> tolerance, const char* what)
    {
        int reported = 0;
        for (size_t p = 0; p < engine.size() / 4 && reported < 8; ++p)
        {
            for (int c = 0; c < channels; ++c)
            {
                int difference = std::abs(int(engine[p * 4 + c]) - int(reference[p * 4 + c]));
                if (difference > tolerance[c])
                {
                    ADD_FAILURE() << what << ": pixel " << p % kSize << "," << p / kSize << " channel " << c << " engine "
                                  << int(engine[p * 4 + c]) << " reference " << int(reference[p * 4 + c]);
                    ++reported;
                }
            }
        }
    }

    EglContext m_Context;
    Gl m_Gl{m_Context};
};
}

TEST_F(BlockDecoderReference, BC7IsByteExact)
{
    std::vector<uint8_t> blocks = RandomBlocks(16, 7);
    ExpectChannelsNear(Engine<uint8_t>(TextureFormat::BC7, TextureFormat::RGBA32, blocks),
                       Reference<uint8_t>(GL_COMPRESSED_RGBA_BPTC_UNORM, blocks, GL_UNSIGNED_BYTE), 4, {0, 0, 0, 0}, "BC7");
}

TEST_F(BlockDecoderReference, BC6HUnsignedWithinOneUnitInTheLastPlace)
{
    std::vector<uint8_t> blocks = RandomBlocks(16, 6);
    // Reserved mode codes are left out: the block formats leave their decoding open.
    for (size_t b = 0; b < blocks.size(); b += 16)
    {
        uint8_t code = blocks[b] & 0x1F;
        if (code == 0x13 || code == 0x17 || code == 0x1B || code == 0x1F)
            blocks[b] ^= 0x10;
    }
    ExpectChannelsNear(Engine<uint16_t>(TextureFormat::BC6H, TextureFormat::RGBAHalf, blocks),
                       Reference<uint16_t>(GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, blocks, GL_HALF_FLOAT), 4, {1, 1, 1, 1}, "BC6H");
}

TEST_F(BlockDecoderReference, BC4AndBC5ChannelsWithinTwo)
{
    // The engine writes the missing channels as 0, GL as 0 and alpha 255: compare R (and G).
    // llvmpipe interpolates the single-channel palettes with 8-bit weights and truncates, up to
    // two steps below the rounded value the engine computes (the exact palette is checked by the
    // fixed cases of BlockDecompressionTests).
    std::vector<uint8_t> bc4 = RandomBlocks(8, 4);
    ExpectChannelsNear(Engine<uint8_t>(TextureFormat::BC4, TextureFormat::RGBA32, bc4),
                       Reference<uint8_t>(GL_COMPRESSED_RED_RGTC1, bc4, GL_UNSIGNED_BYTE), 1, {2, 0, 0, 0}, "BC4");
    std::vector<uint8_t> bc5 = RandomBlocks(16, 5);
    ExpectChannelsNear(Engine<uint8_t>(TextureFormat::BC5, TextureFormat::RGBA32, bc5),
                       Reference<uint8_t>(GL_COMPRESSED_RG_RGTC2, bc5, GL_UNSIGNED_BYTE), 2, {2, 2, 0, 0}, "BC5");
}

TEST_F(BlockDecoderReference, DXTWithinOnePerColourChannel)
{
    // The DXT5 alpha palette differs by up to two for the reason above; colours and DXT1/DXT3
    // alpha agree within one.
    struct Case
    {
        TextureFormat format;
        GLenum glFormat;
        int blockBytes;
        int alphaTolerance;
    };
    const Case cases[] = {
        {TextureFormat::DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8, 0},
        {TextureFormat::DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 16, 0},
        {TextureFormat::DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16, 2},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> blocks = RandomBlocks(c.blockBytes, uint32_t(c.format));
        ExpectChannelsNear(Engine<uint8_t>(c.format, TextureFormat::RGBA32, blocks),
                           Reference<uint8_t>(c.glFormat, blocks, GL_UNSIGNED_BYTE), 4, {1, 1, 1, c.alphaTolerance},
                           GetTextureFormatDisplayName(c.format));
    }
}
