// A game script adds a PlayableDirector to its own game object and drives it through the
// director's script calls; each check logs one line, compared with PlayableDirectorRun.expected.
using TovanEngine;
using TovanEngine.Playables;

public class PlayableDirectorRun : MonoBehaviour
{
    void Start()
    {
        PlayableDirector director = gameObject.AddComponent<PlayableDirector>();
        Debug.Log("added a director " + (director != null) + " from " + typeof(PlayableDirector).Assembly.GetName().Name +
            ", found again " + (GetComponent<PlayableDirector>() == director));
        director.extrapolationMode = DirectorWrapMode.Loop;
        director.timeUpdateMode = DirectorUpdateMode.Manual;
        Debug.Log("extrapolation " + director.extrapolationMode + ", update mode " + director.timeUpdateMode + ", state " + director.state);
        Debug.Log("PlayableDirectorRun done");
        Application.Quit();
    }
}
