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
