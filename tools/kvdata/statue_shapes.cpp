#include "statue_shapes.h"

namespace {

// Straw gives: soft and grippy. Plastic and steel are hard and slide.
constexpr double k_straw_friction = 0.8, k_straw_stiffness = 6000, k_straw_damping = 600;
constexpr double k_plastic_friction = 0.45, k_plastic_stiffness = 20000, k_plastic_damping = 2000;
constexpr double k_steel_friction = 0.4, k_steel_stiffness = 25000, k_steel_damping = 2500;

ShapeSphere sphere(double x, double y, double z, double radius, double friction, double stiffness,
                   double damping) {
    return ShapeSphere{x, y, z, radius, friction, stiffness, damping};
}

} // namespace

std::vector<StockShape> shapes_statues() {
    std::vector<StockShape> shapes;
    {
        // Two rows of four spheres fill the bale's box.
        StockShape bale{"haybale.shp", {}};
        for (double z : {-0.125, 0.125})
            for (double x : {-0.975, -0.325, 0.325, 0.975})
                bale.spheres.push_back(
                    sphere(x, 0.625, z, 0.625, k_straw_friction, k_straw_stiffness, k_straw_damping));
        shapes.push_back(bale);
    }
    {
        StockShape block{"tuffblock.shp", {}};
        for (double x : {-1.3, -0.433, 0.433, 1.3})
            block.spheres.push_back(
                sphere(x, 0.7, 0, 0.7, k_plastic_friction, k_plastic_stiffness, k_plastic_damping));
        shapes.push_back(block);
    }
    {
        // The poles up to head height of a standing rider; the banner itself is cloth and gives.
        StockShape frame{"bannerframe.shp", {}};
        for (double x : {-6.0, 6.0})
            for (int i = 0; i < 13; ++i)
                frame.spheres.push_back(
                    sphere(x, 0.25 + 0.5 * i, 0, 0.25, k_steel_friction, k_steel_stiffness, k_steel_damping));
        shapes.push_back(frame);
    }
    {
        // The plate as a grid of small spheres over its whole length, both halves.
        StockShape gate{"startgate.shp", {}};
        for (double z : {-3.15, -2.25, -1.35, -0.45, 0.45, 1.35, 2.25, 3.15})
            for (double x : {-1.45, -0.725, 0.0, 0.725, 1.45})
                gate.spheres.push_back(
                    sphere(x, 0.2, z, 0.2, k_steel_friction, k_steel_stiffness, k_steel_damping));
        shapes.push_back(gate);
    }
    {
        // The post between two gate pieces, on the hinge line.
        StockShape post{"startgate_post.shp", {}};
        for (int i = 0; i < 8; ++i)
            post.spheres.push_back(
                sphere(0, 0.14 + 0.294 * i, 0, 0.14, k_steel_friction, k_steel_stiffness, k_steel_damping));
        shapes.push_back(post);
    }
    return shapes;
}
