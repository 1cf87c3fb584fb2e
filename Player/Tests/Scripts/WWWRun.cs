// A game script that downloads an image from the loopback test server named on its command line
// ("-webtest-port-file <file>") the two ways scripts can: the older WWW class, and a texture
// request. The server's image is 64 x 32 with (4x, 8y, 3x + 5y) at column x of row y from the
// top, so pixel (3, 5) of the texture, counted from the bottom row, is (12, 208, 139).
using System;
using System.Collections;
using System.IO;
using TovanEngine;
using TovanEngine.Networking;

public class WWWRun : MonoBehaviour
{
    string m_Url;

    void Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        for (int i = 0; i + 1 < args.Length; ++i)
            if (args[i] == "-webtest-port-file")
                m_Url = "http://127.0.0.1:" + File.ReadAllText(args[i + 1]).Trim();
        if (m_Url == null)
        {
            Debug.Log("no -webtest-port-file on the command line");
            Application.Quit();
            return;
        }
        StartCoroutine(Run());
    }

    static string Rgb(Color c)
    {
        return (int)Math.Round(c.r * 255) + "," + (int)Math.Round(c.g * 255) + "," + (int)Math.Round(c.b * 255);
    }

    IEnumerator Run()
    {
        WWW www = new WWW(m_Url + "/t.png");
        yield return www;
        Texture2D fromWWW = www.texture;
        Debug.Log("www " + fromWWW.width + "x" + fromWWW.height + " error " + (www.error == null ? "none" : www.error) + " pixel " + Rgb(fromWWW.GetPixel(3, 5)));

        TovanWebRequest request = TovanWebRequestTexture.GetTexture(m_Url + "/t.png");
        TovanWebRequestAsyncOperation operation = request.SendWebRequest();
        try { Texture2D early = DownloadHandlerTexture.GetContent(request); Debug.Log("early texture " + early); }
        catch (InvalidOperationException e) { Debug.Log("early: " + e.Message); }
        yield return operation;
        Texture2D texture = DownloadHandlerTexture.GetContent(request);
        Debug.Log("texture " + texture.width + "x" + texture.height + " " + Rgb(texture.GetPixel(3, 5)));

        WWW missing = new WWW(m_Url + "/missing");
        yield return missing;
        Debug.Log("www error " + missing.error);
        Debug.Log("quitting");
        Application.Quit();
    }
}
