/*
 * Translates the engine's graphics, texture, render-texture, depth and vertex format codes into
 * VkFormat values, and answers size, aspect and capability questions about those values. The
 * translations are table lookups in which 0, VK_FORMAT_UNDEFINED, means that no format exists.
 * QueryVkFormatProperties fills the feature words of VKFormatInfoTable once from the physical
 * device and may change one render-texture row. Capability answers such as
 * VkFormatSupportsFeatures, CanBlitBetweenFormats and FindSupportedTextureFormat depend on that
 * call having run, while sizes and aspects come from constant columns.
 */
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include <algorithm>
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/Shaders/GraphicsCaps.h"

// Block extent, block bytes, components, aspect, numeric format; feature words filled at device start.
VKFormatInfo VKFormatInfoTable[kVKFormatInfoCount] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0},  // 0 UNDEFINED
    {1, 1, 1, 2, 0, 2, 0, 0, 0},  // 1 R4G4_UNORM_PACK8
    {1, 1, 2, 4, 0, 2, 0, 0, 0},  // 2 R4G4B4A4_UNORM_PACK16
    {1, 1, 2, 4, 0, 2, 0, 0, 0},  // 3 B4G4R4A4_UNORM_PACK16
    {1, 1, 2, 3, 0, 2, 0, 0, 0},  // 4 R5G6B5_UNORM_PACK16
    {1, 1, 2, 3, 0, 2, 0, 0, 0},  // 5 B5G6R5_UNORM_PACK16
    {1, 1, 2, 4, 0, 2, 0, 0, 0},  // 6 R5G5B5A1_UNORM_PACK16
    {1, 1, 2, 4, 0, 2, 0, 0, 0},  // 7 B5G5R5A1_UNORM_PACK16
    {1, 1, 2, 4, 0, 2, 0, 0, 0},  // 8 A1R5G5B5_UNORM_PACK16
    {1, 1, 1, 1, 0, 2, 0, 0, 0},  // 9 R8_UNORM
    {1, 1, 1, 1, 0, 4, 0, 0, 0},  // 10 R8_SNORM
    {1, 1, 1, 1, 0, 128, 0, 0, 0},  // 11 R8_USCALED
    {1, 1, 1, 1, 0, 0, 0, 0, 0},  // 12 R8_SSCALED
    {1, 1, 1, 1, 0, 8, 0, 0, 0},  // 13 R8_UINT
    {1, 1, 1, 1, 0, 16, 0, 0, 0},  // 14 R8_SINT
    {1, 1, 1, 1, 0, 1, 0, 0, 0},  // 15 R8_SRGB
    {1, 1, 2, 2, 0, 2, 0, 0, 0},  // 16 R8G8_UNORM
    {1, 1, 2, 2, 0, 4, 0, 0, 0},  // 17 R8G8_SNORM
    {1, 1, 2, 2, 0, 128, 0, 0, 0},  // 18 R8G8_USCALED
    {1, 1, 2, 2, 0, 0, 0, 0, 0},  // 19 R8G8_SSCALED
    {1, 1, 2, 2, 0, 8, 0, 0, 0},  // 20 R8G8_UINT
    {1, 1, 2, 2, 0, 16, 0, 0, 0},  // 21 R8G8_SINT
    {1, 1, 2, 2, 0, 1, 0, 0, 0},  // 22 R8G8_SRGB
    {1, 1, 3, 3, 0, 2, 0, 0, 0},  // 23 R8G8B8_UNORM
    {1, 1, 3, 3, 0, 4, 0, 0, 0},  // 24 R8G8B8_SNORM
    {1, 1, 3, 3, 0, 128, 0, 0, 0},  // 25 R8G8B8_USCALED
    {1, 1, 3, 3, 0, 0, 0, 0, 0},  // 26 R8G8B8_SSCALED
    {1, 1, 3, 3, 0, 8, 0, 0, 0},  // 27 R8G8B8_UINT
    {1, 1, 3, 3, 0, 16, 0, 0, 0},  // 28 R8G8B8_SINT
    {1, 1, 3, 3, 0, 1, 0, 0, 0},  // 29 R8G8B8_SRGB
    {1, 1, 3, 3, 0, 2, 0, 0, 0},  // 30 B8G8R8_UNORM
    {1, 1, 3, 3, 0, 4, 0, 0, 0},  // 31 B8G8R8_SNORM
    {1, 1, 3, 3, 0, 128, 0, 0, 0},  // 32 B8G8R8_USCALED
    {1, 1, 3, 3, 0, 0, 0, 0, 0},  // 33 B8G8R8_SSCALED
    {1, 1, 3, 3, 0, 8, 0, 0, 0},  // 34 B8G8R8_UINT
    {1, 1, 3, 3, 0, 16, 0, 0, 0},  // 35 B8G8R8_SINT
    {1, 1, 3, 3, 0, 1, 0, 0, 0},  // 36 B8G8R8_SRGB
    {1, 1, 4, 4, 0, 2, 0, 0, 0},  // 37 R8G8B8A8_UNORM
    {1, 1, 4, 4, 0, 4, 0, 0, 0},  // 38 R8G8B8A8_SNORM
    {1, 1, 4, 4, 0, 128, 0, 0, 0},  // 39 R8G8B8A8_USCALED
    {1, 1, 4, 4, 0, 0, 0, 0, 0},  // 40 R8G8B8A8_SSCALED
    {1, 1, 4, 4, 0, 8, 0, 0, 0},  // 41 R8G8B8A8_UINT
    {1, 1, 4, 4, 0, 16, 0, 0, 0},  // 42 R8G8B8A8_SINT
    {1, 1, 4, 4, 0, 1, 0, 0, 0},  // 43 R8G8B8A8_SRGB
    {1, 1, 4, 4, 0, 2, 0, 0, 0},  // 44 B8G8R8A8_UNORM
    {1, 1, 4, 4, 0, 4, 0, 0, 0},  // 45 B8G8R8A8_SNORM
    {1, 1, 4, 4, 0, 128, 0, 0, 0},  // 46 B8G8R8A8_USCALED
    {1, 1, 4, 4, 0, 0, 0, 0, 0},  // 47 B8G8R8A8_SSCALED
    {1, 1, 4, 4, 0, 8, 0, 0, 0},  // 48 B8G8R8A8_UINT
    {1, 1, 4, 4, 0, 16, 0, 0, 0},  // 49 B8G8R8A8_SINT
    {1, 1, 4, 4, 0, 1, 0, 0, 0},  // 50 B8G8R8A8_SRGB
    {1, 1, 4, 4, 0, 2, 0, 0, 0},  // 51 A8B8G8R8_UNORM_PACK32
    {1, 1, 4, 4, 0, 4, 0, 0, 0},  // 52 A8B8G8R8_SNORM_PACK32
    {1, 1, 4, 4, 0, 128, 0, 0, 0},  // 53 A8B8G8R8_USCALED_PACK32
    {1, 1, 4, 4, 0, 0, 0, 0, 0},  // 54 A8B8G8R8_SSCALED_PACK32
    {1, 1, 4, 4, 0, 8, 0, 0, 0},  // 55 A8B8G8R8_UINT_PACK32
    {1, 1, 4, 4, 0, 16, 0, 0, 0},  // 56 A8B8G8R8_SINT_PACK32
    {1, 1, 4, 4, 0, 1, 0, 0, 0},  // 57 A8B8G8R8_SRGB_PACK32
    {1, 1, 4, 4, 0, 2, 0, 0, 0},  // 58 A2R10G10B10_UNORM_PACK32
    {1, 1, 4, 4, 0, 4, 0, 0, 0},  // 59 A2R10G10B10_SNORM_PACK32
    {1, 1, 4, 4, 0, 128, 0, 0, 0},  // 60 A2R10G10B10_USCALED_PACK32
    {1, 1, 4, 4, 0, 0, 0, 0, 0},  // 61 A2R10G10B10_SSCALED_PACK32
    {1, 1, 4, 4, 0, 8, 0, 0, 0},  // 62 A2R10G10B10_UINT_PACK32
    {1, 1, 4, 4, 0, 16, 0, 0, 0},  // 63 A2R10G10B10_SINT_PACK32
    {1, 1, 4, 4, 0, 2, 0, 0, 0},  // 64 A2B10G10R10_UNORM_PACK32
    {1, 1, 4, 4, 0, 4, 0, 0, 0},  // 65 A2B10G10R10_SNORM_PACK32
    {1, 1, 4, 4, 0, 128, 0, 0, 0},  // 66 A2B10G10R10_USCALED_PACK32
    {1, 1, 4, 4, 0, 0, 0, 0, 0},  // 67 A2B10G10R10_SSCALED_PACK32
    {1, 1, 4, 4, 0, 8, 0, 0, 0},  // 68 A2B10G10R10_UINT_PACK32
    {1, 1, 4, 4, 0, 16, 0, 0, 0},  // 69 A2B10G10R10_SINT_PACK32
    {1, 1, 2, 1, 0, 2, 0, 0, 0},  // 70 R16_UNORM
    {1, 1, 2, 1, 0, 4, 0, 0, 0},  // 71 R16_SNORM
    {1, 1, 2, 1, 0, 128, 0, 0, 0},  // 72 R16_USCALED
    {1, 1, 2, 1, 0, 0, 0, 0, 0},  // 73 R16_SSCALED
    {1, 1, 2, 1, 0, 8, 0, 0, 0},  // 74 R16_UINT
    {1, 1, 2, 1, 0, 16, 0, 0, 0},  // 75 R16_SINT
    {1, 1, 2, 1, 0, 64, 0, 0, 0},  // 76 R16_SFLOAT
    {1, 1, 4, 2, 0, 2, 0, 0, 0},  // 77 R16G16_UNORM
    {1, 1, 4, 2, 0, 4, 0, 0, 0},  // 78 R16G16_SNORM
    {1, 1, 4, 2, 0, 128, 0, 0, 0},  // 79 R16G16_USCALED
    {1, 1, 4, 2, 0, 0, 0, 0, 0},  // 80 R16G16_SSCALED
    {1, 1, 4, 2, 0, 8, 0, 0, 0},  // 81 R16G16_UINT
    {1, 1, 4, 2, 0, 16, 0, 0, 0},  // 82 R16G16_SINT
    {1, 1, 4, 2, 0, 64, 0, 0, 0},  // 83 R16G16_SFLOAT
    {1, 1, 6, 3, 0, 2, 0, 0, 0},  // 84 R16G16B16_UNORM
    {1, 1, 6, 3, 0, 4, 0, 0, 0},  // 85 R16G16B16_SNORM
    {1, 1, 6, 3, 0, 128, 0, 0, 0},  // 86 R16G16B16_USCALED
    {1, 1, 6, 3, 0, 0, 0, 0, 0},  // 87 R16G16B16_SSCALED
    {1, 1, 6, 3, 0, 8, 0, 0, 0},  // 88 R16G16B16_UINT
    {1, 1, 6, 3, 0, 16, 0, 0, 0},  // 89 R16G16B16_SINT
    {1, 1, 6, 3, 0, 64, 0, 0, 0},  // 90 R16G16B16_SFLOAT
    {1, 1, 8, 4, 0, 2, 0, 0, 0},  // 91 R16G16B16A16_UNORM
    {1, 1, 8, 4, 0, 4, 0, 0, 0},  // 92 R16G16B16A16_SNORM
    {1, 1, 8, 4, 0, 128, 0, 0, 0},  // 93 R16G16B16A16_USCALED
    {1, 1, 8, 4, 0, 0, 0, 0, 0},  // 94 R16G16B16A16_SSCALED
    {1, 1, 8, 4, 0, 8, 0, 0, 0},  // 95 R16G16B16A16_UINT
    {1, 1, 8, 4, 0, 16, 0, 0, 0},  // 96 R16G16B16A16_SINT
    {1, 1, 8, 4, 0, 64, 0, 0, 0},  // 97 R16G16B16A16_SFLOAT
    {1, 1, 4, 1, 0, 8, 0, 0, 0},  // 98 R32_UINT
    {1, 1, 4, 1, 0, 16, 0, 0, 0},  // 99 R32_SINT
    {1, 1, 4, 1, 0, 64, 0, 0, 0},  // 100 R32_SFLOAT
    {1, 1, 8, 2, 0, 8, 0, 0, 0},  // 101 R32G32_UINT
    {1, 1, 8, 2, 0, 16, 0, 0, 0},  // 102 R32G32_SINT
    {1, 1, 8, 2, 0, 64, 0, 0, 0},  // 103 R32G32_SFLOAT
    {1, 1, 12, 3, 0, 8, 0, 0, 0},  // 104 R32G32B32_UINT
    {1, 1, 12, 3, 0, 16, 0, 0, 0},  // 105 R32G32B32_SINT
    {1, 1, 12, 3, 0, 64, 0, 0, 0},  // 106 R32G32B32_SFLOAT
    {1, 1, 16, 4, 0, 8, 0, 0, 0},  // 107 R32G32B32A32_UINT
    {1, 1, 16, 4, 0, 16, 0, 0, 0},  // 108 R32G32B32A32_SINT
    {1, 1, 16, 4, 0, 64, 0, 0, 0},  // 109 R32G32B32A32_SFLOAT
    {1, 1, 8, 1, 0, 8, 0, 0, 0},  // 110 R64_UINT
    {1, 1, 8, 1, 0, 16, 0, 0, 0},  // 111 R64_SINT
    {1, 1, 8, 1, 0, 64, 0, 0, 0},  // 112 R64_SFLOAT
    {1, 1, 16, 2, 0, 8, 0, 0, 0},  // 113 R64G64_UINT
    {1, 1, 16, 2, 0, 16, 0, 0, 0},  // 114 R64G64_SINT
    {1, 1, 16, 2, 0, 64, 0, 0, 0},  // 115 R64G64_SFLOAT
    {1, 1, 24, 3, 0, 8, 0, 0, 0},  // 116 R64G64B64_UINT
    {1, 1, 24, 3, 0, 16, 0, 0, 0},  // 117 R64G64B64_SINT
    {1, 1, 24, 3, 0, 64, 0, 0, 0},  // 118 R64G64B64_SFLOAT
    {1, 1, 32, 4, 0, 8, 0, 0, 0},  // 119 R64G64B64A64_UINT
    {1, 1, 32, 4, 0, 16, 0, 0, 0},  // 120 R64G64B64A64_SINT
    {1, 1, 32, 4, 0, 64, 0, 0, 0},  // 121 R64G64B64A64_SFLOAT
    {1, 1, 4, 3, 0, 32, 0, 0, 0},  // 122 B10G11R11_UFLOAT_PACK32
    {1, 1, 4, 3, 0, 32, 0, 0, 0},  // 123 E5B9G9R9_UFLOAT_PACK32
    {1, 1, 2, 1, 1, 2, 0, 0, 0},  // 124 D16_UNORM
    {1, 1, 4, 1, 1, 2, 0, 0, 0},  // 125 X8_D24_UNORM_PACK32
    {1, 1, 4, 1, 1, 64, 0, 0, 0},  // 126 D32_SFLOAT
    {1, 1, 1, 1, 2, 8, 0, 0, 0},  // 127 S8_UINT
    {1, 1, 3, 2, 3, 10, 0, 0, 0},  // 128 D16_UNORM_S8_UINT
    {1, 1, 4, 2, 3, 10, 0, 0, 0},  // 129 D24_UNORM_S8_UINT
    {1, 1, 5, 2, 3, 72, 0, 0, 0},  // 130 D32_SFLOAT_S8_UINT
    {4, 4, 8, 3, 4, 2, 0, 0, 0},  // 131 BC1_RGB_UNORM_BLOCK
    {4, 4, 8, 3, 4, 1, 0, 0, 0},  // 132 BC1_RGB_SRGB_BLOCK
    {4, 4, 8, 4, 4, 2, 0, 0, 0},  // 133 BC1_RGBA_UNORM_BLOCK
    {4, 4, 8, 4, 4, 1, 0, 0, 0},  // 134 BC1_RGBA_SRGB_BLOCK
    {4, 4, 16, 4, 4, 2, 0, 0, 0},  // 135 BC2_UNORM_BLOCK
    {4, 4, 16, 4, 4, 1, 0, 0, 0},  // 136 BC2_SRGB_BLOCK
    {4, 4, 16, 4, 4, 2, 0, 0, 0},  // 137 BC3_UNORM_BLOCK
    {4, 4, 16, 4, 4, 1, 0, 0, 0},  // 138 BC3_SRGB_BLOCK
    {4, 4, 8, 1, 4, 2, 0, 0, 0},  // 139 BC4_UNORM_BLOCK
    {4, 4, 8, 1, 4, 4, 0, 0, 0},  // 140 BC4_SNORM_BLOCK
    {4, 4, 16, 2, 4, 2, 0, 0, 0},  // 141 BC5_UNORM_BLOCK
    {4, 4, 16, 2, 4, 4, 0, 0, 0},  // 142 BC5_SNORM_BLOCK
    {4, 4, 16, 3, 4, 32, 0, 0, 0},  // 143 BC6H_UFLOAT_BLOCK
    {4, 4, 16, 3, 4, 64, 0, 0, 0},  // 144 BC6H_SFLOAT_BLOCK
    {4, 4, 16, 4, 4, 2, 0, 0, 0},  // 145 BC7_UNORM_BLOCK
    {4, 4, 16, 4, 4, 1, 0, 0, 0},  // 146 BC7_SRGB_BLOCK
    {4, 4, 8, 3, 4, 2, 0, 0, 0},  // 147 ETC2_R8G8B8_UNORM_BLOCK
    {4, 4, 8, 3, 4, 1, 0, 0, 0},  // 148 ETC2_R8G8B8_SRGB_BLOCK
    {4, 4, 8, 4, 4, 2, 0, 0, 0},  // 149 ETC2_R8G8B8A1_UNORM_BLOCK
    {4, 4, 8, 4, 4, 1, 0, 0, 0},  // 150 ETC2_R8G8B8A1_SRGB_BLOCK
    {4, 4, 16, 4, 4, 2, 0, 0, 0},  // 151 ETC2_R8G8B8A8_UNORM_BLOCK
    {4, 4, 16, 4, 4, 1, 0, 0, 0},  // 152 ETC2_R8G8B8A8_SRGB_BLOCK
    {4, 4, 8, 1, 4, 2, 0, 0, 0},  // 153 EAC_R11_UNORM_BLOCK
    {4, 4, 8, 1, 4, 4, 0, 0, 0},  // 154 EAC_R11_SNORM_BLOCK
    {4, 4, 16, 2, 4, 2, 0, 0, 0},  // 155 EAC_R11G11_UNORM_BLOCK
    {4, 4, 16, 2, 4, 4, 0, 0, 0},  // 156 EAC_R11G11_SNORM_BLOCK
    {4, 4, 16, 4, 4, 2, 0, 0, 0},  // 157 ASTC_4x4_UNORM_BLOCK
    {4, 4, 16, 4, 4, 1, 0, 0, 0},  // 158 ASTC_4x4_SRGB_BLOCK
    {5, 4, 16, 4, 4, 2, 0, 0, 0},  // 159 ASTC_5x4_UNORM_BLOCK
    {5, 4, 16, 4, 4, 1, 0, 0, 0},  // 160 ASTC_5x4_SRGB_BLOCK
    {5, 5, 16, 4, 4, 2, 0, 0, 0},  // 161 ASTC_5x5_UNORM_BLOCK
    {5, 5, 16, 4, 4, 1, 0, 0, 0},  // 162 ASTC_5x5_SRGB_BLOCK
    {6, 5, 16, 4, 4, 2, 0, 0, 0},  // 163 ASTC_6x5_UNORM_BLOCK
    {6, 5, 16, 4, 4, 1, 0, 0, 0},  // 164 ASTC_6x5_SRGB_BLOCK
    {6, 6, 16, 4, 4, 2, 0, 0, 0},  // 165 ASTC_6x6_UNORM_BLOCK
    {6, 6, 16, 4, 4, 1, 0, 0, 0},  // 166 ASTC_6x6_SRGB_BLOCK
    {8, 5, 16, 4, 4, 2, 0, 0, 0},  // 167 ASTC_8x5_UNORM_BLOCK
    {8, 5, 16, 4, 4, 1, 0, 0, 0},  // 168 ASTC_8x5_SRGB_BLOCK
    {8, 6, 16, 4, 4, 2, 0, 0, 0},  // 169 ASTC_8x6_UNORM_BLOCK
    {8, 6, 16, 4, 4, 1, 0, 0, 0},  // 170 ASTC_8x6_SRGB_BLOCK
    {8, 8, 16, 4, 4, 2, 0, 0, 0},  // 171 ASTC_8x8_UNORM_BLOCK
    {8, 8, 16, 4, 4, 1, 0, 0, 0},  // 172 ASTC_8x8_SRGB_BLOCK
    {10, 5, 16, 4, 4, 2, 0, 0, 0},  // 173 ASTC_10x5_UNORM_BLOCK
    {10, 5, 16, 4, 4, 1, 0, 0, 0},  // 174 ASTC_10x5_SRGB_BLOCK
    {10, 6, 16, 4, 4, 2, 0, 0, 0},  // 175 ASTC_10x6_UNORM_BLOCK
    {10, 6, 16, 4, 4, 1, 0, 0, 0},  // 176 ASTC_10x6_SRGB_BLOCK
    {10, 8, 16, 4, 4, 2, 0, 0, 0},  // 177 ASTC_10x8_UNORM_BLOCK
    {10, 8, 16, 4, 4, 1, 0, 0, 0},  // 178 ASTC_10x8_SRGB_BLOCK
    {10, 10, 16, 4, 4, 2, 0, 0, 0},  // 179 ASTC_10x10_UNORM_BLOCK
    {10, 10, 16, 4, 4, 1, 0, 0, 0},  // 180 ASTC_10x10_SRGB_BLOCK
    {12, 10, 16, 4, 4, 2, 0, 0, 0},  // 181 ASTC_12x10_UNORM_BLOCK
    {12, 10, 16, 4, 4, 1, 0, 0, 0},  // 182 ASTC_12x10_SRGB_BLOCK
    {12, 12, 16, 4, 4, 2, 0, 0, 0},  // 183 ASTC_12x12_UNORM_BLOCK
    {12, 12, 16, 4, 4, 1, 0, 0, 0},  // 184 ASTC_12x12_SRGB_BLOCK
};

namespace
{
const int32_t kGraphicsFormatVkCount = 146;
// Indexed by graphics format code, ten codes to a row, with VkFormat numbers as values. Code 4
// gives 43 (R8G8B8A8_SRGB) and code 8 gives 37 (R8G8B8A8_UNORM). Several codes share a target, for
// example 5 and 61 both give 9, so the table cannot be inverted.
const int32_t kGraphicsFormatVk[kGraphicsFormatVkCount] = {
    0, 15, 22, 29, 43, 9, 16, 23, 37, 10,
    17, 24, 38, 13, 20, 27, 41, 14, 21, 28,
    42, 70, 77, 84, 91, 71, 78, 85, 92, 74,
    81, 88, 95, 75, 82, 89, 96, 98, 101, 104,
    107, 99, 102, 105, 108, 76, 83, 90, 97, 100,
    103, 106, 109, 4, 8, 2, 58, 62, 63, 123,
    122, 9, 70, 36, 50, 30, 44, 31, 45, 34,
    48, 35, 49, 5, 7, 3, 58, 62, 0, 0,
    0, 0, 0, 0, 43, 37, 109, 124, 125, 130,
    126, 130, 127, 132, 131, 136, 135, 138, 137, 139,
    140, 141, 142, 143, 144, 146, 145, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 147, 148, 147,
    150, 149, 152, 151, 153, 154, 155, 156, 158, 157,
    162, 161, 166, 165, 172, 171, 180, 179, 184, 183,
    0, 37, 97, 129, 125, 0,
};

// One texture format's Vulkan choices. The first two fields are VkFormat numbers, but fallback is
// another texture format code, that is, a row of the same table, and 0 there ends the chain.
struct TextureFormatVkRow
{
    int32_t linear;
    int32_t srgb;
    int32_t fallback;
    int32_t swizzle;   // row of kTextureSwizzles, -1 none
};

const int32_t kTextureFormatRowCount = 64;
// The row number is the texture format code, so rows must not be moved or removed. Fallbacks form
// chains: code 9 leads to 18, 15, 16, 17 and then 0, which tries VkFormats 70, 100, 76, 83 and 97
// in turn.
const TextureFormatVkRow kTextureFormatVk[kTextureFormatRowCount] = {
    {0, 0, 4, -1}, {9, 0, 4, 5}, {2, 0, 4, 1}, {23, 29, 4, 4}, {37, 43, 0, -1}, {37, 43, 4, 1},
    {109, 0, 20, 6}, {4, 0, 4, -1}, {37, 0, 4, 2}, {70, 0, 18, 0}, {131, 132, 4, -1}, {135, 136, 4, -1},
    {137, 138, 4, -1}, {2, 0, 4, -1}, {37, 43, 4, 3}, {76, 0, 16, -1}, {83, 0, 17, -1}, {97, 0, 0, -1},
    {100, 0, 15, -1}, {103, 0, 16, -1}, {109, 0, 17, -1}, {0, 0, 0, -1}, {123, 0, 0, -1}, {106, 0, 20, -1},
    {143, 0, 16, -1}, {145, 146, 4, -1}, {139, 0, 4, -1}, {141, 0, 4, -1},
    {0, 0, 4, -1}, {0, 0, 4, -1}, {0, 0, 4, -1}, {0, 0, 4, -1}, {0, 0, 4, -1}, {0, 0, 4, -1},   // 28-33
    {147, 148, 4, -1}, {0, 0, 4, -1}, {0, 0, 4, -1},                                             // 34-36
    {0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1},                                  // 37-40
    {153, 0, 15, -1}, {154, 0, 15, -1}, {155, 0, 16, -1}, {156, 0, 16, -1},                      // 41-44
    {147, 148, 4, -1}, {149, 150, 4, -1}, {151, 152, 4, -1},                                     // 45-47
    {157, 158, 4, -1}, {161, 162, 4, -1}, {165, 166, 4, -1}, {171, 172, 4, -1}, {179, 180, 4, -1}, {183, 184, 4, -1},  // 48-53
    {157, 158, 4, -1}, {161, 162, 4, -1}, {165, 166, 4, -1}, {171, 172, 4, -1}, {179, 180, 4, -1}, {183, 184, 4, -1},  // 54-59
    {0, 0, 4, -1}, {0, 0, 4, -1}, {16, 0, 16, -1}, {9, 0, 15, -1},                               // 60-63
};

const VkComponentSwizzle R = VK_COMPONENT_SWIZZLE_R, G = VK_COMPONENT_SWIZZLE_G, B = VK_COMPONENT_SWIZZLE_B,
    A = VK_COMPONENT_SWIZZLE_A, ONE = VK_COMPONENT_SWIZZLE_ONE, ZERO = VK_COMPONENT_SWIZZLE_ZERO;
// Each entry names, for the r, g, b and a a shader reads, the stored component to take. Row 1
// suits texels stored as A, R, G, B in an RGBA format: red is read from the stored G slot and
// alpha from the R slot. Row 5 turns a one-channel format into alpha with black colour.
// TextureFormatVkRow::swizzle refers to these rows by position.
const VkComponentMapping kTextureSwizzles[] = {
    {R, R, R, R}, {G, B, A, R}, {B, G, R, ONE}, {B, G, R, A}, {R, G, B, ONE}, {ZERO, ZERO, ZERO, R}, {G, B, R, A},
};

// The rows of these codes hold 0 in the srgb column, and being listed here makes an sRGB request
// use their linear format instead. A code with srgb 0 that is not listed, such as 2, gives
// VK_FORMAT_UNDEFINED for sRGB, which sends FindSupportedTextureFormat on to its fallback. Keep
// this list in step with kTextureFormatVk.
bool HasNoSRGBForm(int32_t textureFormat)
{
    switch (textureFormat)
    {
        case 1: case 9: case 15: case 16: case 17: case 18: case 19: case 20:
        case 23: case 24: case 41: case 42: case 43: case 44: return true;
        default: return false;
    }
}

const int32_t kRenderTextureVkCount = 32;
// Column 0 is the linear format and column 1 the sRGB one; they differ only in rows 0 and 20. The
// 26 rows written out leave codes 26 to 31 zero, thus VK_FORMAT_UNDEFINED. Row 1 is not read,
// because RenderTextureVkFormat answers code 1 from the device caps. The table is not const
// because QueryVkFormatProperties may replace row 8.
int32_t s_RenderTextureVk[kRenderTextureVkCount][2] = {
    {37, 43}, {0, 0}, {97, 97}, {124, 124}, {4, 4}, {2, 2}, {8, 8}, {0, 0}, {58, 58}, {0, 0},
    {91, 91}, {109, 109}, {103, 103}, {83, 83}, {100, 100}, {76, 76}, {9, 9}, {108, 108}, {102, 102}, {99, 99},
    {44, 50}, {0, 0}, {122, 122}, {77, 77}, {95, 95}, {16, 16},
};
const int32_t kRenderTextureArgb2101010 = 8;

// R, RG, RGB, RGBA of each engine vertex format's component type.
const int32_t kVertexFormatVk[13][4] = {
    {100, 103, 106, 109},  // Float
    {76, 83, 90, 97},      // Float16
    {9, 16, 23, 37},       // Color
    {9, 16, 23, 37},       // UNorm8
    {10, 17, 24, 38},      // SNorm8
    {70, 77, 84, 91},      // UNorm16
    {71, 78, 85, 92},      // SNorm16
    {13, 20, 27, 41},      // UInt8
    {14, 21, 28, 42},      // SInt8
    {74, 81, 88, 95},      // UInt16
    {75, 82, 89, 96},      // SInt16
    {98, 101, 104, 107},   // UInt32
    {99, 102, 105, 108},   // SInt32
};

// Makes the device query run once per process; only ResetVkFormatPropertiesForTests clears it.
bool s_VkFormatPropertiesQueried = false;

// A value outside the table, including the large numbers of extension formats, gets the all-zero
// row of UNDEFINED. Callers therefore see a block extent of 0 and must not divide by it unchecked.
const VKFormatInfo& FormatInfo(VkFormat format)
{
    const int32_t index = int32_t(format);
    return VKFormatInfoTable[index >= 0 && index < kVKFormatInfoCount ? index : 0];
}

// An unknown code gets row 0, which has no format and no swizzle.
const TextureFormatVkRow& TextureRow(int32_t textureFormat)
{
    return kTextureFormatVk[textureFormat >= 0 && textureFormat < kTextureFormatRowCount ? textureFormat : 0];
}

// Only the value 1 asks for sRGB; any other colour space counts as linear. Code 4 with 1 stays
// sRGB, while code 15 with 1 becomes linear because it is listed in HasNoSRGBForm.
int32_t EffectiveColorSpace(int32_t textureFormat, int32_t colorSpace)
{
    return colorSpace == 1 && !HasNoSRGBForm(textureFormat) ? 1 : 0;
}

// The device's combined default, or VK_FORMAT_UNDEFINED as long as there are no graphics caps to
// read it from.
VkFormat DeviceDepthStencilFormat()
{
    const GraphicsCaps* caps = GetGraphicsCapsPtr();
    return caps != nullptr ? VkFormat(caps->vk.defaultDepthFormat) : VK_FORMAT_UNDEFINED;
}
}

VkFormat GetVkFormatForGraphicsFormat(int32_t graphicsFormat)
{
    if (graphicsFormat < 0 || graphicsFormat >= kGraphicsFormatVkCount)
        return VK_FORMAT_UNDEFINED;
    return VkFormat(kGraphicsFormatVk[graphicsFormat]);
}

// Gives the table's own choice without asking whether the device supports it;
// FindSupportedTextureFormat does that. Code 5 in sRGB gives VkFormat 43 with swizzle row 1.
TextureFormatVkInfo GetTextureFormatVkInfo(int32_t textureFormat, int32_t colorSpace)
{
    const TextureFormatVkRow& row = TextureRow(textureFormat);
    // Zero-initialising leaves the four components at VK_COMPONENT_SWIZZLE_IDENTITY, which is the
    // right mapping for rows without a swizzle.
    TextureFormatVkInfo info = {};
    info.format = VkFormat(EffectiveColorSpace(textureFormat, colorSpace) == 1 ? row.srgb : row.linear);
    if (info.format != VK_FORMAT_UNDEFINED && row.swizzle >= 0)
        info.swizzle = kTextureSwizzles[row.swizzle];
    return info;
}

// The first value is the format for uses that cannot remap components, so it is undefined when the
// texture format needs a swizzle; the second is the format regardless. In linear space code 4
// gives 37 and 37, but code 5 gives 0 and 37.
TextureFormatVkFormats GetTextureFormatVkFormat(int32_t textureFormat, int32_t colorSpace)
{
    const TextureFormatVkInfo info = GetTextureFormatVkInfo(textureFormat, colorSpace);
    const bool swizzles = TextureRow(textureFormat).swizzle >= 0;
    return TextureFormatVkFormats{swizzles ? VK_FORMAT_UNDEFINED : info.format, info.format};
}

// Follows the fallback chain and returns the first texture format code, not a VkFormat, that the
// device supports with all the required features. An unsupported code 10 (BC1) falls to 4 (RGBA8),
// and if that fails too the result is 0. Codes of 0 or less, or beyond the table, also give 0.
int32_t FindSupportedTextureFormat(int32_t textureFormat, int32_t colorSpace, int32_t tiling, uint32_t requiredFeatures, bool swizzleAllowed)
{
    // The chains end at 0; the step bound only guards against a table edited into a loop.
    int32_t code = textureFormat;
    for (int32_t steps = 0; code > 0 && code < kTextureFormatRowCount && steps < kTextureFormatRowCount; ++steps)
    {
        const TextureFormatVkRow& row = kTextureFormatVk[code];
        // The colour space is worked out anew for each code, since a chain can pass from a format
        // with an sRGB form to one without.
        const VkFormat format = VkFormat(EffectiveColorSpace(code, colorSpace) == 1 ? row.srgb : row.linear);
        // With swizzleAllowed false, a row that needs remapping is passed over even if its format
        // is supported, because its texels would be read with the wrong components.
        if (format != VK_FORMAT_UNDEFINED && (row.swizzle < 0 || swizzleAllowed) && VkFormatSupportsFeatures(format, tiling, requiredFeatures))
            return code;
        code = row.fallback;
    }
    return 0;
}

VkFormat RenderTextureVkFormat(int32_t renderTextureFormat, int32_t colorSpace)
{
    // Code 1 means the device's depth-stencil format, known only at run time, so it is handled
    // before the table is read.
    if (renderTextureFormat == 1)
        return DeviceDepthStencilFormat();
    if (renderTextureFormat < 0 || renderTextureFormat >= kRenderTextureVkCount)
        return VK_FORMAT_UNDEFINED;
    // Code 0 gives 37 in linear and 43 in sRGB space. Unlike texture formats, a render texture
    // without an sRGB form simply has the same number in both columns.
    return VkFormat(s_RenderTextureVk[renderTextureFormat][colorSpace == 1 ? 1 : 0]);
}

// Code 0 means no depth buffer and code 1 a 16-bit one; every other code gets the device default,
// whatever depth it might ask for.
VkFormat DepthVkFormat(int32_t depthFormat, bool sampled)
{
    if (depthFormat == 0)
        return VK_FORMAT_UNDEFINED;
    if (depthFormat == 1)
        return VK_FORMAT_D16_UNORM;
    const GraphicsCaps* caps = GetGraphicsCapsPtr();
    // A depth buffer that will be read in a shader drops to D16, losing its stencil, when the
    // default format cannot be sampled or the caps are not there to tell.
    if (sampled && (caps == nullptr || !caps->vk.depthStencilFormatSampleable))
        return VK_FORMAT_D16_UNORM;
    return DeviceDepthStencilFormat();
}

VkFormat VertexFormatToVkFormat(int32_t vertexFormat, int32_t dimension)
{
    if (vertexFormat < 0 || vertexFormat >= 13 || dimension < 1 || dimension > 4)
        return VK_FORMAT_UNDEFINED;
    // Dimension counts components from 1, while the columns start at 0: format 1 with dimension 4
    // reads column 3 and gives 97 (R16G16B16A16_SFLOAT).
    return VkFormat(kVertexFormatVk[vertexFormat][dimension - 1]);
}

// Copies the driver's feature bits into the shared table and then adjusts them. It writes without
// a lock, so it has to finish before other threads ask about formats. Later calls return at once,
// even for another physical device.
void QueryVkFormatProperties(VkPhysicalDevice physicalDevice)
{
    if (s_VkFormatPropertiesQueried)
        return;
    s_VkFormatPropertiesQueried = true;
    // Row numbers equal VkFormat values, so the index can be passed to Vulkan directly. Starting
    // at 1 leaves UNDEFINED without features.
    for (int32_t format = 1; format < kVKFormatInfoCount; ++format)
    {
        VkFormatProperties properties = {};
        vkGetPhysicalDeviceFormatProperties(physicalDevice, VkFormat(format), &properties);
        VKFormatInfoTable[format].linearTilingFeatures = properties.linearTilingFeatures;
        VKFormatInfoTable[format].optimalTilingFeatures = properties.optimalTilingFeatures;
        VKFormatInfoTable[format].bufferFeatures = properties.bufferFeatures;
    }
    VkPhysicalDeviceProperties adapter = {};
    vkGetPhysicalDeviceProperties(physicalDevice, &adapter);
    // For this vendor ID blending on B10G11R11 is reported as supported whatever the driver said;
    // the bit is added after the loop because the loop would overwrite it.
    if (adapter.vendorID == 0x13B5)
        VKFormatInfoTable[VK_FORMAT_B10G11R11_UFLOAT_PACK32].optimalTilingFeatures |= VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT;
    const uint32_t sampledAndAttachment = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
    // Both bits are needed: with sampling at 0x01 and colour attachment at 0x80 the mask is 0x81,
    // so a format that reports only 0x01 counts as missing.
    const bool argbMissing = (VKFormatInfoTable[VK_FORMAT_A2R10G10B10_UNORM_PACK32].optimalTilingFeatures & sampledAndAttachment) != sampledAndAttachment;
    const bool abgrPresent = (VKFormatInfoTable[VK_FORMAT_A2B10G10R10_UNORM_PACK32].optimalTilingFeatures & sampledAndAttachment) == sampledAndAttachment;
    // The swap happens only when the replacement can do both jobs. If neither format can, row 8
    // keeps A2R10G10B10, and VkFormatSupportsFeatures will show the lack.
    if (argbMissing && abgrPresent)
    {
        s_RenderTextureVk[kRenderTextureArgb2101010][0] = VK_FORMAT_A2B10G10R10_UNORM_PACK32;
        s_RenderTextureVk[kRenderTextureArgb2101010][1] = VK_FORMAT_A2B10G10R10_UNORM_PACK32;
    }
}

// Undoes everything QueryVkFormatProperties changes, including the possible swap in row 8, so that
// one test's device does not influence the next. The constant columns stay as they are.
void ResetVkFormatPropertiesForTests()
{
    s_VkFormatPropertiesQueried = false;
    for (VKFormatInfo& info : VKFormatInfoTable)
        info.linearTilingFeatures = info.optimalTilingFeatures = info.bufferFeatures = 0;
    s_RenderTextureVk[kRenderTextureArgb2101010][0] = VK_FORMAT_A2R10G10B10_UNORM_PACK32;
    s_RenderTextureVk[kRenderTextureArgb2101010][1] = VK_FORMAT_A2R10G10B10_UNORM_PACK32;
}

// Bytes for a whole block, which is a single texel only for uncompressed formats: 4 for R8G8B8A8,
// 8 for a 4x4 BC1 block. Combined depth-stencil formats count both parts, so D32_SFLOAT_S8_UINT
// gives 5.
uint32_t GetVkFormatBlockBytes(VkFormat format) { return FormatInfo(format).blockBytes; }

// Gives 1x1 for uncompressed formats, 10x5 for ASTC_10x5 and 0x0 for unknown ones.
void GetVkFormatBlockExtent(VkFormat format, uint32_t& width, uint32_t& height)
{
    width = FormatInfo(format).blockWidth;
    height = FormatInfo(format).blockHeight;
}

// The aspect column is a set of bits: D32_SFLOAT holds 1, S8_UINT 2 and D32_SFLOAT_S8_UINT 3, so a
// combined format passes both this test and the stencil one. Compressed formats hold 4 and pass
// neither.
bool VkFormatHasDepth(VkFormat format) { return (FormatInfo(format).aspectKind & kVKAspectDepth) != 0; }
bool VkFormatHasStencil(VkFormat format) { return (FormatInfo(format).aspectKind & kVKAspectStencil) != 0; }
bool VkFormatIsDepthStencil(VkFormat format) { return VkFormatHasDepth(format) && VkFormatHasStencil(format); }

// True only when every requested bit is present. Asking for no features is true even for
// VK_FORMAT_UNDEFINED, so callers check for that first. Before the device query the words are
// zero, and any real request fails.
bool VkFormatSupportsFeatures(VkFormat format, int32_t tiling, uint32_t features)
{
    const VKFormatInfo& info = FormatInfo(format);
    // Any tiling value other than linear is treated as optimal.
    const uint32_t supported = tiling == VK_IMAGE_TILING_LINEAR ? info.linearTilingFeatures : info.optimalTilingFeatures;
    return (supported & features) == features;
}

// The bytes of a tightly packed region, without row or slice padding. Partial blocks count as
// whole ones: a 10x10 BC1 image has (10 + 3) / 4 = 3 blocks each way, so 3 * 3 * 8 = 72 bytes.
uint64_t GetVkFormatRegionSize(VkFormat format, uint32_t width, uint32_t height, uint32_t depth)
{
    const VKFormatInfo& info = FormatInfo(format);
    // An unknown format has a block extent of 0 and would divide by zero below.
    if (info.blockWidth == 0 || info.blockHeight == 0)
        return 0;
    // Widened to 64 bits before the addition, so that neither the rounding nor the product below
    // is confined to 32 bits.
    const uint64_t blocksWide = (uint64_t(width) + info.blockWidth - 1) / info.blockWidth;
    const uint64_t blocksHigh = (uint64_t(height) + info.blockHeight - 1) / info.blockHeight;
    return uint64_t(info.blockBytes) * depth * blocksWide * blocksHigh;
}

// Looks at optimal tiling only, so the answer does not hold for linear images.
bool CanBlitBetweenFormats(VkFormat source, VkFormat destination)
{
    if ((FormatInfo(source).optimalTilingFeatures & VK_FORMAT_FEATURE_BLIT_SRC_BIT) == 0)
        return false;
    if ((FormatInfo(destination).optimalTilingFeatures & VK_FORMAT_FEATURE_BLIT_DST_BIT) == 0)
        return false;
    const uint8_t depthOrStencil = kVKAspectDepth | kVKAspectStencil;
    // Vulkan blits depth and stencil only between identical formats, so D32_SFLOAT to
    // D32_SFLOAT_S8_UINT is refused although both have depth. Colour formats may differ, since a
    // blit converts them.
    if ((FormatInfo(source).aspectKind & depthOrStencil) || (FormatInfo(destination).aspectKind & depthOrStencil))
        return source == destination;
    return true;
}

// The size of a mip level, kept at no less than one block in width and height: mip 3 of a 16x16
// BC1 image is 2x2 texels and gives 4x4x1. This is a lower limit, not a rounding to whole blocks:
// mip 1 of a 20x20 image stays 10x10.
Extent3D Extent3D::MipExtent(const Extent3D& extent, VkFormat format, uint32_t mip)
{
    const VKFormatInfo& info = FormatInfo(format);
    // Shifting a 32-bit value by 32 or more is undefined in C++, so larger mip numbers are held at
    // 31.
    const uint32_t shift = mip < 32 ? mip : 31;
    const uint32_t width = extent.width >> shift, height = extent.height >> shift, depth = extent.depth >> shift;
    return Extent3D{width > info.blockWidth ? width : info.blockWidth, height > info.blockHeight ? height : info.blockHeight, depth > 1 ? depth : 1};
}

// The same level in plain texels, ignoring blocks: mip 3 of 16x16 gives 2x2x1 here for any format.
// Each side stops at 1, so a 16x4 image has a 2x1 level at mip 3.
Extent3D Extent3D::MipTexels(const Extent3D& extent, uint32_t mip)
{
    const uint32_t shift = mip < 32 ? mip : 31;
    return Extent3D{std::max(extent.width >> shift, 1u), std::max(extent.height >> shift, 1u), std::max(extent.depth >> shift, 1u)};
}

// Makes the list inside the unnamed namespace available to other units, so that they need no copy
// of it. Codes outside the list, unknown ones included, give false, which does not promise that an
// sRGB form exists.
bool TextureFormatHasNoSRGBForm(int32_t textureFormat)
{
    return HasNoSRGBForm(textureFormat);
}
