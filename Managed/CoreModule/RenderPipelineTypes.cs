// The value types a script render pipeline passes to the engine. Each is laid out as the engine
// reads it (sizes checked by the player's script tests against the native records).
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TovanEngine.Experimental.Rendering
{
    [Flags]
    public enum SortFlags
    {
        None = 0,
        SortingLayer = 1,
        RenderQueue = 2,
        BackToFront = 4,
        QuantizedFrontToBack = 8,
        OptimizeStateChanges = 16,
        CanvasOrder = 32,
        CommonOpaque = SortingLayer | RenderQueue | QuantizedFrontToBack | OptimizeStateChanges | CanvasOrder,
        CommonTransparent = SortingLayer | RenderQueue | BackToFront | OptimizeStateChanges,
    }

    [Flags]
    public enum RendererConfiguration
    {
        None = 0,
        PerObjectLightProbe = 1,
        PerObjectReflectionProbes = 2,
        PerObjectLightProbeProxyVolume = 4,
        PerObjectLightmaps = 8,
        ProvideLightIndices = 16,
        PerObjectMotionVectors = 32,
    }

    [Flags]
    public enum DrawRendererFlags
    {
        None = 0,
        EnableDynamicBatching = 1,
        EnableInstancing = 2,
    }

    // A light-mode tag value, interned once.
    [StructLayout(LayoutKind.Sequential)]
    public struct ShaderPassName
    {
        int m_NameIndex;

        public ShaderPassName(string name) { m_NameIndex = Init(name); }
        internal int nameIndex { get { return m_NameIndex; } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Init(string name);
    }

    public struct RenderQueueRange
    {
        public int min;
        public int max;

        public static RenderQueueRange all { get { return new RenderQueueRange { min = 0, max = 5000 }; } }
        public static RenderQueueRange opaque { get { return new RenderQueueRange { min = 0, max = 2500 }; } }
        public static RenderQueueRange transparent { get { return new RenderQueueRange { min = 2501, max = 5000 }; } }
    }

    public struct FilterRenderersSettings
    {
        public RenderQueueRange renderQueueRange;
        public int layerMask;

        public FilterRenderersSettings(bool initializeValues)
        {
            renderQueueRange = RenderQueueRange.all;
            layerMask = initializeValues ? ~0 : 0;
        }
    }

    // The sorting part of the draw settings, as the engine fills it from a camera.
    [StructLayout(LayoutKind.Sequential)]
    public struct DrawRendererSortSettings
    {
        public Matrix4x4 worldToCameraMatrix;
        public Vector3 cameraPosition;
        public SortFlags flags;
        int m_SortOrthographic;
        public Matrix4x4 previousVPMatrix;
        public Matrix4x4 nonJitteredVPMatrix;

        public bool sortOrthographic { get { return m_SortOrthographic != 0; } set { m_SortOrthographic = value ? 1 : 0; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct DrawRendererSettings
    {
        public DrawRendererSortSettings sorting;
        int m_ShaderPassName;
        int m_RenderQueueMin;
        int m_RenderQueueMax;
        int m_LayerMask;
        public RendererConfiguration rendererConfiguration;
        public DrawRendererFlags flags;
        internal IntPtr m_CullResults;

        public DrawRendererSettings(Camera camera, ShaderPassName shaderPassName)
        {
            sorting = new DrawRendererSortSettings();
            InitializeSortSettings(camera, out sorting);
            m_ShaderPassName = shaderPassName.nameIndex;
            m_RenderQueueMin = 0;
            m_RenderQueueMax = 5000;
            m_LayerMask = ~0;
            rendererConfiguration = RendererConfiguration.None;
            flags = DrawRendererFlags.EnableDynamicBatching;
            m_CullResults = IntPtr.Zero;
        }

        public void SetShaderPassName(int index, ShaderPassName shaderPassName)
        {
            if (index != 0)
                throw new ArgumentOutOfRangeException("index", "Only one shader pass name is supported.");
            m_ShaderPassName = shaderPassName.nameIndex;
        }

        internal void SetFilter(FilterRenderersSettings filter, CullResults cullResults)
        {
            m_RenderQueueMin = filter.renderQueueRange.min;
            m_RenderQueueMax = filter.renderQueueRange.max;
            m_LayerMask = filter.layerMask;
            m_CullResults = cullResults.cullResults;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InitializeSortSettings(Camera camera, out DrawRendererSortSettings sortSettings);
    }

    // Ten culling planes and a culling sphere (radius negative infinity: none).
    [StructLayout(LayoutKind.Sequential)]
    public unsafe struct ShadowSplitData
    {
        public int cullingPlaneCount;
        fixed float m_CullingPlanes[40];
        public Vector4 cullingSphere;

        public Plane GetCullingPlane(int index)
        {
            if (index < 0 || index >= 10)
                throw new IndexOutOfRangeException("index");
            fixed (float* p = m_CullingPlanes)
                return new Plane(new Vector3(p[index * 4], p[index * 4 + 1], p[index * 4 + 2]), p[index * 4 + 3]);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct DrawShadowsSettings
    {
        internal IntPtr cullResults;
        public int lightIndex;
        public ShadowSplitData splitData;

        public DrawShadowsSettings(CullResults cullResults, int lightIndex)
        {
            this.cullResults = cullResults.cullResults;
            this.lightIndex = lightIndex;
            splitData = new ShadowSplitData();
            splitData.cullingSphere = new Vector4 { x = 0, y = 0, z = 0, w = float.NegativeInfinity };
        }
    }

    // ---- Render state overrides ------------------------------------------------------------------
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderTargetBlendState
    {
        public byte writeMask;
        public byte sourceColorBlendMode;
        public byte destinationColorBlendMode;
        public byte sourceAlphaBlendMode;
        public byte destinationAlphaBlendMode;
        public byte colorBlendOperation;
        public byte alphaBlendOperation;
        byte m_Spare;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct BlendState
    {
        public RenderTargetBlendState blendState0, blendState1, blendState2, blendState3;
        public RenderTargetBlendState blendState4, blendState5, blendState6, blendState7;
        public byte alphaToMask;
        public byte separateMRTBlendStates;
        short m_Spare;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct RasterState
    {
        public int cullingMode;
        public int offsetUnits;
        public float offsetFactor;
        public byte depthClip;
        byte m_Spare0, m_Spare1, m_Spare2;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct DepthState
    {
        public byte writeEnabled;
        public byte compareFunction;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct StencilState
    {
        public byte enabled;
        public byte readMask;
        public byte writeMask;
        byte m_Spare;
        public byte compareFunctionFront, passOperationFront, failOperationFront, zFailOperationFront;
        public byte compareFunctionBack, passOperationBack, failOperationBack, zFailOperationBack;
        short m_Spare2;
    }

    [Flags]
    public enum RenderStateMask
    {
        Nothing = 0,
        Blend = 1,
        Raster = 2,
        Depth = 4,
        Stencil = 8,
        Everything = 15,
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct RenderStateBlock
    {
        public BlendState blendState;
        public RasterState rasterState;
        public DepthState depthState;
        public StencilState stencilState;
        public int stencilReference;
        public RenderStateMask mask;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct RenderStateMapping
    {
        int m_RenderTypeID;
        public RenderStateBlock stateBlock;

        // An empty render type is the default entry.
        public RenderStateMapping(string renderType, RenderStateBlock stateBlock)
        {
            m_RenderTypeID = string.IsNullOrEmpty(renderType) ? 0 : new ShaderPassName(renderType).nameIndex;
            this.stateBlock = stateBlock;
        }
    }

    // ---- Cull exports ---------------------------------------------------------------------------
    [StructLayout(LayoutKind.Sequential)]
    public struct VisibleLight
    {
        public LightType lightType;
        public Color finalColor;
        public Rect screenRect;
        public Matrix4x4 localToWorld;
        public float range;
        public float spotAngle;
        int m_InstanceID;
        int m_Flags;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct VisibleReflectionProbe
    {
        public Bounds bounds;
        public Matrix4x4 localToWorld;
        public Vector4 hdr;
        public Vector3 center;
        public float blendDistance;
        public int importance;
        int m_BoxProjection;
        int m_InstanceID;
        int m_TextureID;

        public bool boxProjection { get { return m_BoxProjection != 0; } }
    }

    // What the engine culls with; filled from a camera by CullResults.GetCullingParameters.
    [StructLayout(LayoutKind.Sequential)]
    public unsafe struct ScriptableCullingParameters
    {
        const int kSize = 1416;
        const int kCullingMaskOffset = 196;
        const int kShadowDistanceOffset = 416;
        fixed byte m_Data[kSize];

        public int cullingMask
        {
            get { fixed (byte* p = m_Data) return *(int*)(p + kCullingMaskOffset); }
            set { fixed (byte* p = m_Data) *(int*)(p + kCullingMaskOffset) = value; }
        }
        public float shadowDistance
        {
            get { fixed (byte* p = m_Data) return *(float*)(p + kShadowDistanceOffset); }
            set { fixed (byte* p = m_Data) *(float*)(p + kShadowDistanceOffset) = value; }
        }
    }
}
