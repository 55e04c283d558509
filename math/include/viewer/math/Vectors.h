// Vectors: Vector2, Vector3 and Vector4, small value types of 2, 3 and 4 floats.
//
// Typical use:
//     Vector3 forward = target - position;
//     forward.normalize();
//     Vector3 left = up.cross(forward);
//     glUniform4fv(uniformColor, 1, &color.x); // a vector's address is a float array
//
// Conventions: public members x, y, z, w in that order, contiguous, with
// nothing else stored, so &v.x serves as an array of 2, 3 or 4 floats. Units
// are the caller's (scene units, degrees, or colour channels r, g, b, a).
// Default construction gives the zero vector.
//
// Failure: none is reported. normalize() of the zero vector divides by zero and
// leaves NaN in every component; callers that can meet one must avoid it.
#ifndef VECTORS_H
#define VECTORS_H

#include <cmath>

namespace viewer
{

struct Vector2
{
    float x;
    float y;

    Vector2() : x(0), y(0) {}
    Vector2(float xValue, float yValue) : x(xValue), y(yValue) {}

    Vector2 operator+(const Vector2& v) const { return Vector2(x + v.x, y + v.y); }
    Vector2 operator-(const Vector2& v) const { return Vector2(x - v.x, y - v.y); }
    Vector2 operator-() const { return Vector2(-x, -y); }
    Vector2 operator*(float s) const { return Vector2(x * s, y * s); }
    bool operator==(const Vector2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2& v) const { return !(*this == v); }

    float dot(const Vector2& v) const { return x * v.x + y * v.y; }
    float length() const { return std::sqrt(x * x + y * y); }
    Vector2& normalize()
    {
        const float invLength = 1.0f / std::sqrt(x * x + y * y);
        x *= invLength;
        y *= invLength;
        return *this;
    }
};

struct Vector3
{
    float x;
    float y;
    float z;

    Vector3() : x(0), y(0), z(0) {}
    Vector3(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}

    Vector3 operator+(const Vector3& v) const { return Vector3(x + v.x, y + v.y, z + v.z); }
    Vector3 operator-(const Vector3& v) const { return Vector3(x - v.x, y - v.y, z - v.z); }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
    bool operator==(const Vector3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3& v) const { return !(*this == v); }

    float dot(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
    float length() const { return std::sqrt(x * x + y * y + z * z); }

    // No guard against zero: the reciprocal is formed once, as the matrix
    // look-at relies on.
    Vector3& normalize()
    {
        const float invLength = 1.0f / std::sqrt(x * x + y * y + z * z);
        x *= invLength;
        y *= invLength;
        z *= invLength;
        return *this;
    }

    // Right-handed: this x v. The look-at code depends on the operand order.
    Vector3 cross(const Vector3& v) const
    {
        return Vector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
};

struct Vector4
{
    float x;
    float y;
    float z;
    float w;

    Vector4() : x(0), y(0), z(0), w(0) {}
    Vector4(float xValue, float yValue, float zValue, float wValue)
        : x(xValue), y(yValue), z(zValue), w(wValue)
    {
    }

    Vector4 operator+(const Vector4& v) const
    {
        return Vector4(x + v.x, y + v.y, z + v.z, w + v.w);
    }
    Vector4 operator-(const Vector4& v) const
    {
        return Vector4(x - v.x, y - v.y, z - v.z, w - v.w);
    }
    Vector4 operator-() const { return Vector4(-x, -y, -z, -w); }
    Vector4 operator*(float s) const { return Vector4(x * s, y * s, z * s, w * s); }
    bool operator==(const Vector4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vector4& v) const { return !(*this == v); }

    float dot(const Vector4& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
};

} // namespace viewer

// The names the viewer has always used, kept global unless the includer opts out.
#ifndef VIEWER_NO_GLOBAL_NAMES
using viewer::Vector2;
using viewer::Vector3;
using viewer::Vector4;
#endif

#endif // VECTORS_H
