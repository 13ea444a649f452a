#include "files/output_files.h"

#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "base/error.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/stop_signals.h"
#include "platform/text_encoding.h"

namespace helmert {
namespace {

std::function<int(CommitStep)> g_commitStepHook;

// Runs the fault seam before `step`: its error number, or 0.
int BeforeStep(CommitStep step) { return g_commitStepHook ? g_commitStepHook(step) : 0; }

std::mutex g_cleanedMutex;
std::set<std::string> g_cleanedFolders;

constexpr std::string_view kJournalStart("helmert commit\0", 15);
constexpr std::string_view kJournalEnd("end\0", 4);
constexpr std::string_view kTemporaryStart = ".helmert-";
constexpr std::string_view kJournalSuffix = ".journal";

std::string NameIn(const std::string& path) {
    const size_t separator = LastSeparator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string Join(const std::string& folder, const std::string& name) { return PathInFolder(folder, name); }

bool Exists(const std::string& path) { return StatusOf(path, Links::kOwn).Exists(); }

// One file of a commit, by its names in the folder: the target, the new
// file's temporary name, and the name its old file is moved aside to (empty
// when there was none).
struct Entry {
    std::string target, fresh, aside;
};

// The journal's text: its start, three names to an entry, its end, each
// followed by a NUL (no name holds one).
std::string JournalText(const std::vector<Entry>& entries) {
    std::string text(kJournalStart);
    for (const Entry& entry : entries) {
        for (const std::string* name : {&entry.target, &entry.fresh, &entry.aside}) text += *name + '\0';
    }
    return text += kJournalEnd;
}

// The entries of a whole journal; none when it is cut short or not one.
std::optional<std::vector<Entry>> ParseJournal(std::string_view text) {
    if (!text.starts_with(kJournalStart) || !text.ends_with(kJournalEnd)) return std::nullopt;
    text = text.substr(kJournalStart.size(), text.size() - kJournalStart.size() - kJournalEnd.size());
    std::vector<std::string> names;
    while (!text.empty()) {
        const size_t end = text.find('\0');
        if (end == std::string_view::npos) return std::nullopt;
        names.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    if (names.empty() || names.size() % 3 != 0) return std::nullopt;
    std::vector<Entry> entries;
    for (size_t i = 0; i < names.size(); i += 3) {
        for (size_t k = i; k < i + 2; ++k) {
            if (names[k].empty() || LastSeparator(names[k]) != std::string::npos) return std::nullopt;
        }
        if (LastSeparator(names[i + 2]) != std::string::npos) return std::nullopt;
        entries.push_back({names[i], names[i + 1], names[i + 2]});
    }
    return entries;
}

// Puts the old file of `entry` back in place, whether or not the new one
// was placed: the state of the names tells.
void UndoEntry(const std::string& folder, const Entry& entry) {
    const std::string target = Join(folder, entry.target), fresh = Join(folder, entry.fresh);
    const bool placed = !Exists(fresh);
    const bool movedAside = !entry.aside.empty() && Exists(Join(folder, entry.aside));
    if (movedAside) {
        RenameReplacing(Join(folder, entry.aside), target);
    } else if (placed && entry.aside.empty()) {
        RemoveFile(target);  // the new file, where there was no old one
    }
    if (!placed) RemoveFile(fresh);
}

// Removes what is left of the old files of `entry` once the new one is in
// place.
void FinishEntry(const std::string& folder, const Entry& entry) {
    if (!entry.aside.empty()) RemoveFile(Join(folder, entry.aside));
    RemoveFile(Join(folder, entry.fresh));
}

bool IsTemporaryName(std::string_view name) {
    if (!name.starts_with(kTemporaryStart) || name.size() != kTemporaryStart.size() + 6) return false;
    for (const char c : name.substr(kTemporaryStart.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

bool IsJournalName(std::string_view name) {
    return name.ends_with(kJournalSuffix) && IsTemporaryName(name.substr(0, name.size() - kJournalSuffix.size()));
}

// The text of the journal `path`, which must be a regular file of a few
// names; none otherwise.
std::optional<std::string> ReadJournal(const std::string& path) {
    try {
        InputFile file(path);
        if (file.Status().kind != FileStatus::Kind::kRegular || file.Status().size > (1u << 16)) return std::nullopt;
        std::string text(file.Status().size + 1, '\0');
        size_t size = 0;
        while (const size_t count = file.Read(text.data() + size, text.size() - size)) size += count;
        text.resize(size);
        return text;
    } catch (const Error&) {
        return std::nullopt;
    }
}

// Finishes or undoes the commits of dead runs in `folder`, removes the files
// they left, and says what it did, one line each. Runs under the folder's
// lock.
std::vector<std::string> CleanUpAfterDeadRuns(const std::string& folder) {
    std::vector<std::string> notes;
    const std::vector<std::string> names = FolderEntries(folder);
    std::set<std::string> named;  // the files that journals name
    bool changed = false;
    for (const std::string& name : names) {
        if (!IsJournalName(name)) continue;
        const std::string path = Join(folder, name);
        if (!IsAbandoned(path)) continue;
        const std::optional<std::string> text = ReadJournal(path);
        if (!text) continue;
        // A journal cut short was being written: nothing was moved yet, and
        // its new files are removed below as any other left behind.
        if (const std::optional<std::vector<Entry>> entries = ParseJournal(*text)) {
            const bool done = !Exists(Join(folder, entries->front().fresh));
            for (const Entry& entry : *entries) {
                if (done) {
                    FinishEntry(folder, entry);
                } else {
                    UndoEntry(folder, entry);
                }
                named.insert({entry.fresh, entry.aside});
            }
            const std::string shown = DisplayText(Join(folder, entries->front().target));
            notes.push_back(done ? "中断された実行が残した " + shown + " の置き換えを完了しました"
                                 : "中断された実行が置き換えかけた " + shown + " を元に戻しました");
        }
        RemoveFile(path);
        changed = true;
    }
    size_t removed = 0;
    for (const std::string& name : names) {
        if (!IsTemporaryName(name) || named.count(name)) continue;
        const std::string path = Join(folder, name);
        if (IsAbandoned(path) && RemoveFile(path) == 0) ++removed;
    }
    if (removed > 0) {
        notes.push_back("中断された実行が " + DisplayText(folder) + " に残した一時ファイル " + std::to_string(removed) +
                        " 個を削除しました");
        changed = true;
    }
    if (changed) SyncFolder(folder);
    return notes;
}

// CleanUpAfterDeadRuns, once a run for each folder.
std::vector<std::string> CleanUpOnce(const std::string& folder) {
    {
        std::lock_guard lock(g_cleanedMutex);
        const std::string identity = FolderIdentity(folder);
        if (identity.empty() || !g_cleanedFolders.insert(identity).second) return {};
    }
    return CleanUpAfterDeadRuns(folder);
}

}  // namespace

void SetCommitStepHook(std::function<int(CommitStep)> hook) { g_commitStepHook = std::move(hook); }

void ForgetCleanedFolders() {
    std::lock_guard lock(g_cleanedMutex);
    g_cleanedFolders.clear();
}

std::vector<std::string> CommitOutputPair(ReplacementFile& mif, ReplacementFile* mid) {
    // The data on the disk before any name changes.
    mif.Close();
    if (mid) mid->Close();

    const std::string folder = ParentFolder(mif.Path());
    std::vector<ReplacementFile*> files = {&mif};
    if (mid) files.push_back(mid);
    std::vector<Entry> entries;
    // The old files, held so that removing their names is quick and their
    // blocks are freed only when the holds end, after the renames.
    std::vector<FileHold> holds;
    std::vector<std::string> notes;
    int error = 0;
    std::string failedPath;
    {
        const FolderLock lock(folder);
        const HeldSignals held;
        if (lock.Held()) notes = CleanUpOnce(folder);
        auto fail = [&](int number, const std::string& path) {
            if (error != 0) return;
            error = number;
            failedPath = path;
        };
        for (ReplacementFile* file : files) {
            FileHold hold(file->Path());
            if (!hold.Missing() && hold.Error() != 0) fail(hold.Error(), file->Path());
            if (const int failed = file->GiveName()) fail(failed, file->Path());
            entries.push_back({NameIn(file->Path()), NameIn(file->TemporaryPath()),
                               hold.Missing() ? std::string() : NameIn(TemporaryName(folder))});
            holds.push_back(std::move(hold));
        }
        const std::string journalPath = TemporaryName(folder) + std::string(kJournalSuffix);
        std::optional<JournalFile> journal;
        if (error == 0) {
            if (const int injected = BeforeStep(CommitStep::kWriteJournal)) {
                fail(injected, mif.Path());
            } else {
                journal.emplace(journalPath, JournalText(entries));
                if (journal->Error() != 0) fail(journal->Error(), mif.Path());
            }
        }
        auto moveAside = [&](CommitStep step, size_t i) {
            if (error != 0) return;
            if (const int injected = BeforeStep(step)) return fail(injected, files[i]->Path());
            if (entries[i].aside.empty()) return;
            if (const int failed = RenameWithoutReplacing(files[i]->Path(), Join(folder, entries[i].aside)))
                fail(failed, files[i]->Path());
        };
        auto place = [&](CommitStep step, size_t i) {
            if (error != 0) return;
            if (const int injected = BeforeStep(step)) return fail(injected, files[i]->Path());
            if (const int failed = RenameWithoutReplacing(files[i]->TemporaryPath(), files[i]->Path())) {
                return fail(failed, files[i]->Path());
            }
            files[i]->Placed();
        };
        // Aside first, then in place: at no moment does a .MIF stand beside
        // a .MID of another map, and the .MIF, which readers open first,
        // comes last.
        moveAside(CommitStep::kMoveMifAside, 0);
        if (mid) moveAside(CommitStep::kMoveMidAside, 1);
        if (mid) place(CommitStep::kPlaceMid, 1);
        place(CommitStep::kPlaceMif, 0);

        if (error != 0) {
            // Back to the old pair exactly as it was.
            for (const Entry& entry : entries) UndoEntry(folder, entry);
        } else {
            BeforeStep(CommitStep::kRemoveOld);
            for (const Entry& entry : entries) FinishEntry(folder, entry);
        }
        if (journal) RemoveFile(journalPath);
        SyncFolder(folder);
    }
    mif.Discard();
    if (mid) mid->Discard();
    // Freeing the old files' blocks takes long on some file systems; it
    // happens here, when the new pair is in place and no name is left to
    // clean up.
    BeforeStep(CommitStep::kFreeOld);
    holds.clear();
    if (error != 0) throw FileError(IoErrorMessage(error, failedPath), failedPath);
    return notes;
}

}  // namespace helmert
