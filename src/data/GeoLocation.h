// GeoLocation: a plain geographic position in degrees. It belongs to the
// location and map subsystem; it is declared here, as small as the tour data
// needs it (a place for new stations and scenes), until that subsystem
// exists and takes it over.
//
// Owner: a plain value. Thread rules: none.
#pragma once

namespace Mirvel::Data {

struct GeoLocation {
  double latitude = 0.0;
  double longitude = 0.0;

  GeoLocation() = default;
  GeoLocation(double latitudeDegrees, double longitudeDegrees)
      : latitude(latitudeDegrees), longitude(longitudeDegrees) {}
};

}  // namespace Mirvel::Data
