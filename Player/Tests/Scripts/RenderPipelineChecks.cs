// The script render pipeline's value types laid out as the engine reads them, a render context
// value kept past its render call, and the attachment's fields; each check logs one line, compared
// with RenderPipelineChecks.expected.
using System;
using System.Runtime.InteropServices;
using TovanEngine;
using TovanEngine.Experimental.Rendering;
using TovanEngine.Rendering;

public class RenderPipelineChecks : MonoBehaviour
{
    static void Size<T>(string name)
    {
        Debug.Log(name + " " + Marshal.SizeOf(typeof(T)));
    }

    void Start()
    {
        Size<DrawRendererSettings>("DrawRendererSettings");
        Size<DrawRendererSortSettings>("DrawRendererSortSettings");
        Size<DrawShadowsSettings>("DrawShadowsSettings");
        Size<ShadowSplitData>("ShadowSplitData");
        Size<RenderStateBlock>("RenderStateBlock");
        Size<RenderStateMapping>("RenderStateMapping");
        Size<VisibleLight>("VisibleLight");
        Size<VisibleReflectionProbe>("VisibleReflectionProbe");
        Size<ScriptableCullingParameters>("ScriptableCullingParameters");
        Size<RenderTargetIdentifier>("RenderTargetIdentifier");

        // A made-up context handle is refused (logged) and records nothing.
        ScriptableRenderContext forged = (ScriptableRenderContext)Activator.CreateInstance(typeof(ScriptableRenderContext),
            System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance, null, new object[] { new IntPtr(0x700000001) }, null);
        forged.Submit();
        forged.Submit();
        Debug.Log("forged context submitted");
        try
        {
            new ScriptableRenderContext().Submit();
        }
        catch (NullReferenceException)
        {
            Debug.Log("an empty context raises NullReferenceException");
        }

        Debug.Log("pass names intern: " + (new ShaderPassName("Checks").GetHashCode() == new ShaderPassName("checks").GetHashCode()));

        RenderPassAttachment attachment = new RenderPassAttachment(RenderTextureFormat.ARGB32);
        attachment.Clear(new Color(0.25f, 0.5f, 0.75f, 1.0f), 0.5f, 3);
        attachment.BindSurface(new RenderTargetIdentifier(BuiltinRenderTextureType.CameraTarget), false, true);
        Color clear = attachment.clearColor;
        Debug.Log("attachment " + attachment.format + " load " + attachment.loadAction + " store " + attachment.storeAction + " clear " + clear.r + "," + clear.g + ","
                  + clear.b + " depth " + attachment.clearDepth + " stencil " + attachment.clearStencil);
        Debug.Log("attachment target equal " + attachment.loadStoreTarget.Equals(new RenderTargetIdentifier(BuiltinRenderTextureType.CameraTarget)));
        // Culling results that were never made: the shadow matrix calls reach the engine and raise.
        CullResults none = new CullResults();
        Matrix4x4 view, projection;
        ShadowSplitData split;
        try
        {
            none.ComputeSpotShadowMatricesAndCullingPrimitives(0, out view, out projection, out split);
        }
        catch (NullReferenceException)
        {
            Debug.Log("spot shadow matrices without culling results raise NullReferenceException");
        }
        try
        {
            none.ComputePointShadowMatricesAndCullingPrimitives(0, CubemapFace.PositiveX, 0.0f, out view, out projection, out split);
        }
        catch (NullReferenceException)
        {
            Debug.Log("point shadow matrices without culling results raise NullReferenceException");
        }
        Debug.Log("done");
    }
}
