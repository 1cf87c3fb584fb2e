// The sample game's cube from two places: the first level's "Cube" and the asset bundle
// "StreamingAssets/cube" the data-folder builder writes beside it. Every object of the bundle is
// loaded with LoadAllAssets and compared field by field with the level's; then the cube is drawn
// from the level and from the bundle's prefab in its place, and the two frames are compared pixel
// by pixel. Each check logs one line, compared with CubeBundleRun.expected.
using System;
using System.Collections;
using TovanEngine;

public class CubeBundleRun : MonoBehaviour
{
    static string Same<T>(T[] a, T[] b)
    {
        if (a == null || b == null || a.Length != b.Length)
            return "False";
        for (int i = 0; i < a.Length; ++i)
            if (!a[i].Equals(b[i]))
                return "False";
        return "True";
    }

    static T Find<T>(TovanEngine.Object[] all) where T : TovanEngine.Object
    {
        foreach (TovanEngine.Object o in all)
            if (o is T)
                return (T)o;
        return null;
    }

    static Texture2D Frame()
    {
        Texture2D image = new Texture2D(Screen.width, Screen.height, TextureFormat.RGBA32, false);
        RenderTexture.active = null;
        image.ReadPixels(new Rect(0, 0, Screen.width, Screen.height), 0, 0, false);
        image.Apply();
        return image;
    }

    void CompareMesh(Mesh level, Mesh bundled)
    {
        Debug.Log("mesh " + bundled.name + ": " + bundled.vertexCount + " vertices, " + bundled.subMeshCount + " sub-mesh; vertices " +
                  Same(level.vertices, bundled.vertices) + ", normals " + Same(level.normals, bundled.normals) + ", uv " + Same(level.uv, bundled.uv) +
                  ", triangles " + Same(level.triangles, bundled.triangles));
    }

    void CompareTexture(Texture2D level, Texture2D bundled)
    {
        Debug.Log("texture " + bundled.name + ": " + bundled.width + "x" + bundled.height + " " + bundled.format + ", same format " +
                  (level.format == bundled.format && level.width == bundled.width && level.height == bundled.height && level.mipmapCount == bundled.mipmapCount) +
                  ", filter " + (level.filterMode == bundled.filterMode) + ", wrap " + (level.wrapMode == bundled.wrapMode) + ", texels " +
                  Same(level.GetPixels32(), bundled.GetPixels32()));
    }

    void CompareMaterial(Material level, Material bundled, Texture2D bundledTexture, Shader bundledShader)
    {
        bool colour = level.HasProperty("_Color") == bundled.HasProperty("_Color") && (!level.HasProperty("_Color") || level.color.Equals(bundled.color));
        Debug.Log("material " + bundled.name + ": the bundle's shader " + (bundled.shader == bundledShader) + ", the bundle's texture " +
                  (bundled.mainTexture == bundledTexture) + ", shader name " + (level.shader.name == bundled.shader.name) + ", passes " +
                  (level.passCount == bundled.passCount) + ", queue " + (level.renderQueue == bundled.renderQueue) + ", colour " + colour +
                  ", keywords " + Same(level.shaderKeywords, bundled.shaderKeywords));
        Debug.Log("shader: same name " + (level.shader.name == bundledShader.name) + ", supported " + (level.shader.isSupported == bundledShader.isSupported));
    }

    void ComparePrefab(GameObject level, GameObject prefab, Mesh mesh, Material material)
    {
        MeshRenderer a = level.GetComponent<MeshRenderer>(), b = prefab.GetComponent<MeshRenderer>();
        Transform t = level.transform, u = prefab.transform;
        Component[] components = prefab.GetComponents(typeof(Component));
        string kinds = "";
        foreach (Component c in components)
            kinds += (kinds.Length > 0 ? "," : "") + c.GetType().Name;
        Debug.Log("prefab " + prefab.name + ": " + kinds + "; the bundle's mesh " + (prefab.GetComponent<MeshFilter>().sharedMesh == mesh) +
                  ", the bundle's material " + (b.sharedMaterial == material) + ", active " + (level.activeSelf == prefab.activeSelf) + ", layer " +
                  (level.layer == prefab.layer) + ", shadows " + (a.shadowCastingMode == b.shadowCastingMode && a.receiveShadows == b.receiveShadows) +
                  ", pose " + (t.localPosition.Equals(u.localPosition) && t.localRotation.Equals(u.localRotation) && t.localScale.Equals(u.localScale)));
    }

    IEnumerator Start()
    {
        AssetBundle bundle = AssetBundle.LoadFromFile(Application.streamingAssetsPath + "/cube");
        Debug.Log("bundle loaded: " + (bundle != null));
        if (bundle == null)
        {
            Application.Quit();
            yield break;
        }
        TovanEngine.Object[] all = bundle.LoadAllAssets();
        string names = "";
        foreach (TovanEngine.Object o in all)
            names += (names.Length > 0 ? ", " : "") + o.GetType().Name + " " + o.name;
        Debug.Log("bundle objects: " + names);
        Mesh mesh = Find<Mesh>(all);
        Texture2D texture = Find<Texture2D>(all);
        Shader shader = Find<Shader>(all);
        Material material = Find<Material>(all);
        GameObject prefab = Find<GameObject>(all);
        GameObject cube = GameObject.Find("Cube");
        if (mesh == null || texture == null || shader == null || material == null || prefab == null || cube == null)
        {
            Debug.Log("an object is missing");
            Application.Quit();
            yield break;
        }
        Material levelMaterial = cube.GetComponent<MeshRenderer>().sharedMaterial;
        CompareMesh(cube.GetComponent<MeshFilter>().sharedMesh, mesh);
        CompareTexture((Texture2D)levelMaterial.mainTexture, texture);
        CompareMaterial(levelMaterial, material, texture, shader);
        ComparePrefab(cube, prefab, mesh, material);

        yield return new WaitForEndOfFrame();
        Texture2D fromLevel = Frame();
        cube.SetActive(false);
        GameObject copy = (GameObject)Instantiate(prefab, cube.transform.position, cube.transform.rotation);
        yield return new WaitForEndOfFrame();
        Texture2D fromBundle = Frame();
        Color32[] a = fromLevel.GetPixels32(), b = fromBundle.GetPixels32();
        Color32 corner = a[0];
        int differing = 0, covered = 0;
        for (int i = 0; i < a.Length; ++i)
        {
            if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b)
                ++differing;
            if (a[i].r != corner.r || a[i].g != corner.g || a[i].b != corner.b)
                ++covered;
        }
        Debug.Log("the cube covers a part of the frame: " + (covered > a.Length / 50 && covered < a.Length));
        Debug.Log("pixels that differ between the level's cube and the bundle's: " + differing);
        Destroy(copy);
        bundle.Unload(true);
        Debug.Log("quitting");
        Application.Quit();
    }
}
