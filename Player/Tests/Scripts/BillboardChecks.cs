// The billboard asset's and renderer's script calls, from a game's own script in the running
// player: the scene's root carries a billboard renderer and a camera; each check logs one line,
// compared with BillboardChecks.expected.
using System;
using System.Collections.Generic;
using System.Globalization;
using TovanEngine;

public class BillboardChecks : MonoBehaviour
{
    static string Text(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    static Vector2 V(float x, float y)
    {
        return new Vector2 { x = x, y = y };
    }

    void Start()
    {
        BillboardRenderer renderer = GetComponent<BillboardRenderer>();
        Camera camera = GetComponent<Camera>();
        BillboardAsset asset = new BillboardAsset();
        Debug.Log("a new asset: " + Text(asset.width) + " " + Text(asset.height) + " " + Text(asset.bottom) + ", images " + asset.imageCount
                  + ", vertices " + asset.vertexCount + ", indices " + asset.indexCount + ", material null " + (asset.material == null));
        asset.width = 2;
        asset.height = 3;
        asset.bottom = 0.5f;
        Debug.Log("size " + Text(asset.width) + " " + Text(asset.height) + " " + Text(asset.bottom));

        asset.SetVertices(new Vector2[] { V(0, 0), V(1, 0), V(1, 1), V(0, 1) });
        List<ushort> indices = new List<ushort>(new ushort[] { 0, 1, 2, 0, 2, 3, 9, 9 });
        indices.RemoveRange(6, 2);
        asset.SetIndices(indices);
        Debug.Log("a list of 6 over a longer array gives " + asset.indexCount + " indices");
        asset.SetImageTexCoords(new Vector4[] { new Vector4 { x = 0, y = 0, z = 0.5f, w = 1 }, new Vector4 { x = 0.5f, y = 0, z = 0.5f, w = 1 } });
        Vector2[] vertices = asset.GetVertices();
        ushort[] indexArray = asset.GetIndices();
        Debug.Log("arrays: " + vertices.Length + " vertices, third " + Text(vertices[2].x) + " " + Text(vertices[2].y) + "; " + indexArray.Length
                  + " indices, last " + indexArray[5] + "; " + asset.GetImageTexCoords().Length + " images");
        List<Vector2> into = new List<Vector2>(new Vector2[10]);
        asset.GetVertices(into);
        Debug.Log("GetVertices into a list of 10 leaves " + into.Count);
        try
        {
            asset.SetIndices((ushort[])null);
        }
        catch (ArgumentNullException e)
        {
            Debug.Log("SetIndices(null) raised ArgumentNullException for " + e.ParamName);
        }

        MaterialPropertyBlock block = new MaterialPropertyBlock();
        try
        {
            asset.MakeMaterialProperties(block, null);
        }
        catch (NullReferenceException e)
        {
            Debug.Log("MakeMaterialProperties without a camera raised NullReferenceException with message '" + e.Message + "', block empty " + block.isEmpty);
        }
        try
        {
            asset.MakeMaterialProperties(null, camera);
        }
        catch (NullReferenceException e)
        {
            Debug.Log("MakeMaterialProperties without a block raised NullReferenceException with message '" + e.Message + "'");
        }
        asset.MakeMaterialProperties(block, camera);
        Debug.Log("MakeMaterialProperties filled the block: " + !block.isEmpty);

        Debug.Log("renderer billboard unset is null: " + (renderer.billboard == null));
        renderer.billboard = asset;
        Debug.Log("renderer billboard reads the asset: " + ReferenceEquals(renderer.billboard, asset));
        renderer.billboard = null;
        Debug.Log("renderer billboard set to null reads null: " + (renderer.billboard == null));

        DestroyImmediate(asset);
        try
        {
            Debug.Log("a destroyed asset answered width " + Text(asset.width));
        }
        catch (NullReferenceException e)
        {
            Debug.Log("a destroyed asset raised NullReferenceException with message '" + e.Message + "'");
        }
        Application.Quit();
    }
}
