#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>

// Memory that a piece of work may hold, shared by every thread that works on it. Work takes bytes from the
// budget before it allocates them and gives them back when it frees them; bytes that would go past the limit
// are refused before they are allocated. Thread-safe: parallel workers draw from one budget.
namespace platform {

// Taking bytes that the budget does not have left.
class MemoryBudgetError : public std::runtime_error {
public:
    MemoryBudgetError(std::uint64_t limit, std::uint64_t asked);
    std::uint64_t limit() const { return limit_; }

private:
    std::uint64_t limit_;
};

class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t limit) : limit_(limit) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    std::uint64_t limit() const { return limit_; }
    // Bytes taken and not given back.
    std::uint64_t used() const { return used_.load(); }
    std::uint64_t available() const;
    // The most bytes ever taken at once.
    std::uint64_t peak() const { return peak_.load(); }

    // Takes bytes, or fails with MemoryBudgetError and takes nothing.
    void take(std::uint64_t bytes);
    void give(std::uint64_t bytes);

private:
    const std::uint64_t limit_;
    std::atomic<std::uint64_t> used_{0};
    std::atomic<std::uint64_t> peak_{0};
};

// Bytes one holder has taken from a budget, given back when the charge ends (or kept for good). Without a
// budget a charge counts its bytes and never fails.
class MemoryCharge {
public:
    explicit MemoryCharge(MemoryBudget* budget = nullptr) : budget_(budget) {}
    ~MemoryCharge() { release(); }
    MemoryCharge(MemoryCharge&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) { other.bytes_ = 0; }
    MemoryCharge& operator=(MemoryCharge&&) = delete;
    MemoryCharge(const MemoryCharge&) = delete;
    MemoryCharge& operator=(const MemoryCharge&) = delete;

    MemoryBudget* budget() const { return budget_; }
    std::uint64_t bytes() const { return bytes_; }
    // What the charge may still grow by.
    std::uint64_t available() const;

    // Takes more bytes (MemoryBudgetError when the budget has not got them; the charge stays as it was).
    void grow(std::uint64_t bytes);
    // Grows or shrinks the charge to `bytes` in all.
    void resize(std::uint64_t bytes);
    // Gives every byte back.
    void release() { resize(0); }
    // The bytes stay taken for as long as the budget lives (memory that outlives the holder).
    void keep() { bytes_ = 0; }

private:
    MemoryBudget* budget_;
    std::uint64_t bytes_ = 0;
};

}  // namespace platform
