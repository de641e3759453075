// Vector2d: the map kit's position pair, two doubles. As a geographic
// position x is the latitude and y the longitude, in degrees; as web-Mercator
// metres (WebMercator.h) x is the easting and y the northing. Doubles, because
// a float holds a longitude only to about a metre.
//
// A plain value with the arithmetic the map code needs (sums, scaling, the
// component-wise mean, interpolation, length).
// Thread rules: none (a value type).
#pragma once

#include <cmath>
#include <string>

namespace Mirvel::Platform::Map {

struct Vector2d {
  double x = 0.0;
  double y = 0.0;

  constexpr Vector2d() = default;
  constexpr Vector2d(double xValue, double yValue) : x(xValue), y(yValue) {}

  double Magnitude() const { return std::hypot(x, y); }
  double SqrMagnitude() const { return x * x + y * y; }

  friend constexpr Vector2d operator+(const Vector2d& a, const Vector2d& b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vector2d operator-(const Vector2d& a, const Vector2d& b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vector2d operator-(const Vector2d& a) { return {-a.x, -a.y}; }
  friend constexpr Vector2d operator*(const Vector2d& a, double s) { return {a.x * s, a.y * s}; }
  friend constexpr Vector2d operator*(double s, const Vector2d& a) { return {a.x * s, a.y * s}; }
  friend constexpr Vector2d operator/(const Vector2d& a, double s) { return {a.x / s, a.y / s}; }
  Vector2d& operator+=(const Vector2d& b) { return *this = *this + b; }
  Vector2d& operator-=(const Vector2d& b) { return *this = *this - b; }
  friend constexpr bool operator==(const Vector2d&, const Vector2d&) = default;

  // t is not clamped: 0 gives a, 1 gives b.
  static constexpr Vector2d Lerp(const Vector2d& a, const Vector2d& b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  }
  // Lerp with t clamped to 0..1.
  static Vector2d LerpClamped(const Vector2d& a, const Vector2d& b, double t) {
    return Lerp(a, b, t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t));
  }

  // "(x, y)" with nine significant digits, for log lines.
  std::string ToString() const;
};

}  // namespace Mirvel::Platform::Map
