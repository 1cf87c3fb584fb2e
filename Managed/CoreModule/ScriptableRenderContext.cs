// The render context a script pipeline records into, the culling results it draws from, and the
// attachments of its render passes. The context and each cull are handles the engine checks: a
// value kept past the render call that made it is refused.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using TovanEngine.Rendering;

namespace TovanEngine.Experimental.Rendering
{
    [StructLayout(LayoutKind.Sequential)]
    public struct ScriptableRenderContext
    {
        const int kMaxAttachments = 8;
        IntPtr m_Ptr;

        internal ScriptableRenderContext(IntPtr handle) { m_Ptr = handle; }

        public void Submit() { Submit_Internal(); }

        public void DrawRenderers(CullResults cullResults, ref DrawRendererSettings settings, FilterRenderersSettings filter)
        {
            settings.SetFilter(filter, cullResults);
            DrawRenderers_Internal(ref settings);
        }

        public void DrawRenderers(CullResults cullResults, ref DrawRendererSettings settings, FilterRenderersSettings filter, RenderStateBlock stateBlock)
        {
            settings.SetFilter(filter, cullResults);
            INTERNAL_CALL_DrawRenderersWithState_Internal(ref settings, ref stateBlock);
        }

        public void DrawRenderers(CullResults cullResults, ref DrawRendererSettings settings, FilterRenderersSettings filter, RenderStateMapping[] stateMap)
        {
            settings.SetFilter(filter, cullResults);
            DrawRenderersWithStateMap_Internal(ref settings, stateMap, stateMap != null ? stateMap.Length : 0);
        }

        public void DrawShadows(ref DrawShadowsSettings settings) { DrawShadows_Internal(ref settings); }

        public void ExecuteCommandBuffer(CommandBuffer commandBuffer)
        {
            if (commandBuffer == null)
                throw new ArgumentNullException("commandBuffer");
            ExecuteCommandBuffer_Internal(commandBuffer);
        }

        public void SetupCameraProperties(Camera camera) { SetupCameraProperties_Internal(camera); }
        public void DrawSkybox(Camera camera) { DrawSkybox_Internal(camera); }

        internal void BeginRenderPass(int width, int height, int samples, RenderPassAttachment[] colors, RenderPassAttachment depth)
        {
            if (colors != null && colors.Length > kMaxAttachments)
                throw new ArgumentException("A render pass takes at most 8 colour attachments.");
            BeginRenderPassInternal(m_Ptr, width, height, samples, colors, depth);
        }

        internal void BeginSubPass(RenderPassAttachment[] colors, RenderPassAttachment[] inputs, bool readOnlyDepth)
        {
            if ((colors != null && colors.Length > kMaxAttachments) || (inputs != null && inputs.Length > kMaxAttachments))
                throw new ArgumentException("A subpass takes at most 8 colour and 8 input attachments.");
            BeginSubPassInternal(m_Ptr, colors, inputs, readOnlyDepth);
        }

        internal void EndRenderPass() { EndRenderPassInternal(m_Ptr); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Submit_Internal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void DrawRenderers_Internal(ref DrawRendererSettings settings);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_DrawRenderersWithState_Internal(ref DrawRendererSettings settings, ref RenderStateBlock stateBlock);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void DrawRenderersWithStateMap_Internal(ref DrawRendererSettings settings, RenderStateMapping[] stateMap, int stateMapLength);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void DrawShadows_Internal(ref DrawShadowsSettings settings);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ExecuteCommandBuffer_Internal(CommandBuffer commandBuffer);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetupCameraProperties_Internal(Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void DrawSkybox_Internal(Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void BeginRenderPassInternal(IntPtr context, int width, int height, int samples,
            RenderPassAttachment[] colors, RenderPassAttachment depth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void BeginSubPassInternal(IntPtr context, RenderPassAttachment[] colors,
            RenderPassAttachment[] inputs, bool readOnlyDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void EndRenderPassInternal(IntPtr context);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct CullResults
    {
        public VisibleLight[] visibleLights;
        public VisibleLight[] visibleOffscreenVertexLights;
        public VisibleReflectionProbe[] visibleReflectionProbes;
        internal IntPtr cullResults;

        public static bool GetCullingParameters(Camera camera, out ScriptableCullingParameters cullingParameters)
        {
            return GetCullingParameters_Internal(camera, out cullingParameters);
        }

        public static CullResults Cull(ref ScriptableCullingParameters parameters, ScriptableRenderContext renderLoop)
        {
            CullResults results;
            INTERNAL_CALL_Internal_Cull(ref parameters, ref renderLoop, out results);
            return results;
        }

        public bool GetShadowCasterBounds(int lightIndex, out Bounds outBounds)
        {
            return GetShadowCasterBounds(cullResults, lightIndex, out outBounds);
        }

        public bool ComputeDirectionalShadowMatricesAndCullingPrimitives(int activeLightIndex, int splitIndex, int splitCount, Vector3 splitRatio,
            int shadowResolution, float shadowNearPlaneOffset, out Matrix4x4 viewMatrix, out Matrix4x4 projMatrix, out ShadowSplitData shadowSplitData)
        {
            return INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives(cullResults, activeLightIndex, splitIndex, splitCount, ref splitRatio,
                shadowResolution, shadowNearPlaneOffset, out viewMatrix, out projMatrix, out shadowSplitData);
        }

        public bool ComputeSpotShadowMatricesAndCullingPrimitives(int activeLightIndex, out Matrix4x4 viewMatrix, out Matrix4x4 projMatrix,
            out ShadowSplitData shadowSplitData)
        {
            return ComputeSpotShadowMatricesAndCullingPrimitives(cullResults, activeLightIndex, out viewMatrix, out projMatrix, out shadowSplitData);
        }

        public bool ComputePointShadowMatricesAndCullingPrimitives(int activeLightIndex, CubemapFace cubemapFace, float fovBias, out Matrix4x4 viewMatrix,
            out Matrix4x4 projMatrix, out ShadowSplitData shadowSplitData)
        {
            return ComputePointShadowMatricesAndCullingPrimitives(cullResults, activeLightIndex, cubemapFace, fovBias, out viewMatrix, out projMatrix,
                out shadowSplitData);
        }

        // How many light indices the cull's renderers use, all renderers' lists back to back.
        public int GetLightIndicesCount() { return GetLightIndicesCount(cullResults); }
        // Writes those indices into the buffer, which must hold four bytes for each.
        public void FillLightIndices(ComputeBuffer computeBuffer) { FillLightIndices(cullResults, computeBuffer); }
        public int[] GetLightIndexMap() { return GetLightIndexMap(cullResults); }
        // One entry per visible light: its new index, or -1 to drop it from the renderers' lists.
        public void SetLightIndexMap(int[] mapping) { SetLightIndexMap(cullResults, mapping); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetLightIndicesCount(IntPtr cullResults);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void FillLightIndices(IntPtr cullResults, ComputeBuffer computeBuffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int[] GetLightIndexMap(IntPtr cullResults);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetLightIndexMap(IntPtr cullResults, int[] mapping);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetCullingParameters_Internal(Camera camera, out ScriptableCullingParameters cullingParameters);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_Cull(ref ScriptableCullingParameters parameters, ref ScriptableRenderContext renderLoop, out CullResults results);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetShadowCasterBounds(IntPtr cullResults, int lightIndex, out Bounds bounds);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives(IntPtr cullResults, int activeLightIndex, int splitIndex,
            int splitCount, ref Vector3 splitRatio, int shadowResolution, float shadowNearPlaneOffset, out Matrix4x4 viewMatrix, out Matrix4x4 projMatrix,
            out ShadowSplitData shadowSplitData);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool ComputeSpotShadowMatricesAndCullingPrimitives(IntPtr cullResults, int activeLightIndex, out Matrix4x4 viewMatrix,
            out Matrix4x4 projMatrix, out ShadowSplitData shadowSplitData);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool ComputePointShadowMatricesAndCullingPrimitives(IntPtr cullResults, int activeLightIndex, CubemapFace cubemapFace, float fovBias,
            out Matrix4x4 viewMatrix, out Matrix4x4 projMatrix, out ShadowSplitData shadowSplitData);
    }

    // One attachment of a render pass: what to load and store, the format, its targets and clear values.
    public sealed class RenderPassAttachment : Object
    {
        public RenderPassAttachment(RenderTextureFormat format)
        {
            Internal_CreateAttachment(this);
            loadAction = RenderBufferLoadAction.DontCare;
            storeAction = RenderBufferStoreAction.DontCare;
            this.format = format;
            loadStoreTarget = new RenderTargetIdentifier(BuiltinRenderTextureType.None);
            resolveTarget = new RenderTargetIdentifier(BuiltinRenderTextureType.None);
            clearColor = new Color(0, 0, 0, 0);
            clearDepth = 1.0f;
        }

        public extern RenderBufferLoadAction loadAction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] private set; }
        public extern RenderBufferStoreAction storeAction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] private set; }
        public extern RenderTextureFormat format { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] private set; }
        public extern float clearDepth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] private set; }
        public extern uint clearStencil { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] private set; }

        public Color clearColor
        {
            get { Color value; get_clearColor_Injected(out value); return value; }
            private set { set_clearColor_Injected(ref value); }
        }
        public RenderTargetIdentifier loadStoreTarget
        {
            get { RenderTargetIdentifier value; get_loadStoreTarget_Injected(out value); return value; }
            private set { set_loadStoreTarget_Injected(ref value); }
        }
        public RenderTargetIdentifier resolveTarget
        {
            get { RenderTargetIdentifier value; get_resolveTarget_Injected(out value); return value; }
            private set { set_resolveTarget_Injected(ref value); }
        }

        public void BindSurface(RenderTargetIdentifier target, bool loadExistingContents, bool storeResults)
        {
            loadStoreTarget = target;
            if (loadExistingContents && loadAction != RenderBufferLoadAction.Clear)
                loadAction = RenderBufferLoadAction.Load;
            if (storeResults)
                storeAction = storeAction == RenderBufferStoreAction.Resolve ? RenderBufferStoreAction.StoreAndResolve : RenderBufferStoreAction.Store;
        }

        public void Clear(Color clearColor, float clearDepth = 1.0f, uint clearStencil = 0)
        {
            this.clearColor = clearColor;
            this.clearDepth = clearDepth;
            this.clearStencil = clearStencil;
            loadAction = RenderBufferLoadAction.Clear;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateAttachment(RenderPassAttachment self);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_clearColor_Injected(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_clearColor_Injected(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_loadStoreTarget_Injected(out RenderTargetIdentifier value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_loadStoreTarget_Injected(ref RenderTargetIdentifier value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_resolveTarget_Injected(out RenderTargetIdentifier value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_resolveTarget_Injected(ref RenderTargetIdentifier value);
    }
}
