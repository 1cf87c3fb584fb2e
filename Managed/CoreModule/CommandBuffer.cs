using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TovanEngine.Rendering
{
    // Textures the current camera owns, named by kind: 1 is whatever is bound as colour target 0,
    // 2 the camera's target (the back buffer when it has none), 3 and 4 its depth textures, 5 to 19
    // the temporaries the camera's render loops share while it renders.
    public enum BuiltinRenderTextureType
    {
        BufferPtr = -2,
        None = 0,
        CurrentActive = 1,
        CameraTarget = 2,
        Depth = 3,
        DepthNormals = 4,
        DeferredDepth = 5,
        BasePassDepth = 6,
        PrepassNormalsSpec = 7,
        PrepassLight = 8,
        PrepassLightSpec = 9,
        GBuffer0 = 10,
        GBuffer1 = 11,
        GBuffer2 = 12,
        GBuffer3 = 13,
        Reflections = 14,
        MotionVectors = 15,
        GBuffer4 = 16,
        GBuffer5 = 17,
        GBuffer6 = 18,
        GBuffer7 = 19
    }

    public enum CameraEvent
    {
        BeforeDepthTexture = 0, AfterDepthTexture, BeforeDepthNormalsTexture, AfterDepthNormalsTexture, BeforeGBuffer, AfterGBuffer,
        BeforeLighting, AfterLighting, BeforeFinalPass, AfterFinalPass, BeforeForwardOpaque, AfterForwardOpaque, BeforeImageEffectsOpaque,
        AfterImageEffectsOpaque, BeforeSkybox, AfterSkybox, BeforeForwardAlpha, AfterForwardAlpha, BeforeImageEffects, AfterImageEffects,
        AfterEverything, BeforeReflections, AfterReflections, BeforeHaloAndLensFlares, AfterHaloAndLensFlares
    }

    // A render target as commands name it: a built-in target, a temporary texture by its name id,
    // a texture object by its instance id or a render texture's surface. The engine reads the first
    // three fields; a surface keeps its texture's instance id there and its pointer after it.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct RenderTargetIdentifier
    {
        const int kByObjectOrName = 20;

        int m_Type;
        int m_NameID;
        int m_InstanceID;
        IntPtr m_BufferPointer;
        int m_MipLevel;
        int m_CubeFace;
        int m_DepthSlice;

        public RenderTargetIdentifier(BuiltinRenderTextureType type)
        {
            m_Type = (int)type; m_NameID = -1; m_InstanceID = 0; m_BufferPointer = IntPtr.Zero; m_MipLevel = 0; m_CubeFace = -1; m_DepthSlice = 0;
        }

        public RenderTargetIdentifier(int nameID)
        {
            m_Type = kByObjectOrName; m_NameID = nameID; m_InstanceID = 0; m_BufferPointer = IntPtr.Zero; m_MipLevel = 0; m_CubeFace = -1; m_DepthSlice = 0;
        }

        public RenderTargetIdentifier(string name) : this(Shader.PropertyToID(name)) {}

        public RenderTargetIdentifier(Texture tex)
        {
            m_Type = kByObjectOrName; m_NameID = -1; m_InstanceID = tex != null ? tex.GetInstanceID() : 0;
            m_BufferPointer = IntPtr.Zero; m_MipLevel = 0; m_CubeFace = -1; m_DepthSlice = 0;
        }

        public RenderTargetIdentifier(RenderBuffer buf)
        {
            m_Type = (int)BuiltinRenderTextureType.BufferPtr; m_NameID = -1; m_InstanceID = buf.m_RenderTextureInstanceID;
            m_BufferPointer = buf.m_BufferPtr; m_MipLevel = 0; m_CubeFace = -1; m_DepthSlice = 0;
        }

        public static implicit operator RenderTargetIdentifier(BuiltinRenderTextureType type) { return new RenderTargetIdentifier(type); }
        public static implicit operator RenderTargetIdentifier(int nameID) { return new RenderTargetIdentifier(nameID); }
        public static implicit operator RenderTargetIdentifier(string name) { return new RenderTargetIdentifier(name); }
        public static implicit operator RenderTargetIdentifier(Texture tex) { return new RenderTargetIdentifier(tex); }
        public static implicit operator RenderTargetIdentifier(RenderBuffer buf) { return new RenderTargetIdentifier(buf); }
    }

    // Rendering commands a script records once; cameras, lights and the render pipeline replay them.
    // The native buffer lives from construction until Release (or the finalizer); cameras and lights
    // that hold it keep it alive after that. Calls on a released buffer raise "GetRef".
    public partial class CommandBuffer : IDisposable
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public CommandBuffer() { InitBuffer(this); }
        ~CommandBuffer() { ReleaseBuffer(); }

        public void Dispose() { ReleaseBuffer(); GC.SuppressFinalize(this); }
        public void Release() { Dispose(); }

        public extern string name { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int sizeInBytes { [MethodImpl(kInternal)] get; }
        [MethodImpl(kInternal)]
        public extern void Clear();
        [MethodImpl(kInternal)]
        public extern void BeginSample(string name);
        [MethodImpl(kInternal)]
        public extern void EndSample(string name);

        public void SetRenderTarget(RenderTargetIdentifier rt) { SetRenderTarget_Single(ref rt, 0, -1, 0); }
        public void SetRenderTarget(RenderTargetIdentifier rt, int mipLevel, int cubemapFace, int depthSlice) { SetRenderTarget_Single(ref rt, mipLevel, cubemapFace, depthSlice); }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth) { SetRenderTarget_ColDepth(ref color, ref depth, 0, -1, 0); }
        public void SetRenderTarget(RenderTargetIdentifier[] colors, RenderTargetIdentifier depth) { SetRenderTarget_Multiple(colors, ref depth); }
        public void SetViewport(Rect pixelRect) { INTERNAL_CALL_SetViewport(this, ref pixelRect); }
        public void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor) { ClearRenderTarget(clearDepth, clearColor, backgroundColor, 1.0f); }
        public void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
        {
            INTERNAL_CALL_ClearRenderTarget(this, clearDepth, clearColor, ref backgroundColor, depth);
        }

        public void GetTemporaryRT(int nameID, RenderTextureDescriptor desc, int filter) { INTERNAL_CALL_GetTemporaryRT(this, nameID, ref desc, filter); }
        public void GetTemporaryRT(int nameID, RenderTextureDescriptor desc) { INTERNAL_CALL_GetTemporaryRT(this, nameID, ref desc, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetTemporaryRT(CommandBuffer self, int nameID, ref RenderTextureDescriptor desc, int filter);
        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer) { GetTemporaryRT(nameID, width, height, depthBuffer, 1, 7, 0, 1, false, 0); }
        [MethodImpl(kInternal)]
        public extern void GetTemporaryRT(int nameID, int width, int height, int depthBuffer, int filter, int format, int readWrite, int antiAliasing,
                                          bool enableRandomWrite, int memorylessMode);
        [MethodImpl(kInternal)]
        public extern void GetTemporaryRTArray(int nameID, int width, int height, int slices, int depthBuffer, int filter, int format, int readWrite,
                                               int antiAliasing, bool enableRandomWrite);
        [MethodImpl(kInternal)]
        public extern void ReleaseTemporaryRT(int nameID);

        public void SetRandomWriteTarget(int index, RenderTargetIdentifier rt) { SetRandomWriteTarget_Texture(index, ref rt); }
        [MethodImpl(kInternal)]
        public extern void ClearRandomWriteTargets();

        [MethodImpl(kInternal)]
        public extern void SetGlobalFloat(int nameID, float value);
        public void SetGlobalVector(int nameID, Vector4 value) { INTERNAL_CALL_SetGlobalVector(this, nameID, ref value); }
        public void SetGlobalColor(int nameID, Color value) { INTERNAL_CALL_SetGlobalColor(this, nameID, ref value); }
        public void SetGlobalMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetGlobalMatrix(this, nameID, ref value); }
        [MethodImpl(kInternal)]
        public extern void SetGlobalFloatArray(int nameID, float[] values);
        [MethodImpl(kInternal)]
        public extern void SetGlobalVectorArray(int nameID, Vector4[] values);
        [MethodImpl(kInternal)]
        public extern void SetGlobalMatrixArray(int nameID, Matrix4x4[] values);
        public void SetGlobalFloatArray(int nameID, List<float> values) { SetGlobalFloatArrayListImpl(nameID, values); }
        public void SetGlobalVectorArray(int nameID, List<Vector4> values) { SetGlobalVectorArrayListImpl(nameID, values); }
        public void SetGlobalMatrixArray(int nameID, List<Matrix4x4> values) { SetGlobalMatrixArrayListImpl(nameID, values); }
        public void SetGlobalTexture(int nameID, RenderTargetIdentifier value) { SetGlobalTexture_Impl(nameID, ref value); }
        public void SetShadowSamplingMode(RenderTargetIdentifier shadowmap, int mode) { SetShadowSamplingMode_Impl(ref shadowmap, mode); }
        public void SetViewMatrix(Matrix4x4 view) { INTERNAL_CALL_SetViewMatrix(this, ref view); }
        public void SetProjectionMatrix(Matrix4x4 proj) { INTERNAL_CALL_SetProjectionMatrix(this, ref proj); }
        public void SetViewProjectionMatrices(Matrix4x4 view, Matrix4x4 proj) { INTERNAL_CALL_SetViewProjectionMatrices(this, ref view, ref proj); }
        [MethodImpl(kInternal)]
        public extern void SetGlobalDepthBias(float bias, float slopeBias);
        [MethodImpl(kInternal)]
        public extern void EnableShaderKeyword(string keyword);
        [MethodImpl(kInternal)]
        public extern void DisableShaderKeyword(string keyword);

        public void Blit(Texture source, RenderTargetIdentifier dest) { Blit(source, dest, null, -1); }
        public void Blit(Texture source, RenderTargetIdentifier dest, Material mat, int pass)
        {
            Vector2 scale = new Vector2 { x = 1, y = 1 }, offset = new Vector2();
            INTERNAL_CALL_Blit_Texture(this, source, ref dest, mat, pass, ref scale, ref offset);
        }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest) { Blit(source, dest, null, -1); }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material mat, int pass)
        {
            Vector2 scale = new Vector2 { x = 1, y = 1 }, offset = new Vector2();
            INTERNAL_CALL_Blit_Identifier(this, ref source, ref dest, mat, pass, ref scale, ref offset);
        }
        public void CopyTexture(RenderTargetIdentifier src, RenderTargetIdentifier dst)
        {
            CopyTexture_Internal(ref src, -1, -1, -1, -1, -1, -1, ref dst, -1, -1, -1, -1, 1);
        }

        public void DrawRenderer(Renderer renderer, Material material) { Internal_DrawRenderer(renderer, material, 0, -1); }
        public void DrawRenderer(Renderer renderer, Material material, int submeshIndex, int shaderPass) { Internal_DrawRenderer(renderer, material, submeshIndex, shaderPass); }
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material) { DrawMesh(mesh, matrix, material, 0, -1, null); }
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex, int shaderPass, MaterialPropertyBlock properties)
        {
            INTERNAL_CALL_Internal_DrawMesh(this, mesh, ref matrix, material, submeshIndex, shaderPass, properties);
        }
        public void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass, Matrix4x4[] matrices)
        {
            Internal_DrawMeshInstanced(mesh, submeshIndex, material, shaderPass, matrices, matrices != null ? matrices.Length : 0, null);
        }
        public void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass, Matrix4x4[] matrices, int count,
                                      MaterialPropertyBlock properties)
        {
            Internal_DrawMeshInstanced(mesh, submeshIndex, material, shaderPass, matrices, count, properties);
        }
        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, int vertexCount, int instanceCount,
                                   MaterialPropertyBlock properties)
        {
            INTERNAL_CALL_Internal_DrawProcedural(this, ref matrix, material, shaderPass, topology, vertexCount, instanceCount, properties);
        }

        public void IssuePluginEvent(IntPtr callback, int eventID) { IssuePluginEventInternal(callback, eventID); }
        public void IssuePluginEventAndData(IntPtr callback, int eventID, IntPtr data) { IssuePluginEventAndDataInternal(callback, eventID, data); }
        public void IssuePluginCustomBlit(IntPtr callback, uint command, RenderTargetIdentifier source, RenderTargetIdentifier dest, uint commandParam,
                                          uint commandFlags)
        {
            IssuePluginCustomBlitInternal(callback, command, ref source, ref dest, commandParam, commandFlags);
        }
        public void IssuePluginCustomTextureUpdate(IntPtr callback, Texture targetTexture, uint userData)
        {
            IssuePluginCustomTextureUpdateInternal(callback, targetTexture, userData);
        }

        [MethodImpl(kInternal)]
        static extern void InitBuffer(CommandBuffer buf);
        [MethodImpl(kInternal)]
        extern void ReleaseBuffer();
        [MethodImpl(kInternal)]
        extern void SetRenderTarget_Single(ref RenderTargetIdentifier rt, int mipLevel, int cubemapFace, int depthSlice);
        [MethodImpl(kInternal)]
        extern void SetRenderTarget_ColDepth(ref RenderTargetIdentifier color, ref RenderTargetIdentifier depth, int mipLevel, int cubemapFace, int depthSlice);
        [MethodImpl(kInternal)]
        extern void SetRenderTarget_Multiple(RenderTargetIdentifier[] color, ref RenderTargetIdentifier depth);
        [MethodImpl(kInternal)]
        static extern void INTERNAL_CALL_SetViewport(CommandBuffer self, ref Rect pixelRect);
        [MethodImpl(kInternal)]
        static extern void INTERNAL_CALL_ClearRenderTarget(CommandBuffer self, bool clearDepth, bool clearColor, ref Color backgroundColor, float depth);
        [MethodImpl(kInternal)]
        extern void SetRandomWriteTarget_Texture(int index, ref RenderTargetIdentifier rt);
        [MethodImpl(kInternal)]
        static extern void INTERNAL_CALL_SetGlobalVector(CommandBuffer self, int nameID, ref Vector4 value);
        [MethodImpl(kInternal)]
        static extern void INTERNAL_CALL_SetGlobalColor(CommandBuffer self, int nameID, ref Color value);
        [MethodImpl(kInternal)]
        static extern void INTERNAL_CALL_SetGlobalMatrix(CommandBuffer self, int nameID, ref Matrix4x4 value);
        [MethodImpl(kInternal)]
        extern void SetGlobalFloatArrayListImpl(int nameID, object values);
        [MethodImpl(kInternal)]
        extern void SetGlobalVectorArrayListImpl(int nameID, object values);
        [MethodImpl(kInternal)]
        extern void SetGlobalMatrixArrayListImpl(int nameID, object values);
        [MethodImpl(kInternal)]
        extern void SetGlobalTexture_Impl(int nameID, ref RenderTargetIdentifier rt);
        [MethodImpl(kInternal)]
        extern void SetShadowSamplingMode_Impl(ref RenderTargetIdentifier shadowmap, int mode);
        [MethodImpl(kInternal)]
        static extern void INTERNAL_CALL_SetViewMatrix(CommandBuffer self, ref Matrix4x4 view);
        [MethodImpl(kInternal)]
        static extern void INTERNAL_CALL_SetProjectionMatrix(CommandBuffer self, ref Matrix4x4 proj);
        [MethodImpl(kInternal)]
        static extern void INTERNAL_CALL_SetViewProjectionMatrices(CommandBuffer self, ref Matrix4x4 view, ref Matrix4x4 proj);
        [MethodImpl(kInternal)]
        static extern void INTERNAL_CALL_Blit_Texture(CommandBuffer self, Texture source, ref RenderTargetIdentifier dest, Material mat, int pass,
                                                      ref Vector2 scale, ref Vector2 offset);
        [MethodImpl(kInternal)]
        static extern void INTERNAL_CALL_Blit_Identifier(CommandBuffer self, ref RenderTargetIdentifier source, ref RenderTargetIdentifier dest,
                                                         Material mat, int pass, ref Vector2 scale, ref Vector2 offset);
        [MethodImpl(kInternal)]
        extern void CopyTexture_Internal(ref RenderTargetIdentifier src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight,
                                         ref RenderTargetIdentifier dst, int dstElement, int dstMip, int dstX, int dstY, int mode);
        [MethodImpl(kInternal)]
        extern void Internal_DrawRenderer(Renderer renderer, Material material, int submeshIndex, int shaderPass);
        [MethodImpl(kInternal)]
        static extern void INTERNAL_CALL_Internal_DrawMesh(CommandBuffer self, Mesh mesh, ref Matrix4x4 matrix, Material material, int submeshIndex,
                                                           int shaderPass, MaterialPropertyBlock properties);
        [MethodImpl(kInternal)]
        extern void Internal_DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass, Matrix4x4[] matrices, int count,
                                               MaterialPropertyBlock properties);
        [MethodImpl(kInternal)]
        static extern void INTERNAL_CALL_Internal_DrawProcedural(CommandBuffer self, ref Matrix4x4 matrix, Material material, int shaderPass,
                                                                 MeshTopology topology, int vertexCount, int instanceCount, MaterialPropertyBlock properties);
        [MethodImpl(kInternal)]
        extern void IssuePluginEventInternal(IntPtr callback, int eventID);
        [MethodImpl(kInternal)]
        extern void IssuePluginEventAndDataInternal(IntPtr callback, int eventID, IntPtr data);
        [MethodImpl(kInternal)]
        extern void IssuePluginCustomBlitInternal(IntPtr callback, uint command, ref RenderTargetIdentifier source, ref RenderTargetIdentifier dest,
                                                  uint commandParam, uint commandFlags);
        [MethodImpl(kInternal)]
        extern void IssuePluginCustomTextureUpdateInternal(IntPtr callback, Texture targetTexture, uint userData);
    }
}
