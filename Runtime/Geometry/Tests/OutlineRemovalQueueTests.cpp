// The queue that hands vertex removal its cheapest point must answer what scanning every point
// answers, through cost changes, refusals and erasures, with ties and values that are not numbers.
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include "Runtime/Geometry/Outline/OutlineRemovalQueue.h"

TEST(OutlineRemovalQueue, AnswersLikeTheScanThroughChangesAndErasures)
{
    std::mt19937 engine(7);
    // Few distinct costs, so that ties between points are common; some points not removable.
    std::uniform_int_distribution<int32_t> cost(-2, 6);
    std::uniform_int_distribution<int32_t> action(0, 9);
    for (int32_t n : {1, 5, 33, 300})
        for (bool withNaN : {false, true})
        {
            OutlinePoints points(kMemGeometry);
            for (int32_t i = 0; i < n; ++i)
            {
                OutlinePoint p(float(i), 0.0f);
                p.removalCost = float(cost(engine));
                p.accumulatedError = float(cost(engine) & 1);
                points.push_back(p);
            }
            OutlineRemovalQueue queue;
            queue.Build(points);
            int32_t step = 0;
            while (!points.empty())
            {
                ASSERT_EQ(queue.FindCheapest(points), FindCheapestVertex(points)) << n << " points, step " << step;
                std::uniform_int_distribution<int32_t> pick(0, int32_t(points.size()) - 1);
                const int32_t i = pick(engine);
                switch (action(engine))
                {
                    case 0:
                    case 1:
                    case 2:
                        queue.Erase(i);
                        points.erase(points.begin() + i);
                        break;
                    case 3:
                        points[size_t(i)].removalCost = -1.0f;
                        queue.Update(i, points[size_t(i)]);
                        break;
                    case 4:
                        // A not-a-number value first makes the queue defer to the scan, then not.
                        points[size_t(i)].removalCost = withNaN ? NAN : 0.0f;
                        queue.Update(i, points[size_t(i)]);
                        break;
                    default:
                        points[size_t(i)].removalCost = float(cost(engine));
                        points[size_t(i)].accumulatedError += 1.0f;
                        queue.Update(i, points[size_t(i)]);
                        break;
                }
                ++step;
            }
            EXPECT_EQ(queue.FindCheapest(points), -1);
        }
}
