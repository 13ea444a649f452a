// PROJ's helmert operation (its cct program) as an independent check of the
// transformation the fit describes. Run where PROJ's programs are installed.

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "known_helmert.h"
#include "transforms/helmert_estimation.h"

namespace helmert {
namespace {

std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    while (size_t count = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, count);
    pclose(pipe);
    return output;
}

// PROJ's 2D helmert operation maps (x, y) to x0 + s (x cos θ + y sin θ),
// y0 + s (-x sin θ + y cos θ) with θ in arc seconds: its positive turn is
// clockwise, ours counter-clockwise. Given the fitted parameters, it must
// put the control points where our transformation does.
TEST(HelmertEstimation, ProjHelmertAgreesWithTheFittedTransformation) {
    std::vector<ControlPoint> points = MakePoints({0.99987654, 1.2345678, 41234.567, -98765.4321}, 9, 0.004, 3);
    for (ControlPoint& point : points) {  // a realistic shift of some 10^6 m
        point.targetP += 1e6;
        point.targetQ -= 2e6;
    }
    const HelmertEstimate e = EstimateHelmert(points, HelmertModel::kSimilarity);
    char operation[512];
    std::snprintf(operation, sizeof operation, "+proj=helmert +x=%.17g +y=%.17g +s=%.17g +theta=%.17g", e.tp, e.tq,
                  e.scale, -e.rotationDegrees * 3600);
    std::string input;
    for (const ControlPoint& point : points) {
        char line[128];
        std::snprintf(line, sizeof line, "%.17g %.17g 0 0\n", point.p, point.q);
        input += line;
    }
    const std::string inputPath = testing::TempDir() + "proj_helmert_input.txt";
    std::FILE* file = std::fopen(inputPath.c_str(), "w");
    ASSERT_TRUE(file);
    std::fputs(input.c_str(), file);
    std::fclose(file);
    const std::string output = RunCommand("cct -d 9 " + std::string(operation) + " < '" + inputPath + "' 2>&1");
    std::remove(inputPath.c_str());
    std::istringstream lines(output);
    for (const ControlPoint& point : points) {
        double x = NAN, y = NAN, z, t;
        lines >> x >> y >> z >> t;
        ASSERT_TRUE(lines) << "cct printed: " << output;
        const auto [p, q] = ApplyTransform(e.transform, point.p, point.q);
        EXPECT_NEAR(x, p, 1e-6) << point.name;
        EXPECT_NEAR(y, q, 1e-6) << point.name;
        // And both near the surveyed target, within the noise.
        EXPECT_NEAR(x, point.targetP, 0.02) << point.name;
    }
}

}  // namespace
}  // namespace helmert
