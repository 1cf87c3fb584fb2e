// A game script that loads the fixture bundles named on its command line ("-bundle-folder
// <folder>", written by asset-bundle-fixtures): rock.bundle holds the textures "pebble" (at
// assets/pebble.png), "rock" and "rock-detail" (both at assets/rock.png) whose pixel (0, 0) is
// (red, 20, 30) with red 200, 10 and 150; scene.bundle is a streamed-scene bundle.
using System;
using System.Collections;
using System.IO;
using TovanEngine;
using TovanEngine.SceneManagement;
using Object = TovanEngine.Object;

public class AssetBundleRun : MonoBehaviour
{
    string m_Folder;

    void Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        for (int i = 0; i + 1 < args.Length; ++i)
            if (args[i] == "-bundle-folder")
                m_Folder = args[i + 1];
        if (m_Folder == null)
        {
            Debug.Log("no -bundle-folder on the command line");
            Application.Quit();
            return;
        }
        StartCoroutine(Run());
    }

    static string Rgb(Color c)
    {
        return (int)Math.Round(c.r * 255) + "," + (int)Math.Round(c.g * 255) + "," + (int)Math.Round(c.b * 255);
    }

    static string Names(Object[] objects)
    {
        string text = "";
        foreach (Object o in objects)
            text += (text.Length > 0 ? " " : "") + o.name;
        return text;
    }

    IEnumerator Run()
    {
        AssetBundle bundle = AssetBundle.LoadFromFile(m_Folder + "/rock.bundle");
        Texture2D rock = bundle.LoadAsset<Texture2D>("rock");
        Debug.Log("rock " + rock.name + " " + Rgb(rock.GetPixel(0, 0)));
        Debug.Log("all assets: " + Names(bundle.LoadAllAssets()));
        Debug.Log("names: " + string.Join(" ", bundle.GetAllAssetNames()));
        Debug.Log("contains ROCK: " + bundle.Contains("Assets/ROCK.png") + ", main asset " + bundle.mainAsset.name);
        Debug.Log("sub-assets: " + Names(bundle.LoadAssetWithSubAssets<Texture2D>("assets/rock.png")));
        Debug.Log("null name: " + (bundle.LoadAsset(null) == null));

        AssetBundleRequest early = bundle.LoadAssetAsync<Texture2D>("pebble");
        Debug.Log("asset read early: " + early.asset.name + ", done " + early.isDone);
        AssetBundleRequest request = bundle.LoadAssetWithSubAssetsAsync<Texture2D>("rock");
        // The request holds its type while it loads, whatever a full collection finds.
        GC.Collect();
        GC.WaitForPendingFinalizers();
        yield return request;
        Debug.Log("request done: " + request.isDone + " " + Names(request.allAssets) + " " + Rgb(((Texture2D)request.asset).GetPixel(0, 0)));
        bundle.Unload(true);

        AssetBundle scenes = AssetBundle.LoadFromFileAsync(m_Folder + "/scene.bundle").assetBundle;
        Debug.Log("scene bundle read in the same frame: " + (scenes != null) + ", streamed " + scenes.isStreamedSceneAssetBundle +
                  ", scenes " + string.Join(" ", scenes.GetAllScenePaths()));
        try { scenes.LoadAsset("level"); }
        catch (InvalidOperationException e) { Debug.Log("scene bundle: " + e.Message); }
        AsyncOperation sceneLoad = SceneManager.LoadSceneAsync("level", LoadSceneMode.Additive);
        yield return sceneLoad;
        GameObject sceneRoot = GameObject.Find("BundleSceneRoot");
        Debug.Log("scene from the bundle: " + (sceneRoot != null ? sceneRoot.name : "none") + ", scene " + SceneManager.GetSceneByName("level").path);
        scenes.Unload(false);

        Debug.Log("from null memory: " + (AssetBundle.LoadFromMemory(null) == null));
        using (FileStream stream = new FileStream(m_Folder + "/rock.bundle", FileMode.Open, FileAccess.Read))
        {
            AssetBundle streamed = AssetBundle.LoadFromStream(stream);
            Debug.Log("from a stream: " + streamed.name + " " + Rgb(streamed.LoadAsset<Texture2D>("rock").GetPixel(0, 0)));
            streamed.Unload(true);
        }
        byte[] bytes = File.ReadAllBytes(m_Folder + "/rock.bundle");
        AssetBundle fromMemory = AssetBundle.LoadFromMemory(bytes);
        int loaded = 0;
        foreach (AssetBundle each in AssetBundle.GetAllLoadedAssetBundles())
            ++loaded;
        Debug.Log("from memory: " + fromMemory.name + ", loaded bundles " + loaded);
        fromMemory.Unload(true);

        try { Debug.Log(new AssetBundleRequest().asset); }
        catch (NullReferenceException e) { Debug.Log("request without operation: " + e.Message); }
        Debug.Log("quitting");
        Application.Quit();
    }
}
