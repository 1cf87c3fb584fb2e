using System.Runtime.CompilerServices;

// Scripts compiled against the single engine assembly find the classes in the core module.
[assembly: TypeForwardedTo(typeof(TovanEngine.Object))]
[assembly: TypeForwardedTo(typeof(TovanEngine.Component))]
[assembly: TypeForwardedTo(typeof(TovanEngine.Behaviour))]
[assembly: TypeForwardedTo(typeof(TovanEngine.MonoBehaviour))]
[assembly: TypeForwardedTo(typeof(TovanEngine.ScriptableObject))]
[assembly: TypeForwardedTo(typeof(TovanEngine.TovanException))]
[assembly: TypeForwardedTo(typeof(TovanEngine.LogType))]
[assembly: TypeForwardedTo(typeof(TovanEngine.Debug))]
[assembly: TypeForwardedTo(typeof(TovanEngine.Application))]
[assembly: TypeForwardedTo(typeof(TovanEngine.SceneManagement.SceneManager))]
[assembly: TypeForwardedTo(typeof(TovanEngine.SceneManagement.LoadSceneMode))]
[assembly: TypeForwardedTo(typeof(TovanEngine.Collision))]
[assembly: TypeForwardedTo(typeof(TovanEngine.ClassLibraryInitializer))]
