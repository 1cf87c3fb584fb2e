/*
 * Lets a box fall onto a static ground and then looks inside the contact table, which keeps one
 * entry for a pair of colliders and, in that entry, one point record for each touching pair of
 * shapes. MakeScene builds and settles the scene, and Entry looks the pair up in the table. The
 * tests then compare the entry with the messages delivered and with what the manager's queries
 * return, and change or disturb it to see that the next steps keep it right. The last test works
 * on a hash map keyed by collider pairs alone, without a world.
 */
#include "Modules/Physics2D/Tests/Physics2DWorldFixture.h"

#include <utility>
#include "External/Physics2DKit/PolygonShape.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/Physics2DHashMap.h"
#include "Runtime/Transfer/Transfer.h"

namespace physics2dtests
{
// A collider kind of two unit boxes side by side, so that one pair of colliders touches through
// two pairs of shapes.
class TwinBoxCollider2D : public Collider2D
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(TwinBoxCollider2D, Collider2D)
public:
    TwinBoxCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    int32_t GetCompositeCapability() const override { return 0; }
    bool CreateShapes(ShapeList2D& shapes, const Matrix4x4f& m) override
    {
        // The halves cover x from -1 to 0 and from 0 to 1 and meet at x = 0, so on flat ground
        // both touch at once. Each is pushed as a shape of its own, which is what gives the pair
        // of colliders two shape contacts.
        for (float centre : {-0.5f, 0.5f})
        {
            Physics2DKit::b2Vec2 points[4];
            const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
            for (int i = 0; i < 4; ++i)
            {
                const Vector2f p = MapPoint(m, centre + corners[i][0], corners[i][1]);
                points[i] = Physics2DKit::b2Vec2(p.x, p.y);
            }
            Physics2DKit::b2PolygonShape* shape = NewShape<Physics2DKit::b2PolygonShape>();
            shape->Set(points, 4);
            shapes.push_back(shape);
        }
        return true;
    }
};
IMPLEMENT_OBJECT_CLASS(TwinBoxCollider2D, {.persistentTypeID = kFirstTestPersistentTypeID + 5271})

namespace
{
class ContactTable2DTest : public Physics2DWorld
{
protected:
    // The collider kind decides how many shapes touch: one for a BoxCollider2D, two for a
    // TwinBoxCollider2D. The ground's top is at y 0.5 and the box's underside starts at 1.0, so
    // the box falls 0.5 and has come to rest before a test reads anything.
    void MakeScene(const RTTI* boxKind)
    {
        ground = &Make("Ground", Vector3f(0.0f, 0.0f, 0.0f), {BoxCollider2D::GetTypeStatic()});
        Get<BoxCollider2D>(*ground)->SetSize(Vector2f(10.0f, 1.0f));
        box = &Make("Box", Vector3f(0.0f, 1.5f, 0.0f), {Rigidbody2D::GetTypeStatic(), boxKind});
        AddSpy(*ground);
        AddSpy(*box);
        Step(60);
    }
    // Looks the pair up afresh at each call. The pointer leads into the table's own storage, so it
    // must not be kept across an insert that makes the table grow.
    ContactEntry2D* Entry() { return manager->GetContactTable().Find(*Get<Collider2D>(*ground), *Get<Collider2D>(*box)); }

    GameObject* ground = nullptr;
    GameObject* box = nullptr;
};
} // namespace

TEST_F(ContactTable2DTest, TwoTouchingShapePairsMakeOneEntryWithTwoRecords)
{
    MakeScene(TwinBoxCollider2D::GetTypeStatic());
    ContactEntry2D* entry = Entry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Get<Collider2D>(*box)->GetContactEntryCount(), 1);
    EXPECT_EQ(Get<Collider2D>(*ground)->GetContactEntryCount(), 1);
    EXPECT_EQ(entry->touchingCount, 2);
    EXPECT_EQ(entry->points.size(), 2u);
    EXPECT_EQ(CountDeliveries("OnCollisionEnter2D", ground), 1);
    EXPECT_EQ(CountDeliveries("OnCollisionEnter2D", box), 1);
    ContactPoint2D points[4];
    // Only whole records are written: the second one's two points do not fit into one place.
    EXPECT_EQ(manager->GetContacts(*Get<Collider2D>(*box), points, 3), 2);
    EXPECT_EQ(manager->GetContacts(*Get<Collider2D>(*box), points, 4), 4);
    EXPECT_EQ(manager->GetContacts(*Get<Rigidbody2D>(*box), points, 4), 4);
    for (const ContactPoint2D& p : points)
    {
        EXPECT_NEAR(p.normal.y, 1.0f, 1e-4f);
        EXPECT_EQ(p.otherCollider, Get<Collider2D>(*box)->GetInstanceID());
        EXPECT_EQ(p.collider, Get<Collider2D>(*ground)->GetInstanceID());
        EXPECT_EQ(p.otherRigidbody, Get<Rigidbody2D>(*box)->GetInstanceID());
        // The ground has no body, so its side of the contact carries the id 0.
        EXPECT_EQ(p.rigidbody, 0);
    }
}

TEST_F(ContactTable2DTest, CollisionContactsHoldEveryRecordsPointsSeenFromTheReceiver)
{
    MakeScene(TwinBoxCollider2D::GetTypeStatic());
    Collider2D* groundCollider = Get<Collider2D>(*ground);
    Collider2D* boxCollider = Get<Collider2D>(*box);
    Rigidbody2D* body = Get<Rigidbody2D>(*box);
    dynamic_array<ContactPoint2D> contacts(kMemTempAlloc);
    // Received by the box: the ground is the other side, normals point from it up to the box.
    manager->CreateCollisionContacts(groundCollider, boxCollider, nullptr, body, true, contacts);
    ASSERT_EQ(contacts.size(), 4u);
    for (const ContactPoint2D& p : contacts)
    {
        EXPECT_NEAR(p.normal.y, 1.0f, 1e-4f);
        EXPECT_EQ(p.otherRigidbody, body->GetInstanceID());
        EXPECT_EQ(p.enabled, 1);
    }
    // With the sides exchanged the same four points come back with the normal turned round, from
    // +1 to -1.
    manager->CreateCollisionContacts(boxCollider, groundCollider, body, nullptr, true, contacts);
    ASSERT_EQ(contacts.size(), 4u);
    EXPECT_NEAR(contacts[0].normal.y, -1.0f, 1e-4f);
    // A collider is no pair with itself. The four points of the call before are gone too, so a
    // call replaces what the array held.
    manager->CreateCollisionContacts(boxCollider, boxCollider, body, body, true, contacts);
    EXPECT_TRUE(contacts.empty());

    dynamic_array<Collider2D*> others(kMemTempAlloc);
    EXPECT_EQ(manager->GetContactColliders(*boxCollider, false, others), 1);
    // The list is not cleared between these two queries: the one for the body returns 0 and the
    // ground is still listed once.
    EXPECT_EQ(manager->GetContactColliders(*body, false, others), 0);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0], groundCollider);

    // A trigger pair has no points: no contacts, and it counts as a contact collider only when asked.
    boxCollider->SetIsTrigger(true);
    Step();
    manager->CreateCollisionContacts(groundCollider, boxCollider, nullptr, body, true, contacts);
    EXPECT_TRUE(contacts.empty());
    others.clear();
    EXPECT_EQ(manager->GetContactColliders(*groundCollider, false, others), 0);
    EXPECT_EQ(manager->GetContactColliders(*groundCollider, true, others), 1);
}

TEST_F(ContactTable2DTest, ResizingARestingBoxKeepsItsContacts)
{
    MakeScene(BoxCollider2D::GetTypeStatic());
    ASSERT_NE(Entry(), nullptr);
    Deliveries2D().clear();
    Get<BoxCollider2D>(*box)->SetSize(Vector2f(1.2f, 1.0f));
    Step(3);
    EXPECT_EQ(CountDeliveries("OnCollisionEnter2D"), 0);
    EXPECT_EQ(CountDeliveries("OnCollisionExit2D"), 0);
    ASSERT_NE(Entry(), nullptr);
    // Staying, with a count of 1, means the new size neither ended the contact nor left the pair
    // counted twice.
    EXPECT_EQ(Entry()->state, kContactStaying);
    EXPECT_EQ(Entry()->touchingCount, 1);
}

TEST_F(ContactTable2DTest, EachShapePairsRecordTakesItsOwnPointsAfterRecordsOrEntriesMoved)
{
    MakeScene(TwinBoxCollider2D::GetTypeStatic());
    ContactEntry2D* entry = Entry();
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->points.size(), 2u);
    const Physics2DKit::b2Body* boxBody = Get<Rigidbody2D>(*box)->GetBody();
    // Each record's points lie under its own half of the twin box: their mean x is that half's
    // centre, and the step has just written them.
    auto expectOwnPoints = [&](ContactEntry2D& e) {
        for (const ContactPointRecord2D& record : e.points)
        {
            // Either fixture of a record may be the box's, so the body decides which one to
            // compare with.
            const Physics2DKit::b2Fixture* own = record.fixtures[0]->GetBody() == boxBody ? record.fixtures[0] : record.fixtures[1];
            const float centre = boxBody->GetWorldPoint(static_cast<const Physics2DKit::b2PolygonShape*>(own->GetShape())->m_centroid).x;
            ASSERT_EQ(record.pointCount, 2);
            EXPECT_NEAR(0.5f * (record.points[0].x + record.points[1].x), centre, 1e-3f);
            // Both limits exclude the values that spoil writes, 99 and -1, so they hold only if
            // the step has written this record again.
            EXPECT_LT(record.separations[0], 0.5f);
            EXPECT_GT(record.normalImpulses[0], 0.0f);
        }
    };
    // Spoiled values, and the box woken so that the next step solves its contacts again.
    auto spoil = [&](ContactEntry2D& e) {
        for (ContactPointRecord2D& record : e.points)
        {
            record.separations[0] = 99.0f;
            record.normalImpulses[0] = -1.0f;
        }
        Get<Rigidbody2D>(*box)->WakeUp();
    };
    // The records trade places, as a removal from the middle of the list moves the last one.
    std::swap(entry->points[0], entry->points[1]);
    spoil(*entry);
    Step();
    expectOwnPoints(*entry);

    // The table grows past its buckets: every entry moves.
    auto dummy = [](int i) { return ColliderPair2D{-2 * (i + 100), -2 * (i + 101)}; };
    const uint32_t buckets = manager->GetContactTable().GetMap().BucketCount();
    // Stops with the insert that changes the bucket count, so the growth has just happened when
    // the entry is looked up again.
    for (int i = 0; manager->GetContactTable().GetMap().BucketCount() == buckets; ++i)
        manager->GetContactTable().GetMap().Insert(dummy(i));
    // The pointer from before the growth is stale here; it is replaced before anything is read or
    // spoiled through it.
    entry = Entry();
    ASSERT_NE(entry, nullptr);
    spoil(*entry);
    Step();
    expectOwnPoints(*Entry());
}

TEST(Physics2DHashMapTest, GrowsPastHalfAndShrinksBelowAFifthAtTheNextInsert)
{
    Physics2DHashMap<ColliderPair2D, int32_t> map(kMemTempAlloc, ColliderPair2D::Empty(), ColliderPair2D::Deleted(), 0);
    // Neighbouring keys share a half: key 0 is (-12, -14) and key 1 is (-14, -16), so a lookup has
    // to compare both halves. No key may equal the empty or the deleted marker given to the map.
    auto key = [](int i) { return ColliderPair2D{-2 * (i + 6), -2 * (i + 7)}; };
    for (int i = 0; i < 16; ++i)
        map.Insert(key(i)) = i;
    // 16 entries in 32 buckets are exactly half, which is still allowed. The 17th goes past half
    // and doubles the buckets to 64.
    EXPECT_EQ(map.BucketCount(), 32u);
    map.Insert(key(16)) = 16;
    EXPECT_EQ(map.BucketCount(), 64u);
    for (int i = 0; i <= 16; ++i)
        ASSERT_NE(map.Find(key(i)), nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(map.Erase(key(i)));
    // 11 of 64 is below a fifth (12.8), yet erasing alone leaves the buckets as they are. The
    // insert that follows shrinks them to 32, where the 12 entries are again below half.
    EXPECT_EQ(map.Size(), 11u);
    EXPECT_EQ(map.BucketCount(), 64u);
    map.Insert(key(40)) = 40;
    EXPECT_EQ(map.BucketCount(), 32u);
    EXPECT_EQ(map.Size(), 12u);
    for (int i = 6; i <= 16; ++i)
        EXPECT_EQ(*map.Find(key(i)), i);
    // An erased key must not come back when the remaining entries are moved to the smaller table.
    EXPECT_EQ(map.Find(key(0)), nullptr);
}
} // namespace physics2dtests
