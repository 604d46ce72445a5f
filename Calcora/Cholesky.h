#pragma once

#include <vector>

namespace calcora {

using Matrix = std::vector<std::vector<double>>;

// A = L·Lᵀ for a symmetric positive-definite A (only its upper triangle and
// diagonal are read). Throws NumericsError::choleskyDecompositionError for a
// negative pivot (a zero pivot is accepted) and NumericsError::wrongDimensionsError
// for a matrix that is not square; the operations throw wrongDimensionsError for
// vectors shorter than n.
class Cholesky {
public:
    Cholesky() = default;
    explicit Cholesky(const Matrix& a);

    // The factor L, zero above the diagonal; empty before a decomposition.
    const Matrix& el() const { return el_; }

    double logDeterminant() const;
    // y with L·y = b.
    std::vector<double> solveLower(const std::vector<double>& b) const;
    // x with A·x = b.
    std::vector<double> solve(const std::vector<double>& b) const;
    // L·y.
    std::vector<double> multiplyLower(const std::vector<double>& y) const;
    Matrix inverse() const;

private:
    void requireLength(const std::vector<double>& v) const;
    Matrix el_;
};

// The c × r transpose of an r × c matrix (c the length of the first row).
// Throws NumericsError::wrongDimensionsError for an empty or ragged matrix.
std::vector<std::vector<float>> transpose(const std::vector<std::vector<float>>& a);

}  // namespace calcora
