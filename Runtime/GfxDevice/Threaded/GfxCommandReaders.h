#pragma once
// The hand-written readers of the command table that live outside GfxCommandExecution.cpp, one
// per CUSTOM command: each reads its payload and carries the command out on the worker's device.
class GfxCommandStream;
class GfxDeviceWorker;

#define GFX_DECLARE_READER(Name) bool Execute##Name(GfxDeviceWorker& worker, GfxCommandStream& stream);
// Render surfaces, targets and passes.
GFX_DECLARE_READER(Clear)
GFX_DECLARE_READER(CreateColorSurfacePlatform)
GFX_DECLARE_READER(CreateDepthSurfacePlatform)
GFX_DECLARE_READER(AliasRenderSurface)
GFX_DECLARE_READER(DiscardContents)
GFX_DECLARE_READER(SetRenderTargetsImpl)
GFX_DECLARE_READER(OnContextActivated)
GFX_DECLARE_READER(AllocRenderSurface)
GFX_DECLARE_READER(DeallocRenderSurface)
GFX_DECLARE_READER(BeginRenderPassImpl)
GFX_DECLARE_READER(NextSubPassImpl)
GFX_DECLARE_READER(EndRenderPassImpl)
// Uploads, buffers and the dynamic vertex buffer.
GFX_DECLARE_READER(UploadTexture2D)
GFX_DECLARE_READER(UploadTextureSubData2D)
GFX_DECLARE_READER(UploadTextureCube)
GFX_DECLARE_READER(UploadTexture3D)
GFX_DECLARE_READER(UploadTexture2DArray)
GFX_DECLARE_READER(UploadTextureCubeArray)
GFX_DECLARE_READER(UploadSparseTextureTile)
GFX_DECLARE_READER(CreateGpuBuffer)
GFX_DECLARE_READER(DeleteGpuBuffer)
GFX_DECLARE_READER(UpdateGpuBuffer)
GFX_DECLARE_READER(EndBufferWrite)
GFX_DECLARE_READER(ReleaseDynamicChunk)
GFX_DECLARE_READER(DrawDynamicChunk)
GFX_DECLARE_READER(DrawDeviceDynamicChunk)
// Geometry jobs.
GFX_DECLARE_READER(ScheduleGeometryJobs)
GFX_DECLARE_READER(ScheduleDynamicVBOGeometryJobs)
// GPU skinning.
GFX_DECLARE_READER(CreateGpuSkinningInfo)
GFX_DECLARE_READER(DeleteGpuSkinningInfo)
GFX_DECLARE_READER(UpdateSkinSourceData)
// Dynamic batching.
GFX_DECLARE_READER(BeginDynamicBatching)
GFX_DECLARE_READER(DynamicBatchMesh)
// Parallel device jobs.
GFX_DECLARE_READER(ExecuteAsyncJob)
GFX_DECLARE_READER(EndAsyncJob)
// Display lists.
GFX_DECLARE_READER(CallDisplayList)
GFX_DECLARE_READER(EndRecording)
// Compute and read-backs.
GFX_DECLARE_READER(GetComputeBufferData)
GFX_DECLARE_READER(ReadbackImage)
GFX_DECLARE_READER(CreateComputeProgram)
GFX_DECLARE_READER(DestroyComputeProgram)
GFX_DECLARE_READER(ResolveComputeProgramResources)
GFX_DECLARE_READER(CreateComputeConstantBuffers)
GFX_DECLARE_READER(DestroyComputeConstantBuffers)
GFX_DECLARE_READER(UpdateComputeConstantBuffers)
GFX_DECLARE_READER(UpdateComputeResources)
GFX_DECLARE_READER(SetComputeUniform)
GFX_DECLARE_READER(GrabIntoRenderTexture)
GFX_DECLARE_READER(CopyTextureRegion)
#undef GFX_DECLARE_READER
