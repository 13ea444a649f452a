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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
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
