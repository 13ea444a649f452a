/*
 * Puts MifRewriter behind the BlockRewriter surface that the block work uses. The constructor
 * builds one MifRewriter from the same arguments, and every method passes straight through to it.
 * So a BlockRewriter runs, stops, reports where it stands and skips blocks exactly as that
 * rewriter does.
 */
#include "rewrite/block_rewriter.h"

#include <utility>

#include "rewrite/mif_rewriter.h"

namespace helmert {

// blockDecimals passes through unchanged; left empty, the rewriter starts at the top of the map.
BlockRewriter::BlockRewriter(const ConversionOptions& options, LineReader& reader, const ByteSink& sink,
                             ConversionStats& stats, std::optional<int> blockDecimals)
    : m_rewriter(std::make_unique<MifRewriter>(options, reader, sink, stats, blockDecimals)) {}
// Defined here, where MifRewriter is a complete type, because destroying the unique_ptr needs its
// full definition.
BlockRewriter::~BlockRewriter() = default;
void BlockRewriter::Run(const std::function<bool()>& beforeLine) { m_rewriter->Run(beforeLine); }
bool BlockRewriter::HoldsLine() const { return m_rewriter->HoldsLine(); }
uint64_t BlockRewriter::LinesBefore() const { return m_rewriter->LinesBefore(); }
std::optional<uint64_t> BlockRewriter::NextLineOffset() const { return m_rewriter->NextLineOffset(); }
bool BlockRewriter::BetweenObjects() const { return m_rewriter->BetweenObjects(); }
bool BlockRewriter::InData() const { return m_rewriter->InData(); }
int BlockRewriter::Decimals() const { return m_rewriter->Decimals(); }
bool BlockRewriter::SawEnd() const { return m_rewriter->SawEnd(); }
void BlockRewriter::EndObject() { m_rewriter->EndObject(); }
void BlockRewriter::SkipTo(uint64_t offset, uint64_t lines) { m_rewriter->SkipTo(offset, lines); }
// The buffer is moved in, so the caller's object is left moved-from.
void BlockRewriter::KeepOutput(ByteBuffer&& buffer) { m_rewriter->KeepOutput(std::move(buffer)); }
ByteBuffer BlockRewriter::TakeOutput(size_t& size) { return m_rewriter->TakeOutput(size); }

}  // namespace helmert
