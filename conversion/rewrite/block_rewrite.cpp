#include "rewrite/block_rewrite.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/error.h"
#include "mif/mif_keywords.h"
#include "rewrite/block_rewriter.h"

namespace helmert {
namespace {

constexpr char kEndOfFileMark = 0x1A;

// The size of the blocks read: a block and its output stay in the
// processor's cache while they are rewritten.
constexpr size_t kBlockSize = size_t{256} << 10;

// Thrown inside a block's own rewriter to give the block up.
struct GiveUp {};

// A run of whole lines of the input. A block that begins at a cut begins
// with a line that starts with an object's keyword; one that ends at a cut
// is followed by such a block.
struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    uint64_t start = 0;  // offset in the source
    bool startsAtCut = false;
    bool endsAtCut = false;
    bool last = false;  // ends where the input ends
    uint64_t End() const { return start + size; }
};

// Buffers of blocks and of their output that served once, kept for the next
// blocks: fresh ones would each cost the kernel's clearing of their pages.
struct BufferPool {
    std::mutex mutex;
    std::vector<std::unique_ptr<char[]>> blocks;
    std::vector<ByteBuffer> outputs;

    std::unique_ptr<char[]> TakeBlock(size_t size) {
        std::lock_guard lock(mutex);
        if (blocks.empty()) return std::unique_ptr<char[]>(new char[size]);
        std::unique_ptr<char[]> bytes = std::move(blocks.back());
        blocks.pop_back();
        return bytes;
    }
    ByteBuffer TakeOutput(size_t size) {
        std::lock_guard lock(mutex);
        if (outputs.empty()) return ByteBuffer(size);
        ByteBuffer output = std::move(outputs.back());
        outputs.pop_back();
        return output;
    }
    void Give(ByteBuffer&& output) {
        std::lock_guard lock(mutex);
        outputs.push_back(std::move(output));
    }
};

// A block rewritten on its own, from the state between two objects.
struct BlockWork {
    std::shared_ptr<const Block> block;
    int decimals = 0;
    std::atomic<bool> cancelled{false};
    // Set by the thread that does the work, read once `done`.
    bool started = false;
    bool done = false;
    bool complete = false;  // it went up to the next block between objects, or to the end
    ByteBuffer output{0};
    size_t outputSize = 0;
    ConversionStats stats;
    std::optional<MapFileError> failure;  // line counted from the block's first
    std::exception_ptr otherFailure;
};

// The index of the first line start at or after `from` in `bytes` whose line
// begins with an object's keyword and ends within `bytes`; 0 for none.
size_t FindCut(const char* bytes, size_t size, size_t from) {
    const char* begin = bytes;
    const char* end = begin + size;
    const char* at = begin + from;
    for (;;) {
        const char* lineBreak = FindLineBreak(at, end);
        if (lineBreak == end || (*lineBreak == '\r' && lineBreak + 1 == end)) return 0;
        const char* lineStart = lineBreak + ((*lineBreak == '\r' && lineBreak[1] == '\n') ? 2 : 1);
        const std::string_view rest(lineStart, static_cast<size_t>(end - lineStart));
        const Keyword* keyword = MatchKeyword(rest);
        if (keyword && keyword->kind != ObjectKind::kCount) {
            const char* lineEnd = FindLineBreak(lineStart, end);
            if (lineEnd == end || (*lineEnd == '\r' && lineEnd + 1 == end)) return 0;
            return static_cast<size_t>(lineStart - begin);
        }
        at = lineStart;
    }
}

// Adds the stats of a block whose lines follow `linesBefore` lines.
void AddStats(ConversionStats& total, const ConversionStats& part, uint64_t linesBefore) {
    if (part.linesWithoutCount > 0 && total.linesWithoutCount == 0) {
        total.firstLineWithoutCount = linesBefore + part.firstLineWithoutCount;
        total.firstLineWithoutCountText = part.firstLineWithoutCountText;
    }
    total.linesWithoutCount += part.linesWithoutCount;
    for (size_t i = 0; i < kObjectKindCount; ++i) total.objects[i] += part.objects[i];
    if (part.pairs > 0) {
        if (total.pairs == 0) {
            total.minFirst = part.minFirst;
            total.maxFirst = part.maxFirst;
            total.minSecond = part.minSecond;
            total.maxSecond = part.maxSecond;
        } else {
            total.minFirst = std::min(total.minFirst, part.minFirst);
            total.maxFirst = std::max(total.maxFirst, part.maxFirst);
            total.minSecond = std::min(total.minSecond, part.minSecond);
            total.maxSecond = std::max(total.maxSecond, part.maxSecond);
        }
    }
    total.pairs += part.pairs;
    total.uprightShapes += part.uprightShapes;
    total.lines += part.lines;
    total.mifBytesWritten += part.mifBytesWritten;
}

class BlockDriver {
public:
    BlockDriver(const ConversionOptions& options, const ByteSource& source, const ByteSink& sink,
                ConversionStats& stats, const ProgressCallback& progress, size_t blockSize)
        : m_options(options), m_source(source), m_sink(sink), m_stats(stats), m_progress(progress),
          m_threads(std::max(1u, options.threads)),
          m_blockSize(blockSize > 0 ? blockSize : kBlockSize),
          m_window(std::min<size_t>(2 * m_threads, std::max<size_t>(4, (size_t{8} << 20) / m_blockSize))) {}

    ~BlockDriver() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            for (const auto& work : m_queue) work->cancelled = true;
            for (const auto& block : m_pending) {
                if (block.work) block.work->cancelled = true;
            }
        }
        m_changed.notify_all();
        for (std::thread& helper : m_helpers) helper.join();
    }

    void Run() {
        uint64_t ignored = 0;
        const ByteSource source = [this](char* buffer, size_t size) { return Feed(buffer, size); };
        const ProgressCallback noProgress;
        LineReader reader(source, noProgress, ignored);
        BlockRewriter rewriter(m_options, reader, m_sink, m_stats);
        m_reader = &reader;
        m_rewriter = &rewriter;
        rewriter.Run([this] {
            BeforeLine();
            return false;
        });
        m_rewriter = nullptr;
        m_reader = nullptr;
    }

private:
    struct Pending {
        std::shared_ptr<const Block> block;
        std::shared_ptr<BlockWork> work;  // null when the rewriter does the block itself
    };

    // The source of the rewriter that goes through the whole map: the
    // blocks in order, read as it needs them.
    size_t Feed(char* buffer, size_t size) {
        for (;;) {
            for (const Pending& pending : m_pending) {
                const Block& block = *pending.block;
                if (m_feedAt >= block.start && m_feedAt < block.End()) {
                    const size_t count = std::min<size_t>(size, block.End() - m_feedAt);
                    std::memcpy(buffer, block.bytes.get() + (m_feedAt - block.start), count);
                    m_feedAt += count;
                    return count;
                }
            }
            if (m_atEnd && m_carry.empty()) return 0;
            // The line being read begins where the reader's unread bytes do.
            DropPassedBlocks(m_reader->NextOffset());
            // Needed at once: the rewriter does it.
            ReadBlock(false);
        }
    }

    // Called before each line the rewriter handles on its own.
    void BeforeLine() {
        for (;;) {
            const std::optional<uint64_t> at = m_rewriter->NextLineOffset();
            if (at) DropPassedBlocks(*at);
            if (m_rewriter->InData()) {
                while (!(m_atEnd && m_carry.empty()) && m_pending.size() < m_window) ReadBlock(true);
            }
            if (m_pending.empty() || !at) return;
            // The first block that begins after the rewriter's start.
            Pending* next = nullptr;
            for (Pending& pending : m_pending) {
                if (pending.block->start > m_decided) {
                    next = &pending;
                    break;
                }
            }
            if (!next || *at < next->block->start) return;
            const uint64_t start = next->block->start;
            m_decided = start;
            if (!next->work) continue;
            const std::shared_ptr<BlockWork> work = next->work;
            if (*at > start || !m_rewriter->BetweenObjects()) {
                Cancel(*work);
                continue;
            }
            Await(*work);
            if (!work->complete) continue;
            TakeBlock(*work);
        }
    }

    // Writes the output of a block that follows the rewriter's output and
    // goes on after it.
    void TakeBlock(BlockWork& work) {
        m_rewriter->EndObject();
        if (work.failure) {
            throw MapFileError(work.failure->what(), {}, m_rewriter->LinesBefore() + work.failure->line());
        }
        if (work.otherFailure) std::rethrow_exception(work.otherFailure);
        if (work.outputSize > 0) m_sink(work.output.data(), work.outputSize);
        m_pool->Give(std::move(work.output));
        AddStats(m_stats, work.stats, m_rewriter->LinesBefore());
        m_rewriter->SkipTo(work.block->End(), work.stats.lines);
        m_feedAt = work.block->End();
    }

    // Waits for a block's work; meanwhile this thread does work not yet
    // begun, that block's first.
    void Await(BlockWork& work) {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (work.done) return;
            std::shared_ptr<BlockWork> own;
            if (!work.started) {
                const auto found = std::find_if(m_queue.begin(), m_queue.end(),
                                                [&](const auto& queued) { return queued.get() == &work; });
                own = *found;
                m_queue.erase(found);
            } else if (!m_queue.empty()) {
                own = m_queue.front();
                m_queue.pop_front();
            }
            if (!own) {
                m_finished.wait(lock, [&] { return work.done; });
                return;
            }
            DoWorkUnlocked(lock, *own);
        }
    }

    // Does a work taken from the queue, with `lock` held before and after.
    void DoWorkUnlocked(std::unique_lock<std::mutex>& lock, BlockWork& work) {
        work.started = true;
        lock.unlock();
        DoWork(work);
        lock.lock();
        work.done = true;
        m_finished.notify_all();
    }

    void Cancel(BlockWork& work) {
        std::lock_guard lock(m_mutex);
        work.cancelled = true;
        if (!work.started) {
            std::erase_if(m_queue, [&](const auto& queued) { return queued.get() == &work; });
            work.started = work.done = true;
        }
    }

    // The work of one helper thread: blocks from the queue, in order.
    void Help() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) return;
            const std::shared_ptr<BlockWork> work = m_queue.front();
            m_queue.pop_front();
            DoWorkUnlocked(lock, *work);
        }
    }

    // Rewrites a block from the state between two objects. It is complete
    // when it reaches the next block between two objects, or the input's
    // end; a block that needs lines past its own, or holds too much output,
    // is given up.
    void DoWork(BlockWork& work) const {
        const Block& block = *work.block;
        // The rewriter keeps its output in its own buffer and hands it over
        // whole; the sink only watches it grow.
        const size_t mostOutput = 8 * m_blockSize;
        size_t written = 0;
        const ByteSink sink = [&](const char*, size_t size) {
            written += size;
            if (written > mostOutput || work.cancelled) throw GiveUp{};
        };
        LineReader reader(std::string_view(block.bytes.get(), block.size));
        BlockRewriter rewriter(m_options, reader, sink, work.stats, work.decimals);
        rewriter.KeepOutput(m_pool->TakeOutput(2 * m_blockSize));
        bool stopped = false;
        try {
            rewriter.Run([&] {
                if (work.cancelled) throw GiveUp{};
                if (block.last) return false;
                const std::optional<uint64_t> offset = rewriter.NextLineOffset();
                if (!offset || *offset < block.size) return false;
                stopped = true;
                work.complete = block.endsAtCut && rewriter.BetweenObjects() && !rewriter.SawEnd();
                return true;
            });
            if (!stopped) work.complete = block.last;
        } catch (const GiveUp&) {
            work.complete = false;
        } catch (const MapFileError& error) {
            work.complete = block.last || !rewriter.SawEnd();
            if (work.complete) work.failure = error;
        } catch (...) {
            work.complete = true;
            work.otherFailure = std::current_exception();
        }
        work.output = rewriter.TakeOutput(work.outputSize);
        if (!work.complete) {
            m_pool->Give(std::move(work.output));
            work.outputSize = 0;
            work.failure.reset();
        }
    }

    // Reads the next block: the carried bytes and more, cut at a line with
    // an object's keyword after three quarters of the block size, near the
    // block's end where there is one.
    // Its own work starts when `speculate` and the decimals are known.
    void ReadBlock(bool speculate) {
        const std::shared_ptr<Block> block = NewBlock();
        FillBlock(*block);
        CutBlock(*block);
        Pending pending{block, nullptr};
        // Rewritten on its own once the decimals are known.
        if (speculate && m_rewriter->InData() && block->startsAtCut && (block->endsAtCut || block->last)) {
            pending.work = QueueWork(block);
        }
        m_pending.push_back(std::move(pending));
    }

    // A block at the end of the last one, holding the bytes carried over;
    // its buffer goes back to the pool when it is no longer needed.
    std::shared_ptr<Block> NewBlock() {
        const std::shared_ptr<BufferPool> pool = m_pool;
        auto block = std::shared_ptr<Block>(new Block, [pool](Block* done) {
            if (done->bytes) {
                std::lock_guard lock(pool->mutex);
                pool->blocks.push_back(std::move(done->bytes));
            }
            delete done;
        });
        block->start = m_readEnd;
        block->startsAtCut = m_carryAtCut;
        block->bytes = m_pool->TakeBlock(m_blockSize);
        if (!m_carry.empty()) std::memcpy(block->bytes.get(), m_carry.data(), m_carry.size());
        block->size = m_carry.size();
        m_carry.clear();
        return block;
    }

    // Reads the source into `block` up to the block size, or to its end or
    // an end-of-file mark.
    void FillBlock(Block& block) {
        const size_t wanted = m_blockSize;
        char* bytes = block.bytes.get();
        size_t& size = block.size;
        while (!m_atEnd && size < wanted) {
            const size_t count = m_source(bytes + size, wanted - size);
            if (count == 0) {
                m_atEnd = true;
                break;
            }
            m_stats.mifBytesRead += count;
            if (const void* mark = std::memchr(bytes + size, kEndOfFileMark, count)) {
                size = static_cast<size_t>(static_cast<const char*>(mark) - bytes);
                m_atEnd = true;
            } else {
                size += count;
            }
            if (m_progress) m_progress(m_stats.mifBytesRead);
        }
    }

    // Cuts `block` before a line with an object's keyword, carrying the
    // bytes after the cut into the next block: the cut is looked for first
    // in the last 64th of the block.
    void CutBlock(Block& block) {
        const size_t wanted = m_blockSize;
        const char* bytes = block.bytes.get();
        size_t& size = block.size;
        const size_t earliestCut = wanted / 4 * 3;
        const size_t tail = wanted / 64;
        size_t cut = 0;
        if (!m_atEnd) {
            if (size > earliestCut + tail) cut = FindCut(bytes, size, size - tail);
            if (cut == 0) cut = FindCut(bytes, size, earliestCut);
        }
        if (cut > 0) {
            m_carry.assign(bytes + cut, bytes + size);
            size = cut;
        }
        m_carryAtCut = cut > 0;
        block.endsAtCut = cut > 0;
        block.last = m_atEnd && m_carry.empty();
        m_readEnd = block.End();
    }

    // Queues the work of rewriting `block` on its own; the helper threads
    // start with the first work, not for a small map. Without a thread to
    // be had, this one does the work.
    std::shared_ptr<BlockWork> QueueWork(const std::shared_ptr<const Block>& block) {
        auto work = std::make_shared<BlockWork>();
        work->block = block;
        work->decimals = m_rewriter->Decimals();
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(work);
        }
        m_changed.notify_one();
        if (!m_helpersStarted) {
            m_helpersStarted = true;
            try {
                for (unsigned i = 1; i < m_threads; ++i) m_helpers.emplace_back([this] { Help(); });
            } catch (const std::system_error&) {
            }
        }
        return work;
    }

    // Forgets the blocks the rewriter's source has passed and that it will
    // not take: with no work of their own, or decided, or beginning before
    // `lineAt`, where the next line to handle begins.
    void DropPassedBlocks(uint64_t lineAt) {
        while (!m_pending.empty()) {
            const Pending& front = m_pending.front();
            if (front.block->End() > m_feedAt) return;
            if (front.work && front.block->start > m_decided && front.block->start >= lineAt) return;
            if (front.work) Cancel(*front.work);
            m_pending.pop_front();
        }
    }

    const ConversionOptions& m_options;
    const ByteSource& m_source;
    const ByteSink& m_sink;
    ConversionStats& m_stats;
    const ProgressCallback& m_progress;
    const unsigned m_threads;
    const size_t m_blockSize;
    const size_t m_window;  // the blocks read ahead: two for each thread, at most 8 MiB
    BlockRewriter* m_rewriter = nullptr;
    LineReader* m_reader = nullptr;

    std::deque<Pending> m_pending;  // blocks read, in order
    uint64_t m_decided = 0;         // the start of the last block passed or taken
    uint64_t m_feedAt = 0;          // where the rewriter's source goes on
    uint64_t m_readEnd = 0;         // where the next block begins
    std::shared_ptr<BufferPool> m_pool = std::make_shared<BufferPool>();
    std::vector<char> m_carry;      // read beyond the last block
    bool m_carryAtCut = false;
    bool m_atEnd = false;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable m_finished;
    std::deque<std::shared_ptr<BlockWork>> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_helpers;
    bool m_helpersStarted = false;
};

}  // namespace

void RewriteMifInBlocks(const ConversionOptions& options, const ByteSource& source, const ByteSink& sink,
                        ConversionStats& stats, const ProgressCallback& progress, size_t blockSize) {
    BlockDriver driver(options, source, sink, stats, progress, blockSize);
    driver.Run();
}

}  // namespace helmert
