// The analytics session as a game's script sees it: the stop it hears at quit, the session's
// state, id and user id, and the remote settings before any configuration arrived (every getter
// gives its default). AnalyticsSessionRun.expected holds the lines.
using TovanEngine;
using TovanEngine.Analytics;

public class AnalyticsSessionRun : MonoBehaviour
{
    int frames;

    void Awake()
    {
        // The session started with the scene's load, before this behaviour woke; the quit stops it.
        AnalyticsSessionInfo.sessionStateChanged += (state, id, elapsed, changed) =>
            Debug.Log("analytics run: heard " + state + " of the same session " + (id == AnalyticsSessionInfo.sessionId && id != 0)
                + ", new session " + changed);
    }

    static bool IsHex32(string text)
    {
        if (text == null || text.Length != 32)
            return false;
        foreach (char c in text)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                return false;
        return true;
    }

    void Update()
    {
        if (++frames < 3)
            return;
        Debug.Log("analytics run: state " + AnalyticsSessionInfo.sessionState + ", id set " + (AnalyticsSessionInfo.sessionId != 0));
        Debug.Log("analytics run: user id of 32 hex digits " + IsHex32(AnalyticsSessionInfo.userId));
        Debug.Log("analytics run: elapsed not negative " + (AnalyticsSessionInfo.sessionElapsedTime >= 0));
        Debug.Log("analytics run: remote settings before any configuration " + RemoteSettings.GetInt("a", 5) + " " + RemoteSettings.GetFloat("b", 0.5f) + " "
            + RemoteSettings.GetBool("c", true) + " " + RemoteSettings.GetString("d", "dflt") + " " + RemoteSettings.HasKey("a") + " "
            + RemoteSettings.GetCount() + " " + RemoteSettings.GetKeys().Length);
        RemoteSettings.ForceUpdate();
        Application.Quit();
    }
}
