#include <gtest/gtest.h>

#include "map_canvas/map_projection.h"

using namespace kelvaro;

TEST(Projection, WrapLongitudeTable) {
    const struct {
        double in, out;
    } rows[] = {
        {0.0, 0.0},      {179.5, 179.5},  {180.0, -180.0},  {-180.0, -180.0}, {190.0, -170.0},
        {-190.0, 170.0}, {540.0, -180.0}, {-540.0, -180.0}, {725.0, 5.0},     {-725.0, -5.0},
    };
    for (const auto& row : rows) EXPECT_DOUBLE_EQ(wrap_lon(row.in), row.out) << row.in;
}
