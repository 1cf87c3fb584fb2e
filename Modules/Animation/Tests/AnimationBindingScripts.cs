using TovanEngine;

namespace AnimationBindingTests
{
    public class Mover : MonoBehaviour
    {
        public float speed;
        public bool on;
        public Transform t;
    }
}

namespace AnimationBindingTests
{
    public class Idle : StateMachineBehaviour {}
    public class FastIdle : Idle {}
    public class Wave : StateMachineBehaviour {}
    [SharedBetweenAnimators]
    public class SharedMarker : MonoBehaviour {}
    public class Foo {}
}
