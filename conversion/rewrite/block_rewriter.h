#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "mif/line_reader.h"
#include "rewrite/conversion_options.h"

namespace helmert {

class MifRewriter;

// The rewriter of RewriteMif, seen from the work that cuts a map into
// blocks: it can start between two objects of the Data section, stop before
// a line, tell where it stands, and skip a block that another rewriter did.
class BlockRewriter {
public:
    // Without `blockDecimals`, from the start of a map; with them, between
    // two objects of its Data section, writing coordinates with them.
    BlockRewriter(const ConversionOptions& options, LineReader& reader, const ByteSink& sink, ConversionStats& stats,
                  std::optional<int> blockDecimals = std::nullopt);
    ~BlockRewriter();
    BlockRewriter(const BlockRewriter&) = delete;
    BlockRewriter& operator=(const BlockRewriter&) = delete;

    // Rewrites up to the end of the input, or up to a line before which
    // `beforeLine` returns true; it is called before every line that is
    // not a part of an object. Throws as RewriteMif, the line counted from
    // where the rewriter started.
    void Run(const std::function<bool()>& beforeLine);

    // True when the line read last waits to be handled.
    bool HoldsLine() const;
    // The lines before the next one to handle.
    uint64_t LinesBefore() const;
    // The source offset of the next line to handle; none inside a long line.
    std::optional<uint64_t> NextLineOffset() const;
    // True when a line that begins with an object's keyword would be
    // handled next as by a rewriter that starts there.
    bool BetweenObjects() const;
    // True once the Data line has been read and the decimals are known.
    bool InData() const;
    int Decimals() const;
    // True once a line past the end of the input was asked for.
    bool SawEnd() const;
    // Writes all it holds to the sink: what comes next belongs to the next
    // object.
    void EndObject();
    // Goes on with the source's bytes at `offset`, `lines` lines further.
    void SkipTo(uint64_t offset, uint64_t lines);
    // From now on keeps all it writes in `buffer` (or a larger one that
    // takes its place), handing the sink each piece as well; the sink may
    // look at them and throw, but need not copy them.
    void KeepOutput(ByteBuffer&& buffer);
    // The buffer with all it wrote since KeepOutput, and their number;
    // it then no longer keeps what it writes.
    ByteBuffer TakeOutput(size_t& size);

private:
    std::unique_ptr<MifRewriter> m_rewriter;
};

}  // namespace helmert
