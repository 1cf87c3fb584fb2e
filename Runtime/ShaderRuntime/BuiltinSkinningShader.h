#pragma once
// The built-in compute shader of compute skinning ("internalskinning.compute"), loaded through
// the built-in resources on first use and kept for the process (a destroyed shader is forgotten
// and loaded again). Fills the device's dispatchSkinningKernel hook. Main thread or the thread
// that skins, one at a time; the kernels are dispatched on that thread's device.
class ComputeShader;
struct SkinningKernelDispatch;

// Sets the vertex count and the four buffers for the dispatch's kernel and dispatches it; false
// when the shader cannot be had (one error, then quietly) or has no such kernel.
bool DispatchBuiltinSkinningKernel(const SkinningKernelDispatch& dispatch);
// The loaded shader, or null.
ComputeShader* GetBuiltinSkinningShader();
// Called by a compute shader that goes away.
void ForgetBuiltinSkinningShader(const ComputeShader* shader);
void InstallBuiltinSkinningShaderHooks();
