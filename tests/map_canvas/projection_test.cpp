/*
 * Checks the map projection both ways. Forward, a longitude and latitude become pixels in a world
 * 256 wide at zoom 0 and twice as wide at each further zoom, with latitude clamped and longitude
 * left unwrapped. The inverse clamps latitude and wraps longitude too.
 */
#include <gtest/gtest.h>

#include "map_canvas/map_projection.h"

using namespace kelvaro;

TEST(Projection, WrapLongitudeTable) {
    // Results lie from -180 up to but not including 180, so 180 itself becomes -180, and 725 loses
    // two turns to give 5.
    const struct {
        double in, out;
    } rows[] = {
        {0.0, 0.0},      {179.5, 179.5},  {180.0, -180.0},  {-180.0, -180.0}, {190.0, -170.0},
        {-190.0, 170.0}, {540.0, -180.0}, {-540.0, -180.0}, {725.0, 5.0},     {-725.0, -5.0},
    };
    for (const auto& row : rows) EXPECT_DOUBLE_EQ(wrap_lon(row.in), row.out) << row.in;
}

TEST(Projection, ForwardAndInverseAgreeAndClampAtTheWorldsEdges) {
    // Forward: the longitude is not wrapped; latitudes past the limit clamp.
    EXPECT_EQ(lonlat_to_world({-180.0, 0.0}, 0), QPointF(0.0, 128.0));
    EXPECT_DOUBLE_EQ(lonlat_to_world({180.0, 0.0}, 1).x(), 512.0);
    EXPECT_DOUBLE_EQ(lonlat_to_world({190.0, 0.0}, 0).x(), 256.0 * 370.0 / 360.0);
    EXPECT_NEAR(lonlat_to_world({0.0, 85.0511}, 3).y(), 0.0, 0.01);
    EXPECT_EQ(lonlat_to_world({0.0, 89.0}, 3), lonlat_to_world({0.0, 85.0511}, 3));
    EXPECT_EQ(lonlat_to_world({0.0, -90.0}, 3), lonlat_to_world({0.0, -85.0511}, 3));

    // Inverse: above the top edge is the limit, past the east edge wraps.
    EXPECT_DOUBLE_EQ(world_to_lonlat({128.0, -50.0}, 0).y(), 85.0511);
    EXPECT_DOUBLE_EQ(world_to_lonlat({128.0, 900.0}, 0).y(), -85.0511);
    // 300 / 256 * 360 - 180 is 241.875 degrees; one turn less gives -118.125, so 540 is 180 plus
    // that turn.
    EXPECT_DOUBLE_EQ(world_to_lonlat({300.0, 128.0}, 0).x(), 300.0 / 256.0 * 360.0 - 540.0);

    for (const QPointF p : {QPointF(-92.2896, 34.7465), QPointF(151.2, -33.9), QPointF(0, 0)}) {
        for (const int z : {0, 12, 22}) {
            const QPointF back = world_to_lonlat(lonlat_to_world(p, z), z);
            EXPECT_NEAR(back.x(), p.x(), 1e-9);
            EXPECT_NEAR(back.y(), p.y(), 1e-9);
        }
    }
}
