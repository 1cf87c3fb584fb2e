// The sample game's 2D corner: the sprite dropped onto the tile row logs its height at every fixed
// step and each collision it enters, which tools/sample-game/check_sample_2d.py judges against the
// 2D world's Euler steps.
using TovanEngine;

public class SpriteScript : MonoBehaviour
{
    void FixedUpdate()
    {
        Debug.Log("Sprite t=" + GameClock.Fixed6(Time.fixedTime) + " y=" + GameClock.Fixed6(transform.position.y));
    }

    // Every entered collision is logged: a sprite that bounces and lands again shows twice.
    void OnCollisionEnter2D(Collision2D collision)
    {
        Debug.Log("Sprite hit " + collision.gameObject.name);
    }
}
