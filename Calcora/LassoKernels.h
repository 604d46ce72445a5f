#pragma once

#include <cstddef>

// The dense kernels of the spline lasso solver. Each gives, bit for bit, what
// the reference BLAS gives for the same operation (the same products and the
// same order of additions for every element), only faster: the solver's
// results then match other programs built on the reference routines.
//
// Matrices are row-major, `stride` values from one row to the next; rows are
// padded with zeros to a multiple of kPadding values.
namespace calcora::lassokernels {

inline constexpr std::size_t kPadding = 16;

constexpr std::size_t padded(std::size_t count) {
    return (count + kPadding - 1) / kPadding * kPadding;
}

// The column-major `ld` × columns matrix S (ld ≥ padded(columns)) gains, row
// after row, d_i·a_i a_iᵀ in its upper triangle, as one dsyr("U", d_i, a_i) per
// row would (a row whose a_ij is 0 leaves column j alone). Entries below the
// diagonal get values that are not to be used. A has `rows` rows of `columns`
// values.
void accumulateNormal(const double* a, std::size_t rows, std::size_t columns, std::size_t stride, const double* d,
                      double* s, std::size_t ld);

// out (columns values) = α·Aᵀv + β·out, as dgemv on the rows × columns
// row-major matrix A, transposed.
void transposedProduct(const double* a, std::size_t rows, std::size_t columns, std::size_t stride, double alpha,
                       const double* v, double beta, double* out);

// out (rows values) = α·A·v + β·out, as dgemv on the rows × columns matrix A,
// given here as its transpose `at` (columns rows of `rows` values, `atStride`
// apart).
void rowProducts(const double* at, std::size_t rows, std::size_t columns, std::size_t atStride, double alpha,
                 const double* v, double beta, double* out);

}  // namespace calcora::lassokernels
