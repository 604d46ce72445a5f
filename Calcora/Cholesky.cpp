/*
 * Factors a symmetric matrix once, in the constructor, and answers everything else from the stored
 * lower triangle: the solves, the product, the log-determinant and the inverse read el_ and leave
 * it unchanged. A default-made object has n = 0, so its solves return empty vectors. The transpose
 * at the end stands apart and works on single-precision tables.
 */
#include "Calcora/Cholesky.h"

#include <cmath>

#include "Calcora/NumericsError.h"

namespace calcora {

Cholesky::Cholesky(const Matrix& a) {
    const std::size_t n = a.size();
    for (const auto& row : a) {
        if (row.size() != n) throw NumericsError::wrongDimensionsError();
    }
    el_ = a;
    for (std::size_t i = 0; i < n; ++i) {
        // Column i of L is built from row i of the upper triangle, which still holds the input.
        // The diagonal (j = i) comes first because the entries below it divide by it. For {{4, 2},
        // {2, 5}}: L00 = 2, L10 = 2/2 = 1, L11 = sqrt(5 - 1*1) = 2.
        for (std::size_t j = i; j < n; ++j) {
            double s = el_[i][j];
            for (std::size_t k = i; k-- > 0;)
                s -= el_[i][k] * el_[j][k];
            if (j == i) {
                if (s < 0.0) throw NumericsError::choleskyDecompositionError();
                el_[i][i] = std::sqrt(s);
            } else {
                el_[j][i] = s / el_[i][i];
            }
        }
    }
    // The input values above the diagonal are cleared only now, since the loop above reads them;
    // el() then hands out L alone.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j)
            el_[i][j] = 0.0;
    }
}

void Cholesky::requireLength(const std::vector<double>& v) const {
    // Longer vectors pass, and their entries beyond n are ignored.
    if (v.size() < el_.size()) throw NumericsError::wrongDimensionsError();
}

double Cholesky::logDeterminant() const {
    double sum = 0.0;
    for (std::size_t i = 0; i < el_.size(); ++i)
        sum += std::log(el_[i][i]);
    // det A is the square of the product of L's diagonal, hence the factor 2; diagonal 2, 2 gives
    // ln 16.
    return 2.0 * sum;
}

std::vector<double> Cholesky::solveLower(const std::vector<double>& b) const {
    requireLength(b);
    const std::size_t n = el_.size();
    std::vector<double> y(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        double s = b[i];
        for (std::size_t k = 0; k < i; ++k)
            s -= el_[i][k] * y[k];
        y[i] = s / el_[i][i];
    }
    return y;
}

std::vector<double> Cholesky::solve(const std::vector<double>& b) const {
    requireLength(b);
    const std::size_t n = el_.size();
    std::vector<double> x(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        double s = b[i];
        for (std::size_t k = i; k-- > 0;)
            s -= el_[i][k] * x[k];
        x[i] = s / el_[i][i];
    }
    // Back substitution with the transpose of L, read as el_[k][i]. It overwrites x from the end,
    // so every x[k] with k > i is already final while x[i] still holds the forward result.
    for (std::size_t i = n; i-- > 0;) {
        double s = x[i];
        for (std::size_t k = i + 1; k < n; ++k)
            s -= el_[k][i] * x[k];
        x[i] = s / el_[i][i];
    }
    return x;
}

std::vector<double> Cholesky::multiplyLower(const std::vector<double>& y) const {
    requireLength(y);
    const std::size_t n = el_.size();
    std::vector<double> b(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        double s = 0.0;
        for (std::size_t k = 0; k <= i; ++k)
            s += el_[i][k] * y[k];
        b[i] = s;
    }
    return b;
}

Matrix Cholesky::inverse() const {
    const std::size_t n = el_.size();
    Matrix r(n, std::vector<double>(n, 0.0));
    // First pass: the inverse of L goes transposed into the upper triangle, r[j][i] holding its
    // element (i, j).
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j <= i; ++j) {
            double s = i == j ? 1.0 : 0.0;
            for (std::size_t k = i; k-- > j;)
                s -= el_[i][k] * r[j][k];
            r[j][i] = s / el_[i][i];
        }
    }
    // Second pass: solves with the transpose of L in place. Going down in i keeps the r[j][k] with
    // k > i final, and each result is mirrored below the diagonal, which neither pass reads.
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = 0; j <= i; ++j) {
            double s = r[j][i];
            for (std::size_t k = i + 1; k < n; ++k)
                s -= el_[k][i] * r[j][k];
            r[i][j] = r[j][i] = s / el_[i][i];
        }
    }
    return r;
}

std::vector<std::vector<float>> transpose(const std::vector<std::vector<float>>& a) {
    // Must come first, because the column count is taken from a[0].
    if (a.empty()) throw NumericsError::wrongDimensionsError();
    const std::size_t rows = a.size(), columns = a[0].size();
    for (const auto& row : a) {
        if (row.size() != columns) throw NumericsError::wrongDimensionsError();
    }
    std::vector<std::vector<float>> t(columns, std::vector<float>(rows));
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < columns; ++j)
            t[j][i] = a[i][j];
    }
    return t;
}

}  // namespace calcora
