#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/replacement_file.h"

namespace helmert {

// Puts the written outputs of one map in place together: the new .MIF and,
// when `mid` is given, the new .MID. Both are forced onto the disk first.
// Then, while runs of this program that write into the folder take turns
// (FolderLock) and every catchable signal is held, a journal beside them
// names the new files and the names the old ones are moved aside to; the old
// files are moved aside, the new .MID and the new .MIF take their names one
// right after the other, the old files and the journal are removed, and the
// folder's names are forced onto the disk. At a kill or a power cut at any
// moment the folder thus holds the whole old pair or the whole new pair, with
// what a later run needs to clean up: the first commit of a run into a
// folder finishes (the new .MIF was in place) or undoes (it was not) what a
// dead run's journal names, and removes the files of dead runs. Returns one
// line for the user on each thing it so cleaned up. When a step fails, what
// was moved is put back, so the old pair stays exactly as it was, and
// FileError is thrown naming the file of the step that failed.
std::vector<std::string> CommitOutputPair(ReplacementFile& mif, ReplacementFile* mid);

// The steps of CommitOutputPair, in their order, for the fault seam below.
enum class CommitStep { kWriteJournal, kMoveMifAside, kMoveMidAside, kPlaceMid, kPlaceMif, kRemoveOld, kFreeOld };

// Fault seam for tests: called before each step of CommitOutputPair; a
// non-zero result fails that step with this system error number. An empty
// function (the default) lets every step run.
void SetCommitStepHook(std::function<int(CommitStep)> hook);

// Forgets which folders this process has already cleaned up, so that the
// next commit into any folder looks again (for tests).
void ForgetCleanedFolders();

}  // namespace helmert
