// What a game reads from its data folder: the scene's name and the first texels of a texture of
// the level. Run on the loose data folder and on the same files packed into "data.tovan3d"; both
// runs compare with DataArchiveRun.expected.
using TovanEngine;
using TovanEngine.SceneManagement;

public class DataArchiveRun : MonoBehaviour
{
    void Start()
    {
        Scene scene = SceneManager.GetActiveScene();
        Debug.Log("scene '" + scene.name + "' at '" + scene.path + "'");
        Texture2D texture = GetComponent<GUITexture>().texture as Texture2D;
        if (texture == null)
        {
            Debug.Log("no level texture");
        }
        else
        {
            Color32[] texels = texture.GetPixels32();
            Debug.Log("level texture " + texture.width + "x" + texture.height + ", " + texels.Length + " texels");
            Color32 first = texels[0];
            Debug.Log("first pixel " + first.r + " " + first.g + " " + first.b + " " + first.a);
            Color last = texture.GetPixel(1, 1);
            Debug.Log("last pixel alpha " + last.a.ToString("0.000"));
        }
        Application.Quit();
    }
}
