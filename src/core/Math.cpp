/*
 * Vector arithmetic and rotation matrices for row vectors. EulerMatrix multiplies the three
 * elementary rotations and then sets the position. In a product the left matrix acts first. The
 * arithmetic on vectors covers x, y and z and sets w to 1; only the product of a matrix and a
 * vector reads w.
 */
#include "core/Math.h"

#include <cmath>

namespace Math {

Vector Vector::operator/(float f) const
{
    const float g = 1.0f / f;
    return Vector(x * g, y * g, z * g, 1);
}

Vector Vector::normalized() const
{
    // The 0.001 keeps the divisor above zero, so a zero vector stays zero. The result is slightly
    // short: length 1 gives about 0.9995, and length 0.01 only about 0.3.
    return *this / std::sqrt(x * x + y * y + z * z + 0.001f);
}

float Vector::length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

Vector Vector::operator+=(Vector v)
{
    x += v.x;
    y += v.y;
    z += v.z;
    w = 1;
    return *this;
}

Vector Vector::operator*=(float f)
{
    x *= f;
    y *= f;
    z *= f;
    w = 1;
    return *this;
}

Vector operator*(float f, Vector v)
{
    return Vector(f * v.x, f * v.y, f * v.z, 1);
}

Matrix::Matrix() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

Matrix::Matrix(const float* values)
{
    for (int i = 0; i < 16; ++i)
        m[i] = values[i];
}

Matrix::Matrix(Vector r0, Vector r1, Vector r2, Vector r3)
    : m{r0.x, r0.y, r0.z, r0.w, r1.x, r1.y, r1.z, r1.w,
        r2.x, r2.y, r2.z, r2.w, r3.x, r3.y, r3.z, r3.w}
{
}

Matrix::Matrix(const Vector& p) : Matrix()
{
    m[12] = p.x;
    m[13] = p.y;
    m[14] = p.z;
    m[15] = 1;
}

Vector Matrix::rotateVector(const Vector& v) const
{
    // Row 3 is left out, so this suits directions; a point would lose its translation.
    return Vector(v.x * m[0] + v.y * m[4] + v.z * m[8],
                  v.x * m[1] + v.y * m[5] + v.z * m[9],
                  v.x * m[2] + v.y * m[6] + v.z * m[10], 1);
}

Vector Matrix::unrotateVector(const Vector& v) const
{
    // Multiplies by the transposed axes, which undoes rotateVector only while rows 0 to 2 are
    // perpendicular and of unit length.
    return Vector(v.x * m[0] + v.y * m[1] + v.z * m[2],
                  v.x * m[4] + v.y * m[5] + v.z * m[6],
                  v.x * m[8] + v.y * m[9] + v.z * m[10], 1);
}

Matrix Matrix::operator*(const Matrix& b) const
{
    Matrix r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[4 * row + k] * b.m[4 * k + col];
            r.m[4 * row + col] = sum;
        }
    return r;
}

Vector operator*(const Matrix& m, const Vector& v)
{
    float r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = v.x * m(0, c) + v.y * m(1, c) + v.z * m(2, c) + v.w * m(3, c);
    return Vector(r[0], r[1], r[2], r[3]);
}

Matrix PitchRotation(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    // A positive angle turns y towards z.
    return Matrix(Vector(1, 0, 0, 0), Vector(0, c, s, 0), Vector(0, -s, c, 0), Vector(0, 0, 0, 1));
}

Matrix YawRotation(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    // The sign of s differs from the other two: a positive angle turns x towards -z, so 90 degrees
    // takes (1, 0, 0) to (0, 0, -1).
    return Matrix(Vector(c, 0, -s, 0), Vector(0, 1, 0, 0), Vector(s, 0, c, 0), Vector(0, 0, 0, 1));
}

Matrix RollRotation(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    return Matrix(Vector(c, s, 0, 0), Vector(-s, c, 0, 0), Vector(0, 0, 1, 0), Vector(0, 0, 0, 1));
}

Matrix EulerMatrix(float ax, float ay, float az, float px, float py, float pz, AngleUnit unit)
{
    if (unit == Degrees) {
        // Multiplied first, then divided, in single precision.
        ax = ax * 3.1415927f / 180.0f;
        ay = ay * 3.1415927f / 180.0f;
        az = az * 3.1415927f / 180.0f;
    }
    // The factors do not commute, so their order is part of the result. Each has a zero position,
    // so row 3 can simply be filled in afterwards.
    Matrix r = PitchRotation(ax) * YawRotation(ay) * RollRotation(az);
    r.m[12] = px;
    r.m[13] = py;
    r.m[14] = pz;
    r.m[15] = 1;
    return r;
}

template <>
Matrix YawMatrix<Radians>(float angle)
{
    return YawRotation(angle);
}

} // namespace Math
