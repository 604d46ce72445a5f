/*
 * Builds compressed-column matrices, multiplies them by dense vectors and solves linear systems by
 * conjugate gradients. The matrix factories check the counts, lay out the entries column by column
 * and hand the arrays to a private constructor that also sets the descriptor. A vector either owns
 * its values or looks at outside memory, and repoint keeps its pointer and count in step with
 * owned storage. Matrix products and the solver read their input through that view, while vector
 * arithmetic works on the owned values. The solver reaches its matrix through the caller's
 * callback and takes only a diagonal from the preconditioner.
 */
#include "Calcora/SparseMatrix.h"

#include <cmath>
#include <limits>
#include <string>

#include "Calcora/FatalError.h"

namespace calcora {

namespace {

constexpr const char* kSourceFile = "Calcora/SparseMatrix";
constexpr std::int64_t kLargestCount = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void fail(const char* operation, const std::string& what, long line) {
    fatalError(std::string(operation) + ": " + what, kSourceFile, line);
}

// Must run before the counts are cast to size_t for reserving or narrowed to 32 bits in the
// constructor; neither cast checks its range.
void checkCounts(const char* operation, std::int64_t rows, std::int64_t columns) {
    if (rows < 0 || columns < 0 || rows > kLargestCount || columns > kLargestCount)
        fail(operation, "row and column counts must lie in 0 ... 2^31 - 1", __LINE__);
}

// The sum of squares over the count, times the count, as the platform's mean square does.
double euclideanNorm(std::span<const double> values) {
    // Without this an empty vector would compute 0/0 and return NaN.
    if (values.empty()) return 0;
    double squares = 0;
    for (double v : values)
        squares += v * v;
    const auto n = static_cast<double>(values.size());
    // n · (squares / n) can round differently from squares, so shortening it could change the last
    // digits and, through the solver's threshold test, the number of steps taken.
    return std::sqrt(n * (squares / n));
}

}  // namespace

SparseMatrix::SparseMatrix(std::vector<double> data, std::vector<std::int32_t> rowIndices,
                           std::vector<std::int64_t> starts, std::int64_t rows, std::int64_t columns,
                           SparseAttributes attributes, const char* constructor)
    : data_(std::move(data)), rowIndices_(std::move(rowIndices)), columnStarts_(std::move(starts)) {
    // Applies to every factory: an empty diagonal, or offsets that all miss the matrix, stop the
    // process here rather than give an empty matrix.
    if (data_.empty()) fail(constructor, "a matrix must store at least one value", __LINE__);
    shape_ = Shape{static_cast<std::int32_t>(rows), static_cast<std::int32_t>(columns), attributes};
}

SparseMatrix SparseMatrix::banded(const std::vector<double>& values, const std::vector<std::int64_t>& offsets,
                                  std::int64_t rows, std::int64_t columns) {
    constexpr const char* kName = "SparseMatrix.banded";
    checkCounts(kName, rows, columns);
    // An offset doubles as the index of its value, so it cannot be negative, and this factory
    // fills only the main diagonal and those above it.
    for (const std::int64_t k : offsets)
        if (k < 0 || k >= std::ssize(values)) fail(kName, "every offset must index the values", __LINE__);
    std::vector<double> data;
    std::vector<std::int32_t> rowIndices;
    std::vector<std::int64_t> starts;
    const auto capacity = static_cast<std::size_t>(std::min(rows, columns) + 1) * offsets.size();
    data.reserve(capacity);
    rowIndices.reserve(capacity);
    starts.reserve(static_cast<std::size_t>(columns) + 1);
    for (std::int64_t i = 0; i < columns; ++i) {
        // Column i occupies positions starts[i] up to but not including starts[i + 1], so its
        // start is recorded before its entries are added. A column without entries gets two equal
        // starts.
        starts.push_back(std::ssize(data));
        for (const std::int64_t k : offsets) {
            const std::int64_t r = i - k;
            // Offset 1 has no row in column 0, and a matrix wider than it is tall runs out of rows
            // in its later columns; such positions are skipped.
            if (r < 0 || r >= rows) continue;
            data.push_back(values[static_cast<std::size_t>(k)]);
            rowIndices.push_back(static_cast<std::int32_t>(r));
        }
    }
    // The closing start, equal to the number of entries, ends the last column; readers use
    // starts[c + 1] for every column c.
    starts.push_back(std::ssize(data));
    return {std::move(data), std::move(rowIndices), std::move(starts), rows, columns, {}, kName};
}

SparseMatrix SparseMatrix::fromDiagonals(const std::vector<std::vector<double>>& diagonals,
                                         const std::vector<std::int64_t>& offsets, std::int64_t rows,
                                         std::int64_t columns, std::optional<SparseKind> kind,
                                         std::optional<SparseTriangle> triangle) {
    constexpr const char* kName = "SparseMatrix.fromDiagonals";
    checkCounts(kName, rows, columns);
    if (offsets.size() != diagonals.size()) fail(kName, "one offset per diagonal is needed", __LINE__);
    std::size_t capacity = 0;
    // A diagonal gives at most one entry per column, so values beyond the column count need no
    // space.
    for (const auto& d : diagonals)
        capacity += std::min(d.size(), static_cast<std::size_t>(columns));
    std::vector<double> data;
    std::vector<std::int32_t> rowIndices;
    std::vector<std::int64_t> starts;
    data.reserve(capacity);
    rowIndices.reserve(capacity);
    starts.reserve(static_cast<std::size_t>(columns) + 1);
    // Counts the values used from each diagonal, because values are taken in sequence and not by
    // column. With offset 1, values {7, 8, 9} and 3 columns, column 0 is skipped, column 1 puts 7
    // in row 0, column 2 puts 8 in row 1, and 9 stays unused.
    std::vector<std::size_t> taken(diagonals.size(), 0);
    for (std::int64_t i = 0; i < columns; ++i) {
        starts.push_back(std::ssize(data));
        for (std::size_t j = 0; j < diagonals.size(); ++j) {
            const std::int64_t r = i - offsets[j];
            if (r < 0 || i >= std::ssize(diagonals[j])) continue;
            // Reached when a sub-diagonal is too long: with offset −1 and 3 rows, a value for
            // column 2 would need row 3.
            if (r >= rows) fail(kName, "a diagonal reaches below the last row", __LINE__);
            data.push_back(diagonals[j][taken[j]++]);
            rowIndices.push_back(static_cast<std::int32_t>(r));
        }
    }
    starts.push_back(std::ssize(data));
    SparseAttributes attributes;
    attributes.kind = kind.value_or(SparseKind::ordinary);
    attributes.triangle = triangle.value_or(SparseTriangle::upper);
    return {std::move(data), std::move(rowIndices), std::move(starts), rows, columns, attributes, kName};
}

SparseMatrix SparseMatrix::diagonal(const std::vector<double>& values) {
    constexpr const char* kName = "SparseMatrix.diagonal";
    const auto n = std::ssize(values);
    checkCounts(kName, n, n);
    std::vector<std::int32_t> rowIndices(values.size());
    std::vector<std::int64_t> starts(values.size() + 1);
    // With one entry per column, entry i lies in row i and column i starts at position i. Zeros in
    // the input are stored like other values.
    for (std::int64_t i = 0; i < n; ++i) {
        rowIndices[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(i);
        starts[static_cast<std::size_t>(i)] = i;
    }
    starts.back() = n;
    SparseAttributes attributes;
    attributes.kind = SparseKind::symmetric;
    return {values, std::move(rowIndices), std::move(starts), n, n, attributes, kName};
}

// The view borrows this object's arrays and must not outlive them. The scaling and adding
// operators change values in place, so they leave its pointers valid and show through it.
std::optional<SparseMatrixView> SparseMatrix::matrix() const {
    if (!shape_) return std::nullopt;
    SparseMatrixView view;
    view.structure.rowCount = shape_->rows;
    view.structure.columnCount = shape_->columns;
    view.structure.columnStarts = columnStarts_.data();
    view.structure.rowIndices = rowIndices_.data();
    view.structure.attributes = shape_->attributes;
    view.data = data_.data();
    return view;
}

std::optional<SparseAttributes> SparseMatrix::attributes() const {
    if (!shape_) return std::nullopt;
    return shape_->attributes;
}

std::optional<SparseMatrix> SparseMatrix::copied() const {
    if (!shape_) return std::nullopt;
    return *this;
}

SparseMatrix& SparseMatrix::operator*=(double factor) {
    for (double& v : data_)
        v *= factor;
    return *this;
}

SparseMatrix& SparseMatrix::operator/=(double divisor) {
    for (double& v : data_)
        v /= divisor;
    return *this;
}

// Adding 1 to the diagonal matrix of {2, 3} gives {3, 4} on the diagonal and leaves the other
// elements at zero.
SparseMatrix& SparseMatrix::operator+=(double addend) {
    for (double& v : data_)
        v += addend;
    return *this;
}

SparseVector operator*(const SparseMatrix& a, const SparseVector& x) {
    if (x.count() != a.columns())
        fatalError("SparseMatrix.*(_:_:):201 vector length does not match matrix' columns number!", kSourceFile, 201);
    if (!x.vector()) fatalError("SparseMatrix.*(_:_:):205 vector is nil!", kSourceFile, 205);
    // Starts from zeros because the loops below add into the result: a row collects terms from
    // several columns, and entries stored twice for one position add up.
    SparseVector y = SparseVector::zeros(a.rows());
    const std::span<const double> in = x.values();
    const std::span<double> out = y.values();
    // The transpose flag is not read here; the factories leave it false.
    const SparseAttributes attributes = *a.attributes();
    const bool lower = attributes.triangle == SparseTriangle::lower;
    for (std::int64_t c = 0; c < a.columns(); ++c) {
        const auto begin = a.columnStarts_[static_cast<std::size_t>(c)];
        const auto end = a.columnStarts_[static_cast<std::size_t>(c) + 1];
        for (auto p = begin; p < end; ++p) {
            const std::int64_t r = a.rowIndices_[static_cast<std::size_t>(p)];
            const double v = a.data_[static_cast<std::size_t>(p)];
            if (attributes.kind == SparseKind::ordinary) {
                out[static_cast<std::size_t>(r)] += v * in[static_cast<std::size_t>(c)];
                continue;
            }
            // The other kinds read their stored triangle only.
            if (lower ? r < c : r > c) continue;
            // The stored diagonal is ignored in favour of the ones added after the loop, so it may
            // hold other values or be absent.
            if (attributes.kind == SparseKind::unitTriangular && r == c) continue;
            out[static_cast<std::size_t>(r)] += v * in[static_cast<std::size_t>(c)];
            // Each off-diagonal entry also stands for its mirror image: 5 at row 0, column 1 adds
            // 5·x[1] to y[0] and 5·x[0] to y[1]. A diagonal entry is its own mirror and must count
            // once.
            if (attributes.kind == SparseKind::symmetric && r != c)
                out[static_cast<std::size_t>(c)] += v * in[static_cast<std::size_t>(r)];
        }
    }
    if (attributes.kind == SparseKind::unitTriangular) {
        // The shorter side bounds the diagonal when the matrix is not square.
        for (std::int64_t i = 0; i < std::min(a.rows(), a.columns()); ++i)
            out[static_cast<std::size_t>(i)] += in[static_cast<std::size_t>(i)];
    }
    return y;
}

// --- SparseVector

SparseVector::SparseVector(std::vector<double> values) : data_(std::move(values)) {
    repoint();
}

SparseVector SparseVector::zeros(std::int64_t count) {
    if (count < 0 || count > kLargestCount)
        fail("SparseVector.zeros", "the count must lie in 0 ... 2^31 - 1", __LINE__);
    return SparseVector(std::vector<double>(static_cast<std::size_t>(count), 0.0));
}

SparseVector SparseVector::view(double* values, std::int64_t count) {
    if (count < 0 || count > kLargestCount) fail("SparseVector.view", "the count must lie in 0 ... 2^31 - 1", __LINE__);
    // A null pointer is accepted with a count of 0, and vector() then still returns a view.
    if (values == nullptr && count > 0) fail("SparseVector.view", "no memory to view", __LINE__);
    SparseVector v;
    v.view_ = values;
    v.count_ = count;
    v.external_ = true;
    return v;
}

SparseVector::SparseVector(const SparseVector& other)
    : data_(other.data_), view_(other.view_), count_(other.count_), external_(other.external_) {
    // An owning copy has a buffer of its own, so the pointer taken from other must be replaced. A
    // copied view keeps the pointer and shares the outside memory.
    repoint();
}

SparseVector& SparseVector::operator=(const SparseVector& other) {
    if (this != &other) {
        data_ = other.data_;
        view_ = other.view_;
        count_ = other.count_;
        external_ = other.external_;
        repoint();
    }
    return *this;
}

SparseVector::SparseVector(SparseVector&& other) noexcept
    : data_(std::move(other.data_)), view_(other.view_), count_(other.count_), external_(other.external_) {
    repoint();
    // Clearing the source and repointing it leaves an owning source empty, with a null pointer and
    // count 0, instead of pointing into the buffer it gave away. A source that was a view still
    // views the same memory.
    other.data_.clear();
    other.repoint();
}

SparseVector& SparseVector::operator=(SparseVector&& other) noexcept {
    if (this != &other) {
        data_ = std::move(other.data_);
        view_ = other.view_;
        count_ = other.count_;
        external_ = other.external_;
        repoint();
        other.data_.clear();
        other.repoint();
    }
    return *this;
}

// Restores the rule that an owning vector's pointer and count describe data_. It must follow each
// change of data_'s buffer or size; changing elements in place needs no call. For outside memory
// the pointer and count are left alone.
void SparseVector::repoint() {
    if (external_) return;
    if (data_.size() > static_cast<std::size_t>(kLargestCount))
        fail("SparseVector", "a vector holds fewer than 2^31 values", __LINE__);
    view_ = data_.empty() ? nullptr : data_.data();
    count_ = std::ssize(data_);
}

std::optional<SparseVector::View> SparseVector::vector() const {
    // A null pointer means no view, except for outside memory of length 0, so zeros(0) has none.
    if (view_ == nullptr && !(external_ && count_ == 0)) return std::nullopt;
    return View{static_cast<std::int32_t>(count_), view_};
}

void SparseVector::setData(std::vector<double> values) {
    data_ = std::move(values);
    // Must be cleared before repoint, which would otherwise return early and keep the old pointer.
    // Memory viewed until now is let go unchanged.
    external_ = false;
    repoint();
}

double SparseVector::norm() const {
    return euclideanNorm(data_);
}

SparseVector operator*(const SparseVector& v, double s) {
    std::vector<double> out(v.data_);
    for (double& x : out)
        x *= s;
    return SparseVector(std::move(out));
}

SparseVector& SparseVector::operator*=(double s) {
    for (double& x : data_)
        x *= s;
    return *this;
}

SparseVector& SparseVector::operator/=(double s) {
    for (double& x : data_)
        x /= s;
    return *this;
}

namespace {

SparseVector sum(std::span<const double> a, std::span<const double> b) {
    // The length check is one-sided: {1, 2, 3} + {10, 20} gives {11, 22}, while the reverse order
    // stops the process.
    if (a.size() < b.size()) fail("SparseVector.+", "the left operand is shorter than the right one", __LINE__);
    std::vector<double> out(b.size());
    for (std::size_t i = 0; i < b.size(); ++i)
        out[i] = a[i] + b[i];
    return SparseVector(std::move(out));
}

void addInPlace(std::vector<double>& a, std::span<const double> b, double sign, const char* name) {
    if (b.size() < a.size()) fail(name, "the right operand is shorter than the left one", __LINE__);
    // Surplus values of b are ignored. Each element is read before it is written, so adding a
    // vector to itself doubles it.
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = sign > 0 ? a[i] + b[i] : a[i] - b[i];
}

}  // namespace

SparseVector operator+(const SparseVector& a, const SparseVector& b) {
    return sum(a.data_, b.data_);
}
SparseVector operator+(const SparseVector& a, const std::vector<double>& b) {
    return sum(a.data_, b);
}
SparseVector operator+(const std::vector<double>& a, const SparseVector& b) {
    // The operands are swapped so that the array, as the second argument, sets the result's
    // length.
    return sum(b.data_, a);
}

SparseVector& SparseVector::operator+=(const SparseVector& other) {
    addInPlace(data_, other.data_, 1, "SparseVector.+=");
    return *this;
}
SparseVector& SparseVector::operator+=(const std::vector<double>& other) {
    addInPlace(data_, other, 1, "SparseVector.+=");
    return *this;
}
SparseVector& SparseVector::operator-=(const SparseVector& other) {
    addInPlace(data_, other.data_, -1, "SparseVector.-=");
    return *this;
}
SparseVector& SparseVector::operator-=(const std::vector<double>& other) {
    addInPlace(data_, other, -1, "SparseVector.-=");
    return *this;
}

// --- conjugate gradients

SparseVector conjugateGradientSolve(const SparseOperator& apply, const SparseVector& b, const std::vector<double>& x0,
                                    std::int64_t maxIterations, const SparseMatrix* preconditioner, double tolerance,
                                    const SolutionObserver& observer) {
    const std::span<const double> rhs = b.values();
    const std::size_t n = rhs.size();
    std::vector<double> x(n, 0.0), r(n);
    if (!x0.empty()) {
        if (x0.size() != n) fail("conjugateGradientSolve", "x0 must be empty or as long as b", __LINE__);
        x = x0;
        // A given start costs one extra product to form the residual b − A·x0; from zeros the
        // residual is simply b.
        apply(false, false, x, r);
        for (std::size_t i = 0; i < n; ++i)
            r[i] = rhs[i] - r[i];
    } else {
        r.assign(rhs.begin(), rhs.end());
    }
    const double threshold = b.norm() * tolerance;

    // Jacobi: the diagonal of the preconditioner's matrix.
    std::vector<double> diagonal;
    // Without a preconditioner, or with a default-constructed one, diagonal stays empty and the
    // solve runs as plain conjugate gradients.
    if (preconditioner != nullptr && preconditioner->matrix()) {
        diagonal.assign(n, 0.0);
        const auto& starts = preconditioner->columnStarts();
        const auto& rows = preconditioner->rowIndices();
        const auto& values = preconditioner->data();
        // Columns past n are not read; if there are fewer than n, the remaining elements divide by
        // 1.
        const auto columns = std::min<std::size_t>(n, static_cast<std::size_t>(preconditioner->columns()));
        for (std::size_t c = 0; c < columns; ++c)
            for (auto p = starts[c]; p < starts[c + 1]; ++p)
                if (static_cast<std::size_t>(rows[static_cast<std::size_t>(p)]) == c)
                    diagonal[c] += values[static_cast<std::size_t>(p)];
        for (double& d : diagonal)
            if (d == 0) d = 1;
    }
    const auto precondition = [&](const std::vector<double>& in, std::vector<double>& out) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = diagonal.empty() ? in[i] : in[i] / diagonal[i];
    };
    const auto dot = [n](const std::vector<double>& a, const std::vector<double>& c) {
        double s = 0;
        for (std::size_t i = 0; i < n; ++i)
            s += a[i] * c[i];
        return s;
    };

    std::vector<double> z(n), p(n), q(n);
    double rho = 0;
    for (std::int64_t iteration = 0; iteration < maxIterations; ++iteration) {
        precondition(r, z);
        const double rhoNext = dot(r, z);
        // The first direction is the preconditioned residual itself, since there is no earlier rho
        // to divide by.
        if (iteration == 0) {
            p = z;
        } else {
            const double beta = rhoNext / rho;
            for (std::size_t i = 0; i < n; ++i)
                p[i] = z[i] + beta * p[i];
        }
        // Updated only after beta has used the old value.
        rho = rhoNext;
        apply(false, false, p, q);
        const double curvature = dot(p, q);
        // For A = 2 and b = 6 from zero, without a preconditioner, p = 6 and q = 12, so alpha =
        // 36/72 = 0.5; x becomes 3 and the residual 0.
        const double alpha = rho / curvature;
        // A zero residual (or a search direction the operator annihilates)
        // leaves the solution as it is instead of filling it with NaN.
        if (curvature != 0 && std::isfinite(alpha)) {
            for (std::size_t i = 0; i < n; ++i) {
                x[i] += alpha * p[i];
                // The residual is updated from q, already at hand, which keeps each step to one
                // call of the operator.
                r[i] -= alpha * q[i];
            }
        }
        // Called before the stopping test, so the observer also sees the solution that is
        // returned.
        if (observer) observer(x);
        if (euclideanNorm(r) < threshold) break;
    }
    return SparseVector(std::move(x));
}

}  // namespace calcora
