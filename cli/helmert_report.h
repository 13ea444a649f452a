#pragma once

#include <string>
#include <vector>

#include "transforms/control_point_error.h"
#include "transforms/control_points.h"
#include "transforms/helmert_estimation.h"

namespace helmert {

// The report on a fit for a person to read: the parameters with their
// standard errors, σ0, the window's centre and azimuth for a rigid turn, the
// columns of the point file and how their order was decided, the rule that
// flags points (the test, its level and critical value, or the tolerance),
// and a table of every point's residuals, leave-one-out residuals and test
// statistic with the flagged ones marked. `points` are those of the fit.
std::string HelmertReportText(const HelmertEstimate& estimate, const std::vector<ControlPoint>& points,
                              const ColumnLayout& columns);

// The same as one JSON object (UTF-8, ending in a line break), with the keys
// model, scale, scale_ppm, rotation_degrees, shift [tp, tq], standard_errors,
// sigma0, redundancy, centre {x, y}, azimuth_degrees, columns {order, source,
// header, header_line}, test {name, alpha, point_alpha, critical_value,
// sigma}, tolerance and points [{name, map, target, residual, loo_residual,
// statistic, flagged}]; a value that does not exist is null. `conversion`,
// when not empty, is a JSON document placed under the key "conversion".
std::string HelmertReportJson(const HelmertEstimate& estimate, const std::vector<ControlPoint>& points,
                              const ColumnLayout& columns, const std::string& conversion = {});

// The message of `error` in the user's language, with its place.
std::string ControlPointMessage(const ControlPointError& error);

// θ as signed degrees, minutes and seconds: -1°30'12.5000".
std::string FormatDegreesMinutesSeconds(double degrees);

}  // namespace helmert
