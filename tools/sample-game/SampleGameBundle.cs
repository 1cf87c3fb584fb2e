// The sample game's tone, which travels in the asset bundle "StreamingAssets/sounds".
using TovanEngine;

// On the camera: at Awake loads the bundle, takes its clip "tone" and plays it through the
// camera's AudioSource (2D, volume 0.8, as the level stores the source).
public class ToneScript : MonoBehaviour
{
    const string BundleName = "sounds";
    const string ClipName = "tone";

    void Awake()
    {
        string path = Application.streamingAssetsPath + "/" + BundleName;
        AssetBundle bundle = AssetBundle.LoadFromFile(path);
        if (bundle == null)
        {
            Debug.LogError("ToneScript: the asset bundle " + path + " does not load");
            return;
        }
        AudioClip clip = bundle.LoadAsset<AudioClip>(ClipName);
        AudioSource source = GetComponent<AudioSource>();
        if (clip == null || source == null)
        {
            Debug.LogError("ToneScript: the bundle holds no clip '" + ClipName + "' or the camera has no AudioSource");
            return;
        }
        source.clip = clip;
        source.Play();
        Debug.Log("Tone from the bundle " + BundleName + ": " + clip.name + ", " + clip.frequency + " Hz, " + clip.channels + " channel");
    }
}
