#pragma once

// Control points made from known Helmert parameters, for the tests of the fit.

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "transforms/control_points.h"
#include "transforms/coordinate_transform.h"

namespace helmert {

struct Known {
    double scale, degrees, tp, tq;
};

// The target of (p, q) under `k`, in long double so that the made-up
// targets carry no rounding of their own worth speaking of.
inline MapPair Target(const Known& k, double p, double q) {
    const long double radians = static_cast<long double>(k.degrees) * std::numbers::pi_v<long double> / 180;
    const long double a = k.scale * std::cos(radians), b = k.scale * std::sin(radians);
    return {static_cast<double>(a * p - b * q + k.tp), static_cast<double>(b * p + a * q + k.tq)};
}

// `count` points spread over some 2 km of a plane rectangular system,
// mapped by `k`, each target coordinate moved by normal noise of `sigma`.
inline std::vector<ControlPoint> MakePoints(const Known& k, int count, double sigma = 0, unsigned seed = 1) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> spread(-1000, 1000);
    std::normal_distribution<double> noise(0, 1);
    std::vector<ControlPoint> points;
    for (int i = 0; i < count; ++i) {
        ControlPoint point;
        point.name = "P" + std::to_string(i + 1);
        point.p = std::round((-45678 + spread(random)) * 1000) / 1000;
        point.q = std::round((123456 + spread(random)) * 1000) / 1000;
        const MapPair target = Target(k, point.p, point.q);
        point.targetP = target.p + sigma * noise(random);
        point.targetQ = target.q + sigma * noise(random);
        points.push_back(point);
    }
    return points;
}

}  // namespace helmert
