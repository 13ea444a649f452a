#pragma once

#include <functional>
#include <string>

#include "platform/replacement_file.h"

namespace helmert {

// Puts the written outputs of one map in place together: the new .MIF and,
// when `mid` is given, the new .MID. The existing target files are first
// moved aside within their folder, then the new .MID and the new .MIF take
// their names one right after the other while every catchable signal is
// held, and only then are the old files removed (their names at once,
// their blocks after the lock is released). When a step fails, what
// was moved is put back, so the old pair stays exactly as it was, and Error
// is thrown with the I/O message. Runs of this program putting outputs into
// the same folder take turns (FolderLock, held for the renames alone), so
// their pairs never mix.
void CommitOutputPair(ReplacementFile& mif, ReplacementFile* mid);

// The steps of CommitOutputPair, in their order, for the fault seam below.
enum class CommitStep { kMoveMifAside, kMoveMidAside, kPlaceMid, kPlaceMif, kRemoveOld, kFreeOld };

// Fault seam for tests: called before each step of CommitOutputPair; a
// non-zero result fails that step with this system error number. An empty
// function (the default) lets every step run.
void SetCommitStepHook(std::function<int(CommitStep)> hook);

}  // namespace helmert
