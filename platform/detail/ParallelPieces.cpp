#include "platform/detail/ParallelPieces.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/mman.h>

namespace platform::detail {

unsigned compressionThreads(unsigned requested) {
    if (requested != 0) return requested;
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// One call of forEachPiece: its indices are handed out one by one to the
// calling thread and to the pool's workers that join it.
struct PieceCall {
    std::size_t count;
    const std::function<void(std::size_t)>& work;
    std::size_t helpers;  // the most workers that may join
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    // Under the pool's lock: the workers in the call, and whether more may join.
    std::size_t joined = 0;
    bool open = true;

    PieceCall(std::size_t n, const std::function<void(std::size_t)>& w, std::size_t h)
        : count(n), work(w), helpers(h) {}

    bool wantsHelp() const { return open && joined < helpers && next.load() < count && !failed.load(); }

    void run() {
        for (std::size_t i = next++; i < count && !failed.load(); i = next++) {
            try {
                work(i);
            } catch (...) {
                const std::lock_guard lock(failureLock);
                if (!failure) failure = std::current_exception();
                failed.store(true);
            }
        }
    }
};

// The threads that help with forEachPiece, started once as calls first ask
// for them and kept for the process's life (a save makes hundreds of calls).
// A call waits only for the workers that joined it, never for one to come:
// the calling thread works through the indices itself, so a call made while
// every worker is busy, or from inside another call, still ends.
class PiecePool {
public:
    static PiecePool& shared() {
        // Never destroyed: its workers wait for calls until the process ends.
        static PiecePool* pool = new PiecePool();
        return *pool;
    }

    void run(PieceCall& call) {
        {
            const std::lock_guard hold(lock_);
            grow(call.helpers);
            calls_.push_back(&call);
        }
        arrived_.notify_all();
        call.run();
        std::unique_lock hold(lock_);
        call.open = false;
        calls_.erase(std::find(calls_.begin(), calls_.end(), &call));
        left_.wait(hold, [&] { return call.joined == 0; });
    }

private:
    PiecePool() = default;

    // Under lock_: at least `helpers` workers, as far as the system gives threads.
    void grow(std::size_t helpers) {
        helpers = std::min(helpers, kMostWorkers);
        try {
            while (workers_ < helpers) {
                std::thread([this] { serve(); }).detach();
                ++workers_;
            }
        } catch (const std::system_error&) {
            // No more threads to be had: the workers running and the callers do the work.
        }
    }

    void serve() {
        std::unique_lock hold(lock_);
        for (;;) {
            PieceCall* call = nullptr;
            arrived_.wait(hold, [&] {
                const auto found = std::find_if(calls_.begin(), calls_.end(), [](const PieceCall* c) { return c->wantsHelp(); });
                call = found == calls_.end() ? nullptr : *found;
                return call != nullptr;
            });
            ++call->joined;
            hold.unlock();
            call->run();
            hold.lock();
            if (--call->joined == 0 && !call->open) left_.notify_all();
        }
    }

    // Threads beyond any machine's cores that a caller may ask for.
    static constexpr std::size_t kMostWorkers = 256;

    std::mutex lock_;
    std::condition_variable arrived_;  // a call came
    std::condition_variable left_;     // a worker left a closed call
    std::vector<PieceCall*> calls_;    // the calls running, in the order they came
    std::size_t workers_ = 0;
};

}  // namespace

void forEachPiece(std::size_t count, unsigned threads, const std::function<void(std::size_t index)>& work) {
    const std::size_t helpers = std::min<std::size_t>(compressionThreads(threads), count) - (count > 0 ? 1 : 0);
    PieceCall call(count, work, helpers);
    if (helpers == 0)
        call.run();
    else
        PiecePool::shared().run(call);
    if (call.failure) std::rethrow_exception(call.failure);
}

void codePieces(
    std::span<const std::uint8_t> data, std::size_t pieceSize, unsigned threads, std::vector<std::uint8_t>& out,
    const std::function<std::vector<std::uint8_t>(std::size_t index, std::span<const std::uint8_t> piece)>& code) {
    const std::size_t count = data.empty() ? 0 : (data.size() + pieceSize - 1) / pieceSize;
    // Outputs done before an earlier one wait here; `joined` pieces are in `out`.
    std::vector<std::vector<std::uint8_t>> waiting(count);
    std::vector<char> done(count, 0);
    std::size_t joined = 0;
    std::mutex joinLock;
    forEachPiece(count, threads, [&](std::size_t i) {
        const std::size_t begin = i * pieceSize;
        std::vector<std::uint8_t> coded = code(i, data.subspan(begin, std::min(pieceSize, data.size() - begin)));
        const std::lock_guard lock(joinLock);
        waiting[i] = std::move(coded);
        done[i] = 1;
        for (; joined < count && done[joined]; ++joined) {
            out.insert(out.end(), waiting[joined].begin(), waiting[joined].end());
            waiting[joined] = {};
        }
    });
}

struct PieceStream::Shared {
    PieceStream::Sink sink;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::pair<std::size_t, std::vector<std::uint8_t>>> queue;
    // Coded pieces waiting for an earlier one; `joined` pieces are in `out`.
    std::map<std::size_t, std::vector<std::uint8_t>> waiting;
    std::size_t joined = 0;
    std::size_t busy = 0;  // pieces queued or being coded
    // Piece buffers coded and free to fill again (their pages stay mapped).
    std::vector<std::vector<std::uint8_t>> spare;
    // Spares whose pages went back to the system, taken only when no other is left.
    std::vector<std::vector<std::uint8_t>> released;
    std::exception_ptr failure;
    bool stopping = false;
    std::vector<std::jthread> workers;

    explicit Shared(PieceStream::Sink into) : sink(std::move(into)) {}

    // Piece buffers coded while the writer is behind, or while a slow earlier
    // piece holds the outputs back, pile up as spares; past this many, a
    // spare's pages go back to the system (refilled, they are mapped anew), so
    // that the stream holds about what is being coded rather than the most it
    // ever held. The writer takes the spares that kept their pages first. One
    // is enough for the writer that waits for a worker: the buffer of the piece
    // just coded is the one it fills next.
    static constexpr std::size_t residentSpares = 1;
    static void releasePages(std::vector<std::uint8_t>& piece) {
        constexpr std::uintptr_t page = 4096;
        const auto start = reinterpret_cast<std::uintptr_t>(piece.data());
        const std::uintptr_t from = (start + page - 1) & ~(page - 1);
        const std::uintptr_t to = (start + piece.capacity()) & ~(page - 1);
        // The buffer is empty: none of its bytes is read again before it is written.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    }

    // Pieces held at once (queued, being coded, or coded and waiting): the writer waits below this.
    // Coded pieces wait only for an earlier one still being coded, so as many
    // pieces as workers keep them busy; more would only hold more memory.
    std::size_t mostHeld() const { return std::max<std::size_t>(1, workers.size()); }

    // Runs under `lock`.
    void join(std::size_t index, std::vector<std::uint8_t> coded) {
        waiting.emplace(index, std::move(coded));
        for (auto it = waiting.begin(); it != waiting.end() && it->first == joined; it = waiting.erase(it), ++joined)
            sink(it->second);
    }

    void code(const Code& code, std::size_t index, std::vector<std::uint8_t> piece, std::unique_lock<std::mutex>& held) {
        held.unlock();
        std::vector<std::uint8_t> coded;
        std::exception_ptr failed;
        try {
            coded = code(index, piece);
        } catch (...) {
            failed = std::current_exception();
        }
        held.lock();
        if (failed) {
            if (!failure) failure = failed;
        } else if (!failure) {
            try {
                join(index, std::move(coded));
            } catch (...) {
                failure = std::current_exception();
            }
        }
        // The buffer keeps its length, so that filling it again writes no zeros first.
        if (spare.size() < residentSpares) {
            spare.push_back(std::move(piece));
        } else {
            releasePages(piece);
            released.push_back(std::move(piece));
        }
        --busy;
        changed.notify_all();
    }

    void work(const Code& code) {
        std::unique_lock held(lock);
        while (true) {
            changed.wait(held, [&] { return stopping || failure || !queue.empty(); });
            if (stopping || failure) return;
            auto [index, piece] = std::move(queue.front());
            queue.pop_front();
            this->code(code, index, std::move(piece), held);
        }
    }
};

PieceStream::PieceStream(std::size_t pieceSize, unsigned threads, std::vector<std::uint8_t>& out, Code code)
    : PieceStream(pieceSize, threads,
                  Sink([&out](std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }),
                  std::move(code)) {}

PieceStream::PieceStream(std::size_t pieceSize, unsigned threads, Sink sink, Code code)
    : pieceSize_(pieceSize), code_(std::move(code)), shared_(std::make_unique<Shared>(std::move(sink))) {
    const unsigned count = compressionThreads(threads);
    shared_->workers.reserve(count);
    try {
        for (unsigned t = 0; t < count; ++t)
            shared_->workers.emplace_back([this] { shared_->work(code_); });
    } catch (const std::system_error&) {
        // No more threads to be had: the ones running code the pieces, or the writer itself when none runs.
    }
    current_.reserve(pieceSize_);
}

PieceStream::~PieceStream() {
    {
        const std::lock_guard held(shared_->lock);
        shared_->stopping = true;
    }
    shared_->changed.notify_all();
    shared_->workers.clear();  // joins
}

void PieceStream::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::span<std::uint8_t> into = room();
        const std::size_t take = std::min(bytes.size(), into.size());
        std::memcpy(into.data(), bytes.data(), take);
        bytes = bytes.subspan(take);
        fill(take);
    }
}

std::span<std::uint8_t> PieceStream::room() {
    // A buffer new or last cut short is lengthened; one coded before keeps its length.
    if (current_.size() < pieceSize_) current_.resize(pieceSize_);
    return {current_.data() + filled_, pieceSize_ - filled_};
}

void PieceStream::fill(std::size_t n) {
    if (n > pieceSize_ - filled_) throw std::logic_error("PieceStream: more bytes filled than there was room for");
    filled_ += n;
    if (filled_ == pieceSize_) submit();
}

void PieceStream::submit() {
    current_.resize(filled_);
    filled_ = 0;
    Shared& s = *shared_;
    std::unique_lock held(s.lock);
    if (s.workers.empty()) {
        ++s.busy;
        s.code(code_, submitted_++, std::move(current_), held);
    } else {
        s.changed.wait(held, [&] {
            return s.failure || (s.busy < s.workers.size() && s.busy + s.waiting.size() < s.mostHeld());
        });
        if (!s.failure) {
            s.queue.emplace_back(submitted_++, std::move(current_));
            ++s.busy;
            s.changed.notify_all();
        }
    }
    if (s.failure) std::rethrow_exception(s.failure);
    if (!s.spare.empty()) {
        current_ = std::move(s.spare.back());
        s.spare.pop_back();
    } else if (!s.released.empty()) {
        current_ = std::move(s.released.back());
        s.released.pop_back();
    } else {
        current_ = {};
        held.unlock();
        current_.reserve(pieceSize_);
    }
}

void PieceStream::finish() {
    if (filled_ != 0) submit();
    Shared& s = *shared_;
    std::unique_lock held(s.lock);
    s.changed.wait(held, [&] { return s.failure || s.busy == 0; });
    if (s.failure) std::rethrow_exception(s.failure);
    s.spare.clear();
    s.released.clear();
}

}  // namespace platform::detail
