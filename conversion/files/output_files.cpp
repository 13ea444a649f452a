#include "files/output_files.h"

#include <vector>

#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/stop_signals.h"

namespace helmert {
namespace {

std::function<int(CommitStep)> g_commitStepHook;

// Runs the fault seam before `step`: its error number, or 0.
int BeforeStep(CommitStep step) { return g_commitStepHook ? g_commitStepHook(step) : 0; }

}  // namespace

void SetCommitStepHook(std::function<int(CommitStep)> hook) { g_commitStepHook = std::move(hook); }

void CommitOutputPair(ReplacementFile& mif, ReplacementFile* mid) {
    mif.Close();
    if (mid) mid->Close();

    // An old file moved aside, held open so that removing its name is quick
    // and its blocks are freed only when the hold ends, after the renames.
    struct Moved {
        const std::string* target;
        std::string aside;
        FileHold hold;
    };
    std::vector<Moved> moved;
    std::vector<ReplacementFile*> placed;
    int error = 0;
    const std::string* failedPath = nullptr;
    {
        const FolderLock lock(ParentFolder(mif.Path()));
        const HeldSignals held;
        auto fail = [&](int number, const std::string& path) {
            error = number;
            failedPath = &path;
        };
        auto moveAside = [&](CommitStep step, const std::string& target) {
            if (error != 0) return;
            if (const int injected = BeforeStep(step)) return fail(injected, target);
            FileHold hold(target);
            if (hold.Missing()) return;
            if (hold.Error() != 0) return fail(hold.Error(), target);
            int failed = 0;
            std::string aside = MoveAside(target, failed);
            if (aside.empty()) return fail(failed, target);
            moved.push_back({&target, std::move(aside), std::move(hold)});
        };
        auto place = [&](CommitStep step, ReplacementFile& file) {
            if (error != 0) return;
            if (const int injected = BeforeStep(step)) return fail(injected, file.Path());
            if (const int failed = file.PlaceAt(file.Path())) return fail(failed, file.Path());
            placed.push_back(&file);
        };
        // Aside first, then in place: at no moment does a .MIF stand beside
        // a .MID of another map, and the .MIF, which readers open first,
        // comes last.
        moveAside(CommitStep::kMoveMifAside, mif.Path());
        if (mid) moveAside(CommitStep::kMoveMidAside, mid->Path());
        if (mid) place(CommitStep::kPlaceMid, *mid);
        place(CommitStep::kPlaceMif, mif);

        if (error != 0) {
            // Back to the old pair exactly as it was.
            for (ReplacementFile* file : placed) file->Unplace(file->Path());
            for (const Moved& entry : moved) RenameReplacing(entry.aside, *entry.target);
        } else {
            BeforeStep(CommitStep::kRemoveOld);
            for (const Moved& entry : moved) RemoveFile(entry.aside);
        }
    }
    mif.Discard();
    if (mid) mid->Discard();
    // Freeing the old files' blocks takes long on some file systems; it
    // happens here, when the new pair is in place and no name is left to
    // clean up.
    BeforeStep(CommitStep::kFreeOld);
    moved.clear();
    if (error != 0) ThrowIo(error, *failedPath);
}

}  // namespace helmert
