#include "Calcora/LassoKernels.h"

#include <algorithm>
#include <vector>

// Every element below is a chain of additions in the reference routine's order;
// the speed comes from running many independent chains side by side in vector
// registers, never from reordering a chain. No fused multiply-add is formed
// (-ffp-contract=off), as in the reference build.
namespace calcora::lassokernels {
namespace {

// Four doubles at any 8-byte boundary, read and written in place of doubles.
// The lower alignment is given to a typedef of the vector type: clang keeps
// the vector's own 32 bytes for an alias declaration that names both at once,
// and then loads and stores with aligned instructions that fault on rows at
// other boundaries.
typedef double Vector4Aligned __attribute__((vector_size(32)));
typedef Vector4Aligned Vector4 __attribute__((aligned(8), may_alias));
static_assert(alignof(Vector4) == alignof(double), "the kernels read vectors at any double's boundary");
constexpr std::size_t kLanes = 4;
// Rows of a block: the block's part of the matrix stays in cache while each
// column of the normal matrix passes over it.
constexpr std::size_t kBlockRows = 256;

Vector4* vectors(double* p) {
    return reinterpret_cast<Vector4*>(p);
}
const Vector4* vectors(const double* p) {
    return reinterpret_cast<const Vector4*>(p);
}

// β·y the way the reference routine forms it first.
void scale(double beta, double* y, std::size_t count) {
    if (beta == 1.0) return;
    if (beta == 0.0) {
        std::fill(y, y + count, 0.0);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            y[i] = beta * y[i];
    }
}

// Columns j and k of S (V vectors from `start`) over the block's rows.
template <std::size_t V>
[[gnu::always_inline]] inline void columnPair(const double* block, std::size_t count, std::size_t stride,
                                              const double* d, std::size_t j, std::size_t k, std::size_t start,
                                              double* columnJ, double* columnK) {
    Vector4 sj[V], sk[V];
    #pragma GCC unroll 16
    for (std::size_t v = 0; v < V; ++v) {
        sj[v] = vectors(columnJ + start)[v];
        sk[v] = vectors(columnK + start)[v];
    }
    for (std::size_t i = 0; i < count; ++i) {
        const double* row = block + i * stride;
        const Vector4* values = vectors(row + start);
        const double aj = row[j];
        const double ak = row[k];
        if (aj != 0.0) {
            const double f = d[i] * aj;
            const Vector4 t = {f, f, f, f};
            #pragma GCC unroll 16
            for (std::size_t v = 0; v < V; ++v)
                sj[v] = sj[v] + values[v] * t;
        }
        if (ak != 0.0) {
            const double f = d[i] * ak;
            const Vector4 t = {f, f, f, f};
            #pragma GCC unroll 16
            for (std::size_t v = 0; v < V; ++v)
                sk[v] = sk[v] + values[v] * t;
        }
    }
    #pragma GCC unroll 16
    for (std::size_t v = 0; v < V; ++v) {
        vectors(columnJ + start)[v] = sj[v];
        vectors(columnK + start)[v] = sk[v];
    }
}

// Sums of t_i·a_ik over the rows for V vectors of k from `start`.
template <std::size_t V>
[[gnu::always_inline]] inline void columnSums(const double* a, std::size_t rows, std::size_t stride, double alpha,
                                              const double* v, std::size_t start, double* sums) {
    Vector4 s[V];
    #pragma GCC unroll 16
    for (std::size_t u = 0; u < V; ++u)
        s[u] = vectors(sums + start)[u];
    for (std::size_t i = 0; i < rows; ++i) {
        const double f = alpha * v[i];
        const Vector4 t = {f, f, f, f};
        const Vector4* values = vectors(a + i * stride + start);
        #pragma GCC unroll 16
        for (std::size_t u = 0; u < V; ++u)
            s[u] = s[u] + t * values[u];
    }
    #pragma GCC unroll 16
    for (std::size_t u = 0; u < V; ++u)
        vectors(sums + start)[u] = s[u];
}

// Dot products of V vectors of rows from `first` with v, each summed over the
// columns in order.
template <std::size_t V>
[[gnu::always_inline]] inline void rowDots(const double* at, std::size_t columns, std::size_t atStride,
                                           const double* v, std::size_t first, double alpha, double* out) {
    Vector4 s[V] = {};
    for (std::size_t k = 0; k < columns; ++k) {
        const double f = v[k];
        const Vector4 t = {f, f, f, f};
        const Vector4* values = vectors(at + k * atStride + first);
        #pragma GCC unroll 16
        for (std::size_t u = 0; u < V; ++u)
            s[u] = s[u] + values[u] * t;
    }
    #pragma GCC unroll 16
    for (std::size_t u = 0; u < V; ++u) {
#pragma GCC unroll 4
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            double& y = out[first + u * kLanes + lane];
            y = y + alpha * s[u][lane];
        }
    }
}

}  // namespace

__attribute__((target_clones("avx2", "default"))) void accumulateNormal(const double* a, std::size_t rows,
                                                                        std::size_t columns, std::size_t stride,
                                                                        const double* d, double* s, std::size_t ld) {
    for (std::size_t first = 0; first < rows; first += kBlockRows) {
        const std::size_t count = std::min(kBlockRows, rows - first);
        const double* block = a + first * stride;
        const double* weights = d + first;
        // Two columns at a time (the second repeats the first when the count
        // is odd: it then sums the same chain again, into the same place, last).
        for (std::size_t j = 0; j < columns; j += 2) {
            const std::size_t k = std::min(j + 1, columns - 1);
            double* columnJ = s + j * ld;
            double* columnK = s + k * ld;
            if (k == j) {
                // One column: sum into a copy so the pair does not add twice.
                std::vector<double> copy(columnJ, columnJ + ld);
                const std::size_t needed = (j + kLanes) / kLanes;
                for (std::size_t start = 0, left = needed; left > 0;) {
                    const std::size_t take = std::min<std::size_t>(left, 4);
                    switch (take) {
                        case 4: columnPair<4>(block, count, stride, weights, j, j, start, columnJ, copy.data()); break;
                        case 3: columnPair<3>(block, count, stride, weights, j, j, start, columnJ, copy.data()); break;
                        case 2: columnPair<2>(block, count, stride, weights, j, j, start, columnJ, copy.data()); break;
                        default: columnPair<1>(block, count, stride, weights, j, j, start, columnJ, copy.data()); break;
                    }
                    start += take * kLanes;
                    left -= take;
                }
                continue;
            }
            // Vectors covering rows 0 … k of both columns.
            const std::size_t needed = (k + kLanes) / kLanes;
            for (std::size_t start = 0, left = needed; left > 0;) {
                const std::size_t take = std::min<std::size_t>(left, 4);
                switch (take) {
                    case 4: columnPair<4>(block, count, stride, weights, j, k, start, columnJ, columnK); break;
                    case 3: columnPair<3>(block, count, stride, weights, j, k, start, columnJ, columnK); break;
                    case 2: columnPair<2>(block, count, stride, weights, j, k, start, columnJ, columnK); break;
                    default: columnPair<1>(block, count, stride, weights, j, k, start, columnJ, columnK); break;
                }
                start += take * kLanes;
                left -= take;
            }
        }
    }
}

__attribute__((target_clones("avx2", "default"))) void transposedProduct(const double* a, std::size_t rows,
                                                                         std::size_t columns, std::size_t stride,
                                                                         double alpha, const double* v, double beta,
                                                                         double* out) {
    scale(beta, out, columns);
    if (alpha == 0.0) return;
    // Whole vectors, in a padded copy of out.
    std::vector<double> sums(padded(columns), 0.0);
    std::copy(out, out + columns, sums.begin());
    const std::size_t needed = (columns + kLanes - 1) / kLanes;
    for (std::size_t start = 0, left = needed; left > 0;) {
        const std::size_t take = std::min<std::size_t>(left, 12);
        switch (take) {
            case 12: columnSums<12>(a, rows, stride, alpha, v, start, sums.data()); break;
            case 11: columnSums<11>(a, rows, stride, alpha, v, start, sums.data()); break;
            case 10: columnSums<10>(a, rows, stride, alpha, v, start, sums.data()); break;
            case 9: columnSums<9>(a, rows, stride, alpha, v, start, sums.data()); break;
            case 8: columnSums<8>(a, rows, stride, alpha, v, start, sums.data()); break;
            case 7: columnSums<7>(a, rows, stride, alpha, v, start, sums.data()); break;
            case 6: columnSums<6>(a, rows, stride, alpha, v, start, sums.data()); break;
            case 5: columnSums<5>(a, rows, stride, alpha, v, start, sums.data()); break;
            case 4: columnSums<4>(a, rows, stride, alpha, v, start, sums.data()); break;
            case 3: columnSums<3>(a, rows, stride, alpha, v, start, sums.data()); break;
            case 2: columnSums<2>(a, rows, stride, alpha, v, start, sums.data()); break;
            default: columnSums<1>(a, rows, stride, alpha, v, start, sums.data()); break;
        }
        start += take * kLanes;
        left -= take;
    }
    std::copy(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(columns), out);
}

__attribute__((target_clones("avx2", "default"))) void rowProducts(const double* at, std::size_t rows,
                                                                   std::size_t columns, std::size_t atStride,
                                                                   double alpha, const double* v, double beta,
                                                                   double* out) {
    scale(beta, out, rows);
    if (alpha == 0.0) return;
    constexpr std::size_t kGroup = 8 * kLanes;
    std::size_t first = 0;
    for (; first + kGroup <= rows; first += kGroup)
        rowDots<8>(at, columns, atStride, v, first, alpha, out);
    for (; first < rows; ++first) {
        double t = 0.0;
        for (std::size_t k = 0; k < columns; ++k)
            t = t + at[k * atStride + first] * v[k];
        out[first] = out[first] + alpha * t;
    }
}

}  // namespace calcora::lassokernels
