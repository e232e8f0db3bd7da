#pragma once
// Painting model textures by region: a colour picture, a height field for the matching normal map
// and a specular picture (colour of the highlight, and its sharpness in alpha), all the same size
// so that one set of texture coordinates serves the three.
//
// Normal maps are in the drawing's tangent space: red along +u (image right), green along +t
// (image down), blue out of the surface, each component n stored as 128 + 127·n.
#include "canvas.h"
#include "mesh_builder.h"

#include <functional>
#include <vector>

struct PaintLayers {
    int width = 0, height = 0;
    Canvas colour;
    std::vector<double> bumps; // height in pixels, width × height
    Canvas spec;               // rgb = highlight colour, a = shininess / 128
};

PaintLayers paint_make(int width, int height, Colour base, Colour spec);

// f(u, t) over the pixel centres of the rectangle, u and t in [0, 1) across it.
void paint_colour(PaintLayers& layers, PixelRect r, const std::function<Colour(double u, double t)>& f);
void paint_bumps(PaintLayers& layers, PixelRect r, const std::function<double(double u, double t)>& f);
void paint_spec(PaintLayers& layers, PixelRect r, Colour highlight, double shininess);

// The normal map of the height field; `strength` scales the slopes.
Bytes paint_normal_png(const PaintLayers& layers, double strength);
Bytes paint_spec_png(const PaintLayers& layers);

// Colour helpers.
Colour colour_mix(Colour a, Colour b, double t);
Colour colour_scale(Colour c, double s); // brightness, alpha kept
Colour colour_rgb(int r, int g, int b);
// 0 … 1: 1 inside [from, to] with soft edges `soft` wide.
double band(double v, double from, double to, double soft);
double smooth01(double t);
