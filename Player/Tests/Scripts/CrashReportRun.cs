// A game whose connect settings send crash reports to the loopback test server named on its
// command line ("-webtest-port-file <file>"). It logs the same exception four times, one long
// exception, an error and a warning; once the server holds the two first reports, the window
// loses its focus, which pauses the player and flushes the counted repeats as a third report.
// check_crash_reports.py then reads what the server received.
using System;
using System.Collections;
using System.IO;
using System.Runtime.CompilerServices;
using TovanEngine;
using TovanEngine.Analytics;
using TovanEngine.CrashReportHandler;
using TovanEngine.Networking;

public static class FocusProbe
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void SetFocus(bool focused);
}

public class CrashProbeFault : Exception
{
    public CrashProbeFault(string message) : base(message) { }
}

public class CrashReportRun : MonoBehaviour
{
    string m_Url;
    bool m_Paused;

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

    // The pause that the focus loss brought: the window gets its focus back.
    void OnApplicationPause(bool paused)
    {
        if (!paused)
            return;
        m_Paused = true;
        FocusProbe.SetFocus(true);
    }

    static void Throw(string message)
    {
        try
        {
            throw new CrashProbeFault(message);
        }
        catch (CrashProbeFault e)
        {
            Debug.LogException(e);
        }
    }

    int m_Reports;

    IEnumerator CountReports()
    {
        TovanWebRequest request = TovanWebRequest.Get(m_Url + "/collected/crash/p-1");
        yield return request.SendWebRequest();
        string text = request.downloadHandler.text;
        int count = 0;
        for (int at = text.IndexOf("\"method\": "); at >= 0; at = text.IndexOf("\"method\": ", at + 1))
            ++count;
        m_Reports = count;
    }

    IEnumerator WaitForReports(int count)
    {
        for (int attempt = 0; attempt < 3000; ++attempt)
        {
            yield return StartCoroutine(CountReports());
            if (m_Reports >= count)
                yield break;
        }
    }

    IEnumerator Run()
    {
        yield return StartCoroutine(CountReports());
        int before = m_Reports;
        Debug.Log("crash run: capturing exceptions " + CrashReportHandler.enableCaptureExceptions);
        PerformanceReporting.enabled = false;
        Debug.Log("crash run: performance reports " + (PerformanceReporting.enabled ? "on" : "off"));
        for (int i = 0; i < 4; ++i)
            Throw("the same fault");
        // 300 bytes of two-byte characters: the report keeps at most 255 bytes of whole ones.
        Throw(new string('\u00e9', 150));
        Debug.LogError("an error is not reported");
        Debug.LogWarning("nor is a warning");
        yield return StartCoroutine(WaitForReports(before + 2));
        Debug.Log("crash run: reports before the focus loss " + (m_Reports - before));
        FocusProbe.SetFocus(false);
        while (!m_Paused)
            yield return null;
        yield return StartCoroutine(WaitForReports(before + 3));
        Debug.Log("crash run: reports after the focus loss " + (m_Reports - before));
        Application.Quit();
    }
}
