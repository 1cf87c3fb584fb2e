// A game's script over runs of one game on one preferences folder: it deletes every preference
// and reports whether the session's own values (user id, session id, elapsed and background
// times) read the same afterwards, then plays a few frames so that the session has a stretch of
// play to carry into the next run. SessionCarryOverRun.expected holds the lines of the runs that
// follow an earlier one.
using TovanEngine;

public class SessionCarryOverRun : MonoBehaviour
{
    static readonly string[] kSessionKeys = {
        "tovan.cloud_userid", "tovan.player_sessionid", "tovan.player_session_elapsed_time", "tovan.player_session_background_time"
    };

    int frames;

    // The session's values as its readers see them: an absent number reads 0, an absent text "".
    static string Values()
    {
        string text = "";
        foreach (string key in kSessionKeys)
        {
            string value = PlayerPrefs.GetString(key, "");
            text += (text.Length > 0 ? " " : "") + (value.Length > 0 && value != "0" ? value : "-");
        }
        return text;
    }

    void Start()
    {
        string before = Values();
        PlayerPrefs.SetInt("game.score", 5);
        PlayerPrefs.DeleteAll();
        Debug.Log("session run: the session's values kept by DeleteAll " + (Values() == before) + ", session id stored " + (PlayerPrefs.GetString("tovan.player_sessionid", "").Length > 0));
        Debug.Log("session run: the game's own key deleted " + !PlayerPrefs.HasKey("game.score"));
    }

    void Update()
    {
        if (++frames == 10)
            Application.Quit();
    }
}
