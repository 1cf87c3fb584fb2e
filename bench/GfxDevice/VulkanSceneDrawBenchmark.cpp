// A scene of 10,000 indexed draws over 50 programs and 200 materials on lavapipe, the CPU time of
// the frame up to and including its submission (the GPU's work and the wait for it are left out),
// drawn through the Vulkan device against a raw Vulkan loop recording the same draws with pipelines
// and descriptor sets built before timing. A material is a program and an object-to-world matrix
// held in a constant buffer; materials come sorted by program, 50 draws each, as a renderer
// sorting by state sends them. The device draws into a stand-in swap chain of 32 x 32, the raw
// loop into an image of that size. The GL device on Mesa's software renderer draws the same scene
// afterwards, its CPU time per draw reported beside them (glFlush inside the time, glFinish outside).
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "bench/GfxDevice/LavapipeBenchmarkSetUp.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLObjectConstants.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Testing/CountingGL.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramsVK.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanFakeSurface.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanProgramBlobs.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassState.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const uint32_t kSize = 32;
// MaterialAt and the material % kPrograms lookups need kMaterials to be a whole multiple of
// kPrograms: 200 / 50 gives 4 materials per program.
const int kPrograms = 50;
const int kMaterials = 200;
const int kDrawsPerMaterial = 50;   // 10,000 draws a frame
// Distance between two matrices in the raw loop's uniform buffer, of which 64 bytes are used.
// Descriptor offsets must be multiples of minUniformBufferOffsetAlignment, and Vulkan lets no
// device ask for more than 256.
const VkDeviceSize kMatrixSlot = 256;

// 28 bytes: the position at byte 0 and the colour at byte 12. Those offsets are written out again
// in the device's channel layout and in the raw pipeline's attributes, so a changed field must be
// changed there too.
struct Vertex
{
    float position[3];
    float color[4];
};
// Covers the left half of clip space, x from -1 to 0, as the two triangles of kQuadIndices.
const Vertex kQuad[4] = {
    {{-1, -1, 0.5f}, {0.2f, 0.6f, 1, 1}},
    {{0, -1, 0.5f}, {0.2f, 0.6f, 1, 1}},
    {{0, 1, 0.5f}, {0.2f, 0.6f, 1, 1}},
    {{-1, 1, 0.5f}, {0.2f, 0.6f, 1, 1}},
};
const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// Locations 0 and 1 and set 0, binding 0 are repeated by the device's channel table and by the raw
// loop's attributes and set layout. All of them have to agree.
const char kVertexSource[] =
    "#version 450\n"
    "layout(location = 0) in vec3 position;\n"
    "layout(location = 1) in vec4 color;\n"
    "layout(set = 0, binding = 0) uniform PerDraw { mat4 world; };\n"
    "layout(location = 0) out vec4 vertexColor;\n"
    "void main() { vertexColor = color; gl_Position = world * vec4(position, 1.0); }\n";

// Each program is its own pair of modules: the fragment stage scales by the program's number.
std::string FragmentSource(int program)
{
    // std::to_string writes six decimals, so program 0 gets 0.020000 and program 49 gets 1.000000.
    // The 50 sources all differ and no two programs share a fragment module.
    return "#version 450\n"
           "layout(location = 0) in vec4 vertexColor;\n"
           "layout(location = 0) out vec4 target;\n"
           "void main() { target = vertexColor * " +
           std::to_string(float(program + 1) / float(kPrograms)) + "; }\n";
}

struct ProgramStages
{
    std::vector<uint32_t> vertex;
    std::vector<uint32_t> fragment;
};
// Indexed by program and filled by main before either Create. Both Vulkan scenes read the same
// words, so they run the same shaders.
std::vector<ProgramStages> s_Stages;

// Each material shifts the quad by 0.004 to the right. Material 199 moves it by 0.796, to x from
// -0.204 to 0.796, so it still lies within clip space.
Matrix4x4f MaterialMatrix(int material)
{
    Matrix4x4f world;
    world.SetTranslate(Vector3f(float(material) * 0.004f, 0, 0));
    return world;
}

// Materials in the order they are drawn: grouped by program.
int MaterialAt(int index)
{
    // With 4 materials per program, indices 0 to 3 give materials 0, 50, 100 and 150, all of
    // program 0; index 5 gives 1 + 50 * 1 = 51, of program 1. Each material comes up exactly once.
    const int perProgram = kMaterials / kPrograms;
    return (index / perProgram) + kPrograms * (index % perProgram);
}

// The scene as drawn through the engine's Vulkan device. Create comes first, then any number of
// Frame calls, each followed by PresentFrame and FinishRendering, then Destroy, which also clears
// up after a Create that stopped halfway.
struct DeviceScene
{
    VKGfxDevice* device = nullptr;
    FakeSurface* surface = nullptr;
    std::vector<std::unique_ptr<CreateGpuProgramOutput>> outputs;
    std::vector<std::unique_ptr<GpuProgramVK>> programs;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;

    bool Create()
    {
        device = static_cast<VKGfxDevice*>(CreateVKGfxDevice());
        if (device == nullptr)
            return false;
        // The context is read after the device has been created. RawScene later borrows the same
        // one.
        VKContext& context = GetVKContext();
        surface = new FakeSurface(context.physicalDevice, context.device, context.presentQueue);
        surface->SetExtent(kSize, kSize);
        VKSwapChainDescription description;
        description.display = reinterpret_cast<Display*>(uintptr_t(1));
        description.window = 1;
        description.width = description.windowWidth = int32_t(kSize);
        description.height = description.windowHeight = int32_t(kSize);
        if (!InitializeOrResetSwapChain(description))
            return false;
        const uint32_t vertexStage = 1u << 26;
        for (int p = 0; p < kPrograms; ++p)
        {
            outputs.push_back(std::make_unique<CreateGpuProgramOutput>());
            CreateGpuProgramOutput& output = *outputs.back();
            // The 64 bytes are the one mat4 of PerDraw in kVertexSource. The shader calls its
            // member world, while the parameter registered here is tovan_ObjectToWorld, at offset
            // 0 of the buffer.
            const int32_t buffer = output.serializedParameters.AddConstantBuffer("PerDraw", 64, int32_t(vertexStage), kConstantBufferOrdinary);
            output.serializedParameters.AddMatrixParameter("tovan_ObjectToWorld", 0, 0, 0, 4, 4, buffer, nullptr);
            // Maps vertex channels to shader locations, with -1 for a channel the shader does not
            // read. Channel 0 goes to location 0 and channel 2 to location 1, the two channels
            // filled in the layout below.
            const int32_t locations[8] = {0, -1, 1, -1, -1, -1, -1, -1};
            memcpy(output.channelTexcoordBindings, locations, sizeof(locations));
            const std::vector<uint8_t> blob = MakeProgramBlob(0, {s_Stages[p].vertex, s_Stages[p].fragment});
            programs.emplace_back(static_cast<GpuProgramVK*>(CreateGpuProgramVK(blob.data(), uint32_t(blob.size()), output)));
            // Gives up on the first program that did not come out usable, before anything is drawn
            // with it.
            if (!programs.back()->IsSupported())
                return false;
        }
        GfxBufferDesc vertexDesc;
        vertexDesc.size = sizeof(kQuad);
        vertexDesc.kind = 0;
        vertices = device->CreateGpuBuffer(vertexDesc, kQuad, 0);
        GfxBufferDesc indexDesc;
        indexDesc.size = sizeof(kQuadIndices);
        indexDesc.kind = 1;
        indices = device->CreateGpuBuffer(indexDesc, kQuadIndices, 0);
        VertexChannelLayout layout = {};
        // Three floats of position from byte 0 and four of colour from byte 12, both in stream 0,
        // as Vertex lays them out.
        layout.channels[0] = ChannelInfo{0, 0, 0, 3};
        layout.channels[2] = ChannelInfo{0, 12, 0, 4};
        declaration = device->GetVertexDeclaration(layout);
        return vertices != nullptr && indices != nullptr;
    }

    // The part that is timed. It ends with EndFrame; presenting and waiting are left to the caller
    // so that they can stay off the clock.
    void Frame()
    {
        const float black[4] = {0, 0, 0, 1};
        device->BeginFrame();
        device->SetViewport(RectInt{0, 0, int32_t(kSize), int32_t(kSize)});
        device->Clear(kVKClearColor | kVKClearDepth | kVKClearStencil, black, 1.0f, 0);
        // One stream and one range serve all 10,000 draws, so the loop below spends its time in
        // the device and not on filling in arguments.
        VertexStreamSource stream;
        stream.buffer = vertices;
        stream.stride = sizeof(Vertex);
        DrawBuffersRange range;
        range.topology = kVKTopologyTriangles;
        range.indexCount = 6;
        range.vertexCount = 4;
        range.instanceCount = 1;
        for (int i = 0; i < kMaterials; ++i)
        {
            const int material = MaterialAt(i);
            const int program = material % kPrograms;
            PassProgramValues values = {};
            // One GpuProgramVK was made from a blob with both the vertex and the fragment module,
            // so just the vertex slot is filled.
            values.programs[kShaderStageVertex] = programs[program].get();
            values.parameters[kShaderStageVertex] = outputs[program]->createdParameters;
            device->SetShadersPrepared(values);
            // Shaders and matrix are set once per material. The first of its 50 draws meets new
            // state and the other 49 repeat it, so the figure is mostly the cost of a draw with
            // nothing changed.
            device->SetWorldMatrix(MaterialMatrix(material));
            for (int d = 0; d < kDrawsPerMaterial; ++d)
                device->DrawBuffers(indices, &stream, 1, &range, 1, declaration);
        }
        device->EndFrame();
    }

    void Destroy()
    {
        if (device != nullptr)
        {
            // Waits for submitted work first, since the buffers and programs released below may
            // still be in use by it.
            device->FinishRendering();
            if (vertices != nullptr)
                device->DeleteGpuBuffer(vertices);
            if (indices != nullptr)
                device->DeleteGpuBuffer(indices);
            // The last Frame left the device set to a program and its parameters. An empty set
            // replaces them before programs and outputs are cleared.
            PassProgramValues none = {};
            device->SetShadersPrepared(none);
            programs.clear();
            outputs.clear();
            TOVAN_DELETE(device, kMemGfxDevice);
            device = nullptr;
        }
        // Goes after the device, whose swap chain was made on it. It may be null when Create
        // failed early, which delete accepts.
        delete surface;
        surface = nullptr;
    }
};
DeviceScene s_Device;

// Returns the first memory type whose bit is set in allowed and which has all the wanted flags.
// With allowed 0b110 and wanted 0 that is type 1. When none fits the result is 0.
uint32_t HostMemoryType(VkPhysicalDevice physicalDevice, uint32_t allowed, VkMemoryPropertyFlags wanted)
{
    VkPhysicalDeviceMemoryProperties properties;
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
    for (uint32_t type = 0; type < properties.memoryTypeCount; ++type)
        if ((allowed & (1u << type)) != 0 && (properties.memoryTypes[type].propertyFlags & wanted) == wanted)
            return type;
    return 0;
}

// The same scene recorded directly, everything but the recording made beforehand.
struct RawScene
{
    // Borrowed from the context, not owned. It also marks whether there is anything to destroy:
    // Destroy returns at once while it is null and sets it back to null at the end.
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory imageMemory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkRenderPass pass = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    std::vector<VkShaderModule> modules;
    // Indexed by program, while sets below is indexed by material.
    std::vector<VkPipeline> pipelines;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    std::vector<VkDescriptorSet> sets;
    VkBuffer buffers[3] = {};   // vertices, indices, matrices
    VkDeviceMemory bufferMemory[3] = {};
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;

    // Makes the buffer for one slot with a memory allocation of its own, which is why it binds at
    // offset 0. The allocation takes requirements.size, which may exceed size, while the mapping
    // and the copy cover just the data.
    VkBuffer MakeBuffer(VkPhysicalDevice physicalDevice, int slot, VkDeviceSize size, VkBufferUsageFlags usage, const void* data)
    {
        VkBufferCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        info.size = size;
        info.usage = usage;
        vkCreateBuffer(device, &info, nullptr, &buffers[slot]);
        VkMemoryRequirements requirements;
        vkGetBufferMemoryRequirements(device, buffers[slot], &requirements);
        VkMemoryAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        // Coherent memory makes the memcpy below visible to the device without a flush of the
        // mapped range.
        allocate.memoryTypeIndex = HostMemoryType(physicalDevice, requirements.memoryTypeBits,
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        vkAllocateMemory(device, &allocate, nullptr, &bufferMemory[slot]);
        vkBindBufferMemory(device, buffers[slot], bufferMemory[slot], 0);
        void* mapped = nullptr;
        vkMapMemory(device, bufferMemory[slot], 0, size, 0, &mapped);
        memcpy(mapped, data, size_t(size));
        vkUnmapMemory(device, bufferMemory[slot]);
        return buffers[slot];
    }

    // Vulkan wants the code size in bytes, hence words * 4. The module is also remembered in
    // modules, from which Destroy releases it.
    VkShaderModule MakeModule(const std::vector<uint32_t>& words)
    {
        VkShaderModuleCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        info.codeSize = words.size() * 4;
        info.pCode = words.data();
        VkShaderModule module = VK_NULL_HANDLE;
        vkCreateShaderModule(device, &info, nullptr, &module);
        modules.push_back(module);
        return module;
    }

    bool Create()
    {
        // Needs the context that DeviceScene::Create brought up. Using its device and graphics
        // queue puts both loops on the same driver and queue, so the difference between them is
        // the work above Vulkan.
        VKContext& context = GetVKContext();
        device = context.device;
        queue = context.graphicsQueue;

        VkImageCreateInfo imageInfo = {};
        imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        imageInfo.imageType = VK_IMAGE_TYPE_2D;
        imageInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
        imageInfo.extent = {kSize, kSize, 1};
        imageInfo.mipLevels = imageInfo.arrayLayers = 1;
        imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
        imageInfo.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        if (vkCreateImage(device, &imageInfo, nullptr, &image) != VK_SUCCESS)
            return false;
        VkMemoryRequirements requirements;
        vkGetImageMemoryRequirements(device, image, &requirements);
        VkMemoryAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        // No flags are asked for, as the CPU does not map the image: the first type the image
        // allows will do.
        allocate.memoryTypeIndex = HostMemoryType(context.physicalDevice, requirements.memoryTypeBits, 0);
        vkAllocateMemory(device, &allocate, nullptr, &imageMemory);
        // Must come before vkCreateImageView, which requires the image to have its memory bound.
        vkBindImageMemory(device, image, imageMemory, 0);
        VkImageViewCreateInfo viewInfo = {};
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = image;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = imageInfo.format;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCreateImageView(device, &viewInfo, nullptr, &view);

        VkAttachmentDescription attachment = {};
        attachment.format = imageInfo.format;
        attachment.samples = VK_SAMPLE_COUNT_1_BIT;
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // UNDEFINED lets each frame begin without a barrier, whatever layout the image was left
        // in. The old contents may be lost that way, which does not matter because the load
        // operation clears them.
        attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        VkAttachmentReference reference = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass = {};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &reference;
        VkRenderPassCreateInfo passInfo = {VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO, nullptr, 0, 1, &attachment, 1, &subpass, 0, nullptr};
        vkCreateRenderPass(device, &passInfo, nullptr, &pass);
        VkFramebufferCreateInfo framebufferInfo = {VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO, nullptr, 0, pass, 1, &view, kSize, kSize, 1};
        vkCreateFramebuffer(device, &framebufferInfo, nullptr, &framebuffer);

        // The counterpart of set 0, binding 0 in kVertexSource. Vertex stage visibility is enough,
        // since the fragment source reads no buffer.
        VkDescriptorSetLayoutBinding binding = {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr};
        VkDescriptorSetLayoutCreateInfo setLayoutInfo = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO, nullptr, 0, 1, &binding};
        vkCreateDescriptorSetLayout(device, &setLayoutInfo, nullptr, &setLayout);
        // One layout for all 50 pipelines, so a descriptor set bound in Frame fits whichever
        // pipeline is in use.
        VkPipelineLayoutCreateInfo layoutInfo = {VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO, nullptr, 0, 1, &setLayout, 0, nullptr};
        vkCreatePipelineLayout(device, &layoutInfo, nullptr, &pipelineLayout);

        const VkVertexInputBindingDescription vertexBinding = {0, sizeof(Vertex), VK_VERTEX_INPUT_RATE_VERTEX};
        // Locations 0 and 1 of the vertex shader, read from bytes 0 and 12 of the 28-byte Vertex.
        const VkVertexInputAttributeDescription attributes[2] = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}, {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 12}};
        VkPipelineVertexInputStateCreateInfo vertexInput = {VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO, nullptr, 0, 1, &vertexBinding, 2, attributes};
        VkPipelineInputAssemblyStateCreateInfo assembly = {VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO, nullptr, 0,
            VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_FALSE};
        // The null viewport and scissor pointers are allowed because both are dynamic state below.
        // In return Frame has to set the two before its first draw.
        VkPipelineViewportStateCreateInfo viewport = {VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO, nullptr, 0, 1, nullptr, 1, nullptr};
        VkPipelineRasterizationStateCreateInfo raster = {};
        raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        // Without culling the winding of the quad does not matter.
        raster.cullMode = VK_CULL_MODE_NONE;
        // Has to be set although no lines are drawn: Vulkan expects 1.0 unless wide lines are
        // enabled, and the zeroed struct would hold 0.
        raster.lineWidth = 1.0f;
        VkPipelineMultisampleStateCreateInfo multisample = {};
        multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        VkPipelineColorBlendAttachmentState blendAttachment = {};
        // Enables writes to all four channels; the zero from the initializer would leave the image
        // with nothing but its clear colour. Blending itself stays off.
        blendAttachment.colorWriteMask = 0xF;
        VkPipelineColorBlendStateCreateInfo blend = {};
        blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
        blend.attachmentCount = 1;
        blend.pAttachments = &blendAttachment;
        const VkDynamicState dynamicStates[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
        VkPipelineDynamicStateCreateInfo dynamic = {VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO, nullptr, 0, 2, dynamicStates};
        for (int p = 0; p < kPrograms; ++p)
        {
            // Each program gets modules of its own, 100 in all, even though the vertex words are
            // the same 50 times over.
            VkPipelineShaderStageCreateInfo stages[2] = {};
            stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_VERTEX_BIT, MakeModule(s_Stages[p].vertex), "main", nullptr};
            stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_FRAGMENT_BIT, MakeModule(s_Stages[p].fragment), "main", nullptr};
            // Depth and stencil state can stay null because the subpass has no such attachment.
            VkGraphicsPipelineCreateInfo info = {};
            info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
            info.stageCount = 2;
            info.pStages = stages;
            info.pVertexInputState = &vertexInput;
            info.pInputAssemblyState = &assembly;
            info.pViewportState = &viewport;
            info.pRasterizationState = &raster;
            info.pMultisampleState = &multisample;
            info.pColorBlendState = &blend;
            info.pDynamicState = &dynamic;
            info.layout = pipelineLayout;
            info.renderPass = pass;
            VkPipeline pipeline = VK_NULL_HANDLE;
            if (vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline) != VK_SUCCESS)
                return false;
            pipelines.push_back(pipeline);
        }

        MakeBuffer(context.physicalDevice, 0, sizeof(kQuad), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, kQuad);
        MakeBuffer(context.physicalDevice, 1, sizeof(kQuadIndices), VK_BUFFER_USAGE_INDEX_BUFFER_BIT, kQuadIndices);
        // 256 * 200 = 51,200 bytes, with the matrix of material m at byte 256 * m and zeros in the
        // 192 bytes after it.
        std::vector<uint8_t> matrices(size_t(kMatrixSlot) * kMaterials, 0);
        for (int m = 0; m < kMaterials; ++m)
        {
            const Matrix4x4f world = MaterialMatrix(m);
            memcpy(&matrices[size_t(kMatrixSlot) * m], world.m_Data, 64);
        }
        MakeBuffer(context.physicalDevice, 2, matrices.size(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, matrices.data());

        // Sized exactly: 200 sets with one uniform buffer descriptor each. Another set or binding
        // needs a larger pool, or the allocation below may fail.
        VkDescriptorPoolSize poolSize = {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, uint32_t(kMaterials)};
        VkDescriptorPoolCreateInfo poolInfo = {VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO, nullptr, 0, uint32_t(kMaterials), 1, &poolSize};
        vkCreateDescriptorPool(device, &poolInfo, nullptr, &descriptorPool);
        // vkAllocateDescriptorSets reads one layout per set, so the same handle is repeated 200
        // times.
        std::vector<VkDescriptorSetLayout> layouts(kMaterials, setLayout);
        sets.resize(kMaterials);
        VkDescriptorSetAllocateInfo setInfo = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO, nullptr, descriptorPool, uint32_t(kMaterials), layouts.data()};
        if (vkAllocateDescriptorSets(device, &setInfo, sets.data()) != VK_SUCCESS)
            return false;
        for (int m = 0; m < kMaterials; ++m)
        {
            // Material 3, for example, reads 64 bytes from offset 768. The sets are written here
            // once and not again, so Frame just binds them.
            VkDescriptorBufferInfo bufferInfo = {buffers[2], kMatrixSlot * VkDeviceSize(m), 64};
            VkWriteDescriptorSet write = {};
            write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            write.dstSet = sets[m];
            write.descriptorCount = 1;
            write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
            write.pBufferInfo = &bufferInfo;
            vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
        }

        // The reset flag lets Frame reset its one command buffer by itself; without it
        // vkResetCommandBuffer is not allowed on buffers of this pool.
        VkCommandPoolCreateInfo commandPoolInfo = {VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO, nullptr, VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
            uint32_t(context.queueFamilyIndex)};
        vkCreateCommandPool(device, &commandPoolInfo, nullptr, &pool);
        VkCommandBufferAllocateInfo commandInfo = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO, nullptr, pool, VK_COMMAND_BUFFER_LEVEL_PRIMARY, 1};
        vkAllocateCommandBuffers(device, &commandInfo, &cmd);
        // Created unsignalled, as the first use is a submission in Frame, which requires that.
        VkFenceCreateInfo fenceInfo = {};
        fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        vkCreateFence(device, &fenceInfo, nullptr, &fence);
        return true;
    }

    // Records and submits the whole scene, the part that is timed. Wait has to come between two
    // calls: the command buffer may not be reset while the GPU still uses it, and the fence must
    // be unsignalled again before the next submission.
    void Frame()
    {
        vkResetCommandBuffer(cmd, 0);
        VkCommandBufferBeginInfo begin = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO, nullptr, VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT, nullptr};
        vkBeginCommandBuffer(cmd, &begin);
        // Zero colour with alpha 1 is the opaque black that the device's frame clears to.
        VkClearValue clear = {};
        clear.color.float32[3] = 1.0f;
        VkRenderPassBeginInfo passBegin = {VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO, nullptr, pass, framebuffer, {{0, 0}, {kSize, kSize}}, 1, &clear};
        vkCmdBeginRenderPass(cmd, &passBegin, VK_SUBPASS_CONTENTS_INLINE);
        const VkViewport viewport = {0, 0, float(kSize), float(kSize), 0, 1};
        const VkRect2D scissor = {{0, 0}, {kSize, kSize}};
        vkCmdSetViewport(cmd, 0, 1, &viewport);
        vkCmdSetScissor(cmd, 0, 1, &scissor);
        // One mesh for the whole scene: bound once, as a loop that knows its draws would.
        const VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(cmd, 0, 1, &buffers[0], &offset);
        // The index type has to match the uint16_t elements of kQuadIndices.
        vkCmdBindIndexBuffer(cmd, buffers[1], 0, VK_INDEX_TYPE_UINT16);
        // No program has the number -1, so the first material binds its pipeline. As the materials
        // come grouped by program, 50 binds serve 200 materials.
        int bound = -1;
        for (int i = 0; i < kMaterials; ++i)
        {
            const int material = MaterialAt(i);
            const int program = material % kPrograms;
            if (program != bound)
            {
                vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines[program]);
                bound = program;
            }
            // Bound for each material, because the matrix changes even where the pipeline does
            // not: 200 binds a frame.
            vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout, 0, 1, &sets[material], 0, nullptr);
            for (int d = 0; d < kDrawsPerMaterial; ++d)
                vkCmdDrawIndexed(cmd, 6, 1, 0, 0, 0);
        }
        vkCmdEndRenderPass(cmd);
        vkEndCommandBuffer(cmd);
        VkSubmitInfo submit = {VK_STRUCTURE_TYPE_SUBMIT_INFO, nullptr, 0, nullptr, nullptr, 1, &cmd, 0, nullptr};
        // Submission belongs to the measured time, as EndFrame does on the device's side. The
        // fence is what Wait blocks on.
        vkQueueSubmit(queue, 1, &submit, fence);
    }

    // Follows each Frame. Resetting the fence here, once it has signalled, readies it for the next
    // submission.
    void Wait()
    {
        vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
        vkResetFences(device, 1, &fence);
    }

    // Also works after a Create that failed partway, since the Vulkan destroy and free calls
    // ignore null handles. The VkDevice belongs to the context, so main calls this before it
    // destroys s_Device.
    void Destroy()
    {
        if (device == VK_NULL_HANDLE)
            return;
        // Nothing may be destroyed while the GPU still uses it. The command buffer and the
        // descriptor sets have no calls of their own below: they go with their pools.
        vkDeviceWaitIdle(device);
        vkDestroyFence(device, fence, nullptr);
        vkDestroyCommandPool(device, pool, nullptr);
        vkDestroyDescriptorPool(device, descriptorPool, nullptr);
        for (int i = 0; i < 3; ++i)
        {
            vkDestroyBuffer(device, buffers[i], nullptr);
            vkFreeMemory(device, bufferMemory[i], nullptr);
        }
        for (VkPipeline pipeline : pipelines)
            vkDestroyPipeline(device, pipeline, nullptr);
        for (VkShaderModule module : modules)
            vkDestroyShaderModule(device, module, nullptr);
        vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
        vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
        vkDestroyFramebuffer(device, framebuffer, nullptr);
        vkDestroyRenderPass(device, pass, nullptr);
        vkDestroyImageView(device, view, nullptr);
        vkDestroyImage(device, image, nullptr);
        vkFreeMemory(device, imageMemory, nullptr);
        device = VK_NULL_HANDLE;
    }
};
RawScene s_Raw;

// Draws the device really recorded: a draw it dropped (no pipeline, say) would flatter its time.
int s_RecordedDraws = 0;
// The driver's entry point, kept while vkCmdDrawIndexed points to CountDrawIndexed.
PFN_vkCmdDrawIndexed s_RealDrawIndexed = nullptr;
// Has the exact signature of the function it replaces and passes each call on, so the counted
// frame still draws.
VKAPI_ATTR void VKAPI_CALL CountDrawIndexed(VkCommandBuffer cmd, uint32_t indices, uint32_t instances, uint32_t firstIndex, int32_t baseVertex,
                                            uint32_t firstInstance)
{
    ++s_RecordedDraws;
    s_RealDrawIndexed(cmd, indices, instances, firstIndex, baseVertex, firstInstance);
}

// Draws one untimed frame and returns how many indexed draws reached Vulkan. main compares that
// with 10,000 before it measures. This is also the device's first frame, so what is built on first
// use is there when the timing starts.
int DrawsOfOneDeviceFrame()
{
    s_RecordedDraws = 0;
    // Must be saved before the swap below; read afterwards it would be CountDrawIndexed itself,
    // which would then call itself without end.
    s_RealDrawIndexed = vkCmdDrawIndexed;
    {
        // The inner block limits the replacement to Frame, so the presenting and waiting below run
        // with the real function.
        ScopedVulkanFunction<PFN_vkCmdDrawIndexed> counting(vkCmdDrawIndexed, &CountDrawIndexed);
        s_Device.Frame();
    }
    s_Device.device->PresentFrame();
    s_Device.device->FinishRendering();
    return s_RecordedDraws;
}

// The same scene through the GL device: each program its own GLSL pair, the material's matrix
// through the device's world matrix.
std::string GLProgramSource(int program)
{
    // Both stages sit in one source and are told apart by the VERTEX and FRAGMENT macros. The
    // colour is a constant equal to the one in kQuad, so this program needs the position alone.
    return "#version 150\n"
           "#ifdef VERTEX\n"
           "in vec4 in_POSITION0;\n"
           "uniform mat4 tovan_ObjectToWorld;\n"
           "uniform mat4 tovan_MatrixVP;\n"
           "void main() { gl_Position = tovan_MatrixVP * (tovan_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "out vec4 color;\n"
           "void main() { color = vec4(0.2, 0.6, 1.0, 1.0) * " +
           std::to_string(float(program + 1) / float(kPrograms)) +
           "; }\n"
           "#endif\n";
}

// The same quad, materials and draw order through the GL device. It is created after the Vulkan
// scenes are gone, and main counts the draws of its first frame before timing it.
struct GLScene
{
    GLScene() : run(EglContextApi::DesktopCore45) {}

    bool Create()
    {
        // Stops here when no EGL context could be had or the device does not initialize; main then
        // leaves the GL scene out.
        if (!run.Ready() || !run.device->Init(12))
            return false;
        GfxDeviceGLES& device = *run.device;
        SetRealGfxDevice(&device);
        for (int p = 0; p < kPrograms; ++p)
        {
            outputs.push_back(std::make_unique<CreateGpuProgramOutput>());
            outputs.back()->shaderName = "BenchScene";
            const std::string source = GLProgramSource(p);
            GpuProgramGLES* program = static_cast<GpuProgramGLES*>(CreateGpuProgramForRenderer(
                kGpuProgramGLCore32, reinterpret_cast<const uint8_t*>(source.data()), uint32_t(source.size()), *outputs.back()));
            if (program == nullptr || !program->IsSupported())
                return false;
            programs.push_back(program);
            // entries, programs and outputs are filled together, so one program number indexes all
            // three.
            entries.push_back(PassStageEntry{program, outputs.back()->createdParameters});
        }
        GfxBufferDesc vertexDesc;
        vertexDesc.size = sizeof(kQuad);
        vertexDesc.kind = 0;
        vertexDesc.stride = sizeof(Vertex);
        vertices = device.CreateGpuBuffer(vertexDesc, kQuad, 0);
        GfxBufferDesc indexDesc;
        indexDesc.size = sizeof(kQuadIndices);
        indexDesc.kind = 1;
        indices = device.CreateGpuBuffer(indexDesc, kQuadIndices, 0);
        VertexChannelLayout layout;
        // Only the position is declared, because the GL fragment source carries the colour itself.
        // The stride of 28 bytes still steps over the colour in the shared vertices.
        layout.channels[0] = ChannelInfo{0, 0, 0, 3};
        declaration = device.GetVertexDeclaration(layout);
        RectInt viewport;
        viewport.width = int32_t(kSize);
        viewport.height = int32_t(kSize);
        device.SetViewport(viewport);
        // Identity for view and projection leaves the world matrix alone to place the quad, as in
        // the Vulkan shader. The combined matrix is updated after both have been set.
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetViewMatrix(identity);
        device.SetProjectionMatrix(identity);
        device.UpdateViewProjectionMatrix();
        return vertices != nullptr && indices != nullptr && declaration != nullptr;
    }

    void Frame()
    {
        GfxDeviceGLES& device = *run.device;
        const VertexStreamSource stream = {vertices, sizeof(Vertex)};
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = 6;
        range.vertexCount = 4;
        for (int i = 0; i < kMaterials; ++i)
        {
            const int material = MaterialAt(i);
            GpuProgramShaderPass pass;
            // The entry's program holds both stages from one source, so filling a single slot is
            // enough. Here that is the fragment slot, where the Vulkan scene fills the vertex
            // slot.
            pass.stages[kShaderStageFragment] = &entries[material % kPrograms];
            device.SetShaders(pass, nullptr);
            device.SetWorldMatrix(MaterialMatrix(material));
            for (int d = 0; d < kDrawsPerMaterial; ++d)
                device.DrawBuffers(indices, &stream, 1, &range, 1, declaration);
        }
        // Inside the measured time, as the counterpart of the Vulkan submission. Waiting with
        // glFinish is left to the caller.
        device.GetApi().gl.glFlush();
    }

    DeviceOnEgl run;
    std::vector<std::unique_ptr<CreateGpuProgramOutput>> outputs;
    std::vector<GpuProgramGLES*> programs;
    std::vector<PassStageEntry> entries;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
};
// A pointer, because the GL context must not come up before the Vulkan device is gone. A global
// object would be constructed before main starts.
GLScene* s_GL = nullptr;

void CountDraws(benchmark::State& state)
{
    // The rate flag multiplies by the iterations and divides by the elapsed time, which gives
    // draws per second; kInvert turns that into seconds per draw. A frame of 2 ms comes out as
    // 0.002 / 10,000 = 200 ns.
    const double draws = double(kMaterials) * kDrawsPerMaterial;
    // CPU seconds per draw, printed with its unit (ns).
    state.counters["per_draw"] = benchmark::Counter(draws, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_VulkanDeviceSceneDraws(benchmark::State& state)
{
    for (auto _ : state)
    {
        s_Device.Frame();
        // Presenting and the GPU's work are outside the measured CPU time.
        state.PauseTiming();
        s_Device.device->PresentFrame();
        // Waits out the frame, so the next one starts with no earlier work pending on the GPU.
        s_Device.device->FinishRendering();
        state.ResumeTiming();
    }
    CountDraws(state);
}
// Registered without UseRealTime, so its name has no suffix. "Vulkan" in the name matters: main
// picks the first round of benchmarks by it.
BENCHMARK(BM_VulkanDeviceSceneDraws)->Unit(benchmark::kMicrosecond);

void BM_RawVulkanSceneDraws(benchmark::State& state)
{
    for (auto _ : state)
    {
        s_Raw.Frame();
        state.PauseTiming();
        // Required between two frames and not just for tidy timing: the next Frame resets the
        // command buffer and reuses the fence.
        s_Raw.Wait();
        state.ResumeTiming();
    }
    CountDraws(state);
}
BENCHMARK(BM_RawVulkanSceneDraws)->Unit(benchmark::kMicrosecond);

// Reads s_GL without a check. That holds because main runs it under the "GL" filter, after the
// scene has been made and its draws counted.
void BM_GLDeviceSceneDraws(benchmark::State& state)
{
    for (auto _ : state)
    {
        s_GL->Frame();
        state.PauseTiming();
        s_GL->run.device->GetApi().gl.glFinish();
        state.ResumeTiming();
    }
    CountDraws(state);
}
BENCHMARK(BM_GLDeviceSceneDraws)->Unit(benchmark::kMicrosecond);
}

// A fixed count of frames for an instruction counter (tools/vulkan-draw-instructions.sh runs this
// under callgrind): the counter is switched on inside these two functions only, so that making the
// scene, its first frame (which builds every pipeline) and presenting stay out of the count. Kept
// out of line so that the counter finds them by name.
extern "C" __attribute__((noinline)) void TovanCountedDeviceFrame() { s_Device.Frame(); }
// extern "C" keeps the symbol names unmangled, so they can be given to the counter as they are
// written here.
extern "C" __attribute__((noinline)) void TovanCountedRawFrame() { s_Raw.Frame(); }

// "--counted-frames=N": N frames of the device's scene, each presented and waited for, then N of
// the raw loop, without timing anything.
static int RunCountedFrames(int frames)
{
    // The device's first frame was drawn by main in DrawsOfOneDeviceFrame, before this function is
    // called.
    for (int f = 0; f < frames; ++f)
    {
        TovanCountedDeviceFrame();
        s_Device.device->PresentFrame();
        s_Device.device->FinishRendering();
    }
    // The raw loop's first frame is left uncounted too, as the device's was.
    s_Raw.Frame();
    s_Raw.Wait();
    for (int f = 0; f < frames; ++f)
    {
        TovanCountedRawFrame();
        s_Raw.Wait();
    }
    printf("counted frames: %d of %d draws each, device and raw loop\n", frames, kMaterials * kDrawsPerMaterial);
    return 0;
}

// Returns 0 when the option is absent, the count when it is above 0, and -1 otherwise.
// "--counted-frames=abc" gives -1, since atoi makes 0 of it. The first match decides.
static int CountedFramesOption(int argc, char** argv)
{
    const char prefix[] = "--counted-frames=";
    for (int i = 1; i < argc; ++i)
        if (strncmp(argv[i], prefix, sizeof(prefix) - 1) == 0)
        {
            // sizeof(prefix) includes the terminating zero, so sizeof(prefix) - 1 is 17, the
            // position of the first character after the equals sign.
            const int frames = atoi(argv[i] + sizeof(prefix) - 1);
            return frames > 0 ? frames : -1;
        }
    return 0;
}

int main(int argc, char** argv)
{
    // Read before the benchmark library sees the arguments, as a counted run does not initialize
    // the library.
    const int countedFrames = CountedFramesOption(argc, argv);
    if (countedFrames < 0)
    {
        printf("--counted-frames takes a count above 0\n");
        return 2;
    }
    if (countedFrames == 0)
        benchmark::Initialize(&argc, argv);
    if (!UseLavapipeForBenchmarks())
        return 0;
    // Compiled once and copied into all 50 programs; just the fragment stage is compiled for each.
    const std::vector<uint32_t> vertex = CompileGlslToSpirv("vert", kVertexSource);
    for (int p = 0; p < kPrograms; ++p)
        s_Stages.push_back(ProgramStages{vertex, CompileGlslToSpirv("frag", FragmentSource(p))});
    if (vertex.empty() || s_Stages.back().fragment.empty())
    {
        printf("glslangValidator did not compile the scene's programs: nothing to measure\n");
        return 0;
    }
    FastPropertyName::InitializeRegistry();
    CreateGraphicsCapsInstance();
    TextureIdMap::Initialize();
    // The order matters: the raw scene takes its VkDevice and queue from the context the device
    // creates. If the device fails, the raw scene is not attempted, and its Destroy below finds a
    // null device and returns.
    if (!s_Device.Create() || !s_Raw.Create())
    {
        printf("the scene could not be made on lavapipe: nothing to measure\n");
        s_Raw.Destroy();
        s_Device.Destroy();
        return 0;
    }
    // Checked before any timing. A mismatch ends with status 1, unlike a machine without lavapipe
    // or a shader compiler, which ends with 0 as nothing to measure.
    const int recorded = DrawsOfOneDeviceFrame();
    if (recorded != kMaterials * kDrawsPerMaterial)
    {
        printf("the device recorded %d of the scene's %d draws: its time would not be the scene's\n", recorded, kMaterials * kDrawsPerMaterial);
        s_Raw.Destroy();
        s_Device.Destroy();
        return 1;
    }
    if (countedFrames > 0)
    {
        const int status = RunCountedFrames(countedFrames);
        s_Raw.Destroy();
        s_Device.Destroy();
        TextureIdMap::Cleanup();
        return status;
    }
    // Ratios are taken on CPU time, in line with the benchmarks above, which do not ask for wall
    // time. The same reporter serves both rounds, so the GL results can be set against the Vulkan
    // ones at the end.
    BenchRatioReporter reporter(BenchClock::kCpu);
    // Keeps BM_GLDeviceSceneDraws out of this round, while s_GL is still null. It also takes the
    // place of a filter given on the command line.
    benchmark::SetBenchmarkFilter("Vulkan");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The raw scene goes first, as its objects live on the device's VkDevice.
    s_Raw.Destroy();
    s_Device.Destroy();
    TextureIdMap::Cleanup();
    // The GL device after the Vulkan one is gone: one device owns the graphics caps at a time.
    setenv("LP_NUM_THREADS", "2", 0);
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    InstallGfxDeviceGLESFactory();
    InstallProgramValuesWriter();
    s_GL = new GLScene();
    bool gl = s_GL->Create();
    if (!gl)
        printf("no GL device with the scene's programs on the software renderer\n");
    else
    {
        CountingGL counting(s_GL->run.device->GetApi());
        // Untimed first frame with the GL calls counted, the counterpart of DrawsOfOneDeviceFrame.
        s_GL->Frame();
        const size_t drawn = counting.CountOf("glDrawElements");
        s_GL->run.device->GetApi().gl.glFinish();
        // 200 * 50 = 10,000 calls are expected. A different count just drops the GL round; the
        // Vulkan results are still reported.
        gl = drawn == size_t(kMaterials) * kDrawsPerMaterial;
        if (!gl)
            printf("the GL device drew %zu of the scene's %d draws: its time would not be the scene's\n", drawn, kMaterials * kDrawsPerMaterial);
    }
    if (gl)
    {
        benchmark::SetBenchmarkFilter("GL");
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    else
        printf("the GL scene is not measured\n");
    // Holds the device to at most three times the raw loop's CPU time per frame. Names carry no
    // suffix here, since neither benchmark sets threads or real time.
    reporter.TimeRatio("BM_VulkanDeviceSceneDraws", "BM_RawVulkanSceneDraws", TimeGoal::AtMost(3.0));
    if (gl)
        reporter.TimeRatio("BM_GLDeviceSceneDraws", "BM_VulkanDeviceSceneDraws",
                           TimeGoal::None("the GL device on llvmpipe beside the Vulkan device, for its CPU time per draw"));
    benchmark::Shutdown();
    return 0;
}
