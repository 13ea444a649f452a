/*
 * Turns a run's checks of map names and file paths into sentences in the user's language, the
 * empty text meaning no problem. FindOutputClash words the clash FindMapClash finds,
 * MapNameProblem judges one name by its extension, and FindFileClash compares one further path
 * with every input and output derived for the jobs and with the other inputs. Each sentence is a
 * translated format filled with Fill.
 */
#include "map_plan.h"

#include <string_view>

#include "files/file_names.h"
#include "files/mif_conversion.h"
#include "messages.h"

namespace helmert {

std::string FindOutputClash(const std::vector<MapJob>& jobs, bool checkOwnInput, FolderListings& listings) {
    const std::optional<MapClash> clash = FindMapClash(jobs, checkOwnInput, listings);
    if (!clash) return {};
    // Here the first and second jobs both write the same file; otherwise the first job's output is
    // an input of the second.
    if (clash->kind == MapClash::Kind::kSameOutput) {
        return Fill(_("'%1' and '%2' would both write '%3'"), {jobs[clash->first].input, jobs[clash->second].input, clash->file});
    }
    return Fill(_("'%1' would write '%2', which is an input of '%3'"),
                {jobs[clash->first].input, clash->file, jobs[clash->second].input});
}

std::string MapNameProblem(const std::string& name, bool output) {
    const std::string_view extension = Extension(name);
    if (extension.empty() || IsMapExtension(extension)) return {};
    if (output) {
        return Fill(_("'%1': an output is written as a MIF/MID pair; give its name with .MIF, .MID or no extension"),
                    {name});
    }
    // Only ASCII letters are lowered, so ".TAB" and ".Tab" both get the TAB hint.
    std::string lower(extension);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == ".tab") {
        return Fill(_("'%1': only MIF/MID pairs are read; a TAB file must be exported to MIF first"), {name});
    }
    return Fill(_("'%1': only MIF/MID pairs are read; name the .MIF or .MID file, or the map without an extension"),
                {name});
}

std::string FindFileClash(const std::vector<MapJob>& jobs, const std::vector<std::string>& otherInputs,
                          const std::string& option, const std::string& path, FolderListings& listings) {
    const std::string key = FileKey(path, listings);
    const std::string caseFree = CaseFreeName(path, &listings);
    // A match of either the resolved key or the case-free name counts, so a link or another case
    // of the extension is still found.
    auto same = [&](const std::string& name) {
        return FileKey(name, listings) == key || CaseFreeName(name, &listings) == caseFree;
    };
    for (const MapJob& job : jobs) {
        const MapFileNames names = DeriveMapFileNames(job.input, job.output, listings);
        for (const std::string& name : {names.inMif, names.inMid}) {
            if (same(name)) return Fill(_("%1 '%2' is '%3', an input of this run"), {option, path, name});
        }
        // A job without an output writes nothing, so only its inputs can clash.
        if (job.output.empty()) continue;
        for (const std::string& name : {names.outMif, names.outMid}) {
            if (same(name)) return Fill(_("%1 '%2' is '%3', an output of this run"), {option, path, name});
        }
    }
    for (const std::string& name : otherInputs) {
        if (same(name)) return Fill(_("%1 '%2' is '%3', an input of this run"), {option, path, name});
    }
    return {};
}

}  // namespace helmert
