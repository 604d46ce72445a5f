#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// Compressed-sparse-column matrices of doubles, dense vectors with a view of
// their storage, and a preconditioned conjugate-gradient solve in reverse
// communication (the caller applies the matrix).
//
// Limits are programming errors: outside them (counts beyond 32 bits, rows
// outside the matrix, offsets that index no value, operands of different
// lengths) the process stops with a message naming the operation.
namespace calcora {

enum class SparseKind : std::uint8_t {
    ordinary = 0,
    triangular = 1,
    unitTriangular = 2,
    symmetric = 3,  // one triangle stored, acting as the full matrix
};

enum class SparseTriangle : std::uint8_t {
    upper = 0,
    lower = 1,
};

struct SparseAttributes {
    bool transpose = false;
    SparseTriangle triangle = SparseTriangle::upper;
    SparseKind kind = SparseKind::ordinary;

    // Bit 0 the transpose flag, bit 1 the triangle, bits 2-3 the kind.
    constexpr std::uint8_t bits() const {
        return static_cast<std::uint8_t>((transpose ? 1 : 0) | (static_cast<int>(triangle) << 1) |
                                         (static_cast<int>(kind) << 2));
    }
    friend bool operator==(const SparseAttributes&, const SparseAttributes&) = default;
};

// What a matrix's descriptor says, with pointers into the matrix's own arrays.
struct SparseMatrixStructure {
    std::int32_t rowCount = 0;
    std::int32_t columnCount = 0;
    const std::int64_t* columnStarts = nullptr;
    const std::int32_t* rowIndices = nullptr;
    SparseAttributes attributes;
    std::uint8_t blockSize = 1;
};

struct SparseMatrixView {
    SparseMatrixStructure structure;
    const double* data = nullptr;
};

class SparseVector;

class SparseMatrix {
public:
    // No arrays and no descriptor.
    SparseMatrix() = default;

    // For each column i and each offset k in the order given, the entry at row
    // i − k when that row exists, with the value values[k] (the values are
    // indexed by the offset). Ordinary, upper triangle.
    static SparseMatrix banded(const std::vector<double>& values, const std::vector<std::int64_t>& offsets,
                               std::int64_t rows, std::int64_t columns);
    // For each column i and each diagonal j in order, the entry at row
    // i − offsets[j] when that row is not negative and i < diagonals[j].size(),
    // with the diagonal's next value not yet taken: a super-diagonal of offset
    // k starts at column k and never reaches its last k values, a sub-diagonal
    // takes all of its values. Entries of one column follow the order of the
    // offsets. Kind and triangle when given, else ordinary and upper.
    static SparseMatrix fromDiagonals(const std::vector<std::vector<double>>& diagonals,
                                      const std::vector<std::int64_t>& offsets, std::int64_t rows, std::int64_t columns,
                                      std::optional<SparseKind> kind = std::nullopt,
                                      std::optional<SparseTriangle> triangle = std::nullopt);
    // The square matrix with the values on its diagonal; symmetric, upper.
    static SparseMatrix diagonal(const std::vector<double>& values);

    const std::vector<double>& data() const { return data_; }
    const std::vector<std::int32_t>& rowIndices() const { return rowIndices_; }
    const std::vector<std::int64_t>& columnStarts() const { return columnStarts_; }
    // The descriptor over this value's own arrays; nothing for a default matrix.
    std::optional<SparseMatrixView> matrix() const;
    std::int64_t rows() const { return shape_ ? shape_->rows : 0; }
    std::int64_t columns() const { return shape_ ? shape_->columns : 0; }
    std::optional<SparseAttributes> attributes() const;

    // A deep copy; nothing without a descriptor.
    std::optional<SparseMatrix> copied() const;

    // Only stored values change: entries that are not stored stay zero.
    SparseMatrix& operator*=(double factor);
    SparseMatrix& operator/=(double divisor);
    SparseMatrix& operator+=(double addend);
    friend SparseMatrix operator*(SparseMatrix m, double factor) { return m *= factor; }
    friend SparseMatrix operator/(SparseMatrix m, double divisor) { return m /= divisor; }
    friend SparseMatrix operator+(SparseMatrix m, double addend) { return m += addend; }

    // A x. The vector's count must equal the column count (else the process
    // stops with "SparseMatrix.*(_:_:):201 vector length does not match
    // matrix' columns number!") and the vector must have its view (else
    // "SparseMatrix.*(_:_:):205 vector is nil!"). A symmetric matrix acts as
    // the full matrix, a triangular one as its stored triangle only (a unit
    // triangular one with ones on the diagonal).
    friend SparseVector operator*(const SparseMatrix& a, const SparseVector& x);

private:
    struct Shape {
        std::int32_t rows;
        std::int32_t columns;
        SparseAttributes attributes;
    };
    SparseMatrix(std::vector<double> data, std::vector<std::int32_t> rowIndices, std::vector<std::int64_t> starts,
                 std::int64_t rows, std::int64_t columns, SparseAttributes attributes, const char* constructor);

    std::vector<double> data_;
    std::vector<std::int32_t> rowIndices_;
    std::vector<std::int64_t> columnStarts_;
    std::optional<Shape> shape_;
};

// A dense vector of doubles: its own values (built from an array) or a view
// of someone else's memory (which it does not own, and whose `data` stays
// empty). Arithmetic and the norm work on `data`.
class SparseVector {
public:
    struct View {
        std::int32_t count;
        double* values;
    };

    SparseVector() = default;
    // Owns a copy of the values; an empty array gives a vector without a view.
    explicit SparseVector(std::vector<double> values);
    static SparseVector zeros(std::int64_t count);
    // Views count values at the pointer (count below 2^31); the memory must outlive the vector.
    static SparseVector view(double* values, std::int64_t count);

    SparseVector(const SparseVector& other);
    SparseVector& operator=(const SparseVector& other);
    SparseVector(SparseVector&& other) noexcept;
    SparseVector& operator=(SparseVector&& other) noexcept;

    std::optional<View> vector() const;
    std::int64_t count() const { return count_; }
    const std::vector<double>& data() const { return data_; }
    // Replaces the values; the vector then owns and views them.
    void setData(std::vector<double> values);
    // The viewed values (own or outside); empty without a view.
    std::span<double> values() const { return {view_, static_cast<std::size_t>(count_)}; }

    // The Euclidean norm of `data`, as the square root of count times the
    // mean square; 0 for empty data.
    double norm() const;

    friend SparseVector operator*(const SparseVector& v, double s);
    friend SparseVector operator*(double s, const SparseVector& v) { return v * s; }
    SparseVector& operator*=(double s);
    SparseVector& operator/=(double s);
    // Element sums over the length of the right operand (of the array where
    // one operand is an array); the other operand has at least that length.
    friend SparseVector operator+(const SparseVector& a, const SparseVector& b);
    friend SparseVector operator+(const SparseVector& a, const std::vector<double>& b);
    friend SparseVector operator+(const std::vector<double>& a, const SparseVector& b);
    // Over the left operand's length; the right one has at least that length.
    SparseVector& operator+=(const SparseVector& other);
    SparseVector& operator+=(const std::vector<double>& other);
    SparseVector& operator-=(const SparseVector& other);
    SparseVector& operator-=(const std::vector<double>& other);

private:
    void repoint();

    std::vector<double> data_;
    double* view_ = nullptr;
    std::int64_t count_ = 0;
    bool external_ = false;
};

// y = A x, or y += A x when accumulate is true, with Aᵀ when transpose is
// true; x and y hold n values each.
using SparseOperator =
    std::function<void(bool accumulate, bool transpose, std::span<const double> x, std::span<double> y)>;
// Receives the current solution after each step.
using SolutionObserver = std::function<void(std::span<const double> x)>;

// Preconditioned conjugate gradients for A x = b with n = b.count(), started
// at x0 (n values, or empty for zeros). The diagonal (Jacobi) preconditioner
// comes from the diagonal of `preconditioner` when it is given and has a
// descriptor (a diagonal entry that is missing or zero divides by 1). After
// every step the observer sees x, and the loop ends when the residual's norm
// (as SparseVector::norm) falls below tolerance × ||b|| or after
// maxIterations steps; a first step is always taken. The solve never reports
// non-convergence: the current solution is returned. The operator is asked
// for plain products only.
SparseVector conjugateGradientSolve(const SparseOperator& apply, const SparseVector& b, const std::vector<double>& x0,
                                    std::int64_t maxIterations, const SparseMatrix* preconditioner, double tolerance,
                                    const SolutionObserver& observer = {});

}  // namespace calcora
