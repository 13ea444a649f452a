#pragma once

#include <string>

#include "files/folder_listing.h"
#include "preview/map_sample.h"
#include "transforms/coordinate_transform.h"

namespace helmert {

// The preview of a turn as an SVG document (UTF-8): the map of `sample` as
// it is in the group id="before" (grey) and after `transform` in the group
// id="after" (colour), each object one <polyline>, <polygon> or <path> (a
// point a <circle>), in the map's own coordinates with the second number
// negated so that survey X points up; then the centre's cross and label
// (id="centre"), an arc arrow of the turn (id="turn") and a north arrow for
// X (id="north"). The viewBox holds both maps and, when near, the centre.
// Objects drawn from an upright box are drawn as the conversion writes them:
// turned with `exactShapes`, otherwise upright, and then, under a turn that
// is no multiple of 90°, in the group id="upright" (purple). The group
// id="key" names the colours and says how many objects a thinned sample
// shows of how many.
std::string PreviewSvg(const MapSample& sample, const CoordinateTransform& transform, bool exactShapes = false);

// Reads the .MIF of the map named `inName` (any name of its pair, found as
// the conversion finds it, with `listings`) into a bounded sample and writes its preview to `svgPath`, through a temporary
// file moved into place when complete; a `svgPath` ending in .MIF or .MID in
// any case is refused. Stops early, writing nothing, after a
// stop signal. Throws MapFileError naming the .MIF (and the line, when not 0)
// when the map cannot be read, else Error with the I/O message of the picture.
void WritePreviewSvg(const std::string& inName, const std::string& svgPath, const CoordinateTransform& transform,
                     FolderListings& listings, bool exactShapes = false);

}  // namespace helmert
