// A game script that talks to the loopback test server named on its command line
// ("-webtest-port-file <file>"): redirects followed to the body, an HTTP error, the calls refused
// after sending, a slow script download handler beside a parallel request, and a handler that
// refuses its bytes.
using System;
using System.Collections;
using System.IO;
using TovanEngine;
using TovanEngine.Networking;

public class SlowScriptHandler : DownloadHandlerScript
{
    public int received;
    public int largestCall;
    public uint crc = 0xFFFFFFFFu;
    public bool refuse;

    public SlowScriptHandler(byte[] buffer) : base(buffer) { }

    protected override bool ReceiveData(byte[] data, int dataLength)
    {
        if (refuse)
            return false;
        for (int i = 0; i < dataLength; ++i)
        {
            crc ^= data[i];
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (uint)(-(int)(crc & 1)));
        }
        received += dataLength;
        largestCall = Math.Max(largestCall, dataLength);
        System.Threading.Thread.Sleep(1);
        return true;
    }

    public static uint PatternCrc(int length)
    {
        uint crc = 0xFFFFFFFFu;
        for (int i = 0; i < length; ++i)
        {
            crc ^= (byte)(i % 251);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (uint)(-(int)(crc & 1)));
        }
        return crc;
    }
}

public class WebRequestRun : MonoBehaviour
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

    IEnumerator Run()
    {
        TovanWebRequest request = TovanWebRequest.Get(m_Url + "/r3");
        yield return request.SendWebRequest();
        Debug.Log("web " + request.responseCode + " " + request.downloadHandler.text);

        TovanWebRequest relative = TovanWebRequest.Get(m_Url + "/r3?rel=1");
        yield return relative.SendWebRequest();
        Debug.Log("web relative " + relative.responseCode + " " + relative.downloadHandler.text);

        TovanWebRequest missing = TovanWebRequest.Get(m_Url + "/missing");
        yield return missing.SendWebRequest();
        Debug.Log("web " + missing.responseCode + " " + missing.error);

        try { request.url = m_Url + "/hello"; }
        catch (InvalidOperationException e) { Debug.Log("refused: " + e.Message); }
        try { request.SendWebRequest(); }
        catch (InvalidOperationException e) { Debug.Log("refused: " + e.Message); }
        TovanWebRequest fresh = new TovanWebRequest(m_Url + "/hello");
        try { fresh.redirectLimit = 129; }
        catch (ArgumentException e) { Debug.Log("refused: " + e.Message); }
        fresh.redirectLimit = 128;
        Debug.Log("redirect limit " + fresh.redirectLimit + ", download progress before sending " + fresh.downloadProgress);
        fresh.Dispose();
        try { Debug.Log(fresh.url); }
        catch (NullReferenceException e) { Debug.Log("refused: " + e.Message); }

        const int kSize = 1 << 20;
        SlowScriptHandler slow = new SlowScriptHandler(new byte[1000]);
        TovanWebRequest big = new TovanWebRequest(m_Url + "/bytes?n=" + kSize, "GET", slow, null);
        TovanWebRequestAsyncOperation bigOperation = big.SendWebRequest();
        while (slow.received < 100000 && !big.isDone)
            yield return null;
        DateTime start = DateTime.UtcNow;
        TovanWebRequest parallel = TovanWebRequest.Get(m_Url + "/hello");
        yield return parallel.SendWebRequest();
        double seconds = (DateTime.UtcNow - start).TotalSeconds;
        // Ten times the one-second bound, so that a loaded machine does not fail the run.
        Debug.Log("parallel request " + parallel.downloadHandler.text + " before the slow one ended: " + (slow.received < kSize) +
                  ", within the bound: " + (seconds < 10.0));
        yield return bigOperation;
        Debug.Log("script handler " + big.responseCode + ": " + slow.received + " bytes, CRC-32 equal: " +
                  ((slow.crc ^ 0xFFFFFFFFu) == (SlowScriptHandler.PatternCrc(kSize) ^ 0xFFFFFFFFu)) + ", calls of at most 1000 bytes: " +
                  (slow.largestCall <= 1000));

        SlowScriptHandler refusing = new SlowScriptHandler(new byte[1000]);
        refusing.refuse = true;
        TovanWebRequest refused = new TovanWebRequest(m_Url + "/bytes?n=200000", "GET", refusing, null);
        yield return refused.SendWebRequest();
        Debug.Log("refusing handler: network error " + refused.isNetworkError + ", " + refused.error);
        Debug.Log("quitting");
        Application.Quit();
    }
}
