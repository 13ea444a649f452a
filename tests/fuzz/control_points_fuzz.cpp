// Fuzzes the control-point reader and the fit: every text either reads or
// fails with a message; every set it reads either fits with finite
// parameters and statistics or fails with a message about the points.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/error.h"
#include "transforms/control_point_error.h"
#include "transforms/control_points.h"
#include "transforms/helmert_estimation.h"

namespace {

void CheckFit(const helmert::HelmertEstimate& e) {
    const helmert::CoordinateTransform& t = e.transform;
    for (double value : {t.centreP, t.centreQ, t.a, t.b, t.originP, t.originQ, e.scale, e.rotationDegrees, e.tp, e.tq}) {
        if (!std::isfinite(value)) std::abort();
    }
    for (const helmert::PointFit& point : e.points) {
        if (point.statistic && std::isnan(*point.statistic)) std::abort();
    }
    // A finite angle of a fit always has its degrees, minutes and seconds.
    helmert::ToDegreesMinutesSeconds(e.rotationDegrees);
}

}  // namespace

// The window reads a list too (repeated names and unused points kept); what
// it saves reads back as the same points, and the command line reads from it
// the points in use.
void CheckWindowRoundTrip(std::string_view text) {
    helmert::ControlPointReading window;
    window.repeatedNames = window.unusedPoints = true;
    std::vector<helmert::ControlPoint> points;
    try {
        points = helmert::ParseControlPointList(text, "fuzz", window).points;
    } catch (const helmert::Error& error) {
        if (*error.what() == '\0') std::abort();
        return;
    }
    const std::string saved = helmert::FormatControlPoints(points);
    const std::vector<helmert::ControlPoint> back = helmert::ParseControlPointList(saved, "saved", window).points;
    if (back.size() != points.size()) std::abort();
    size_t used = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const helmert::ControlPoint &a = points[i], &b = back[i];
        if (a.name != b.name || a.p != b.p || a.q != b.q || a.targetP != b.targetP || a.targetQ != b.targetQ ||
            a.used != b.used) {
            std::abort();
        }
        if (a.used) ++used;
    }
    try {
        if (helmert::ParseControlPoints(saved, "saved").size() != used) std::abort();
    } catch (const helmert::ControlPointError& error) {
        // Only a name used twice stops the command line.
        if (error.fault() != helmert::ControlPointFault::kDuplicateName) std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckWindowRoundTrip(text);
    helmert::ControlPointList list;
    try {
        list = helmert::ParseControlPointList(text, "fuzz");
    } catch (const helmert::Error& error) {
        if (*error.what() == '\0') std::abort();
        return 0;
    }
    for (helmert::HelmertModel model : {helmert::HelmertModel::kRigid, helmert::HelmertModel::kSimilarity}) {
        for (bool sigma : {false, true}) {
            helmert::FlagOptions flags;
            if (sigma) flags.sigma = 0.01;
            try {
                CheckFit(helmert::EstimateHelmert(list.points, model, flags));
            } catch (const helmert::ControlPointError& error) {
                if (*error.what() == '\0') std::abort();
            }
        }
    }
    return 0;
}
