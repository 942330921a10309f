// Degree/radian conversion, evaluated in a fixed order so results are
// reproducible bit for bit (180 degrees is exactly pi).
#pragma once

namespace Orx {

constexpr double kPi = 3.141592653589793;

inline double degreeToRadians(double degree)
{
    return degree / 360.0 * 2.0 * kPi;
}

inline double radiansToDegree(double radians)
{
    return radians / (2.0 * kPi) * 360.0;
}

} // namespace Orx
