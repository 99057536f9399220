// Value types of all geometry in the game: row vectors, row-major rigid
// transforms, and the builders of rotations from angles.
#pragma once

namespace Math {

enum AngleUnit { Degrees = 0, Radians = 1 };

struct Vector {
    float x = 0, y = 0, z = 0, w = 1;

    Vector() = default;
    Vector(float x_, float y_, float z_, float w_ = 1) : x(x_), y(y_), z(z_), w(w_) {}
    Vector(const Vector&) = default;
    Vector& operator=(const Vector&) = default;

    Vector operator/(float f) const;
    Vector normalized() const;
    float length() const;
    Vector operator+=(Vector v);
    Vector operator*=(float f);
};

Vector operator*(float f, Vector v);

// Sixteen floats row by row: rows 0..2 are the x (forward), y (up) and z axes,
// row 3 the position. Points are row vectors multiplied from the left, so the
// storage order is what OpenGL and the physics layer expect.
struct Matrix {
    float m[16];

    Matrix();
    explicit Matrix(const float* values);
    Matrix(Vector r0, Vector r1, Vector r2, Vector r3);
    explicit Matrix(const Vector& position);
    Matrix(const Matrix&) = default;
    Matrix& operator=(const Matrix&) = default;

    float& operator()(int row, int column) { return m[4 * row + column]; }
    float operator()(int row, int column) const { return m[4 * row + column]; }
    Vector row(int r) const { return Vector(m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3]); }

    Vector rotateVector(const Vector& v) const;
    Vector unrotateVector(const Vector& v) const;
    Matrix operator*(const Matrix& b) const;
};

// v times m over all four components: with w = 1 a point is rotated and moved.
Vector operator*(const Matrix& m, const Vector& v);

// P(ax) x Y(ay) x Z(az) with row 3 = (px, py, pz, 1): a row vector turns
// about x first, then y, then z.
Matrix EulerMatrix(float ax, float ay, float az, float px, float py, float pz, AngleUnit unit);

// Rows of the three elementary rotations EulerMatrix multiplies (radians).
Matrix PitchRotation(float a);
Matrix YawRotation(float a);
Matrix RollRotation(float a);

template <AngleUnit unit>
Matrix YawMatrix(float angle);
template <>
Matrix YawMatrix<Radians>(float angle);

} // namespace Math
