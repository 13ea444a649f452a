/*
 * Plans the maps of a run: their output names, the jobs of a walk over folder trees, whether an
 * output is already up to date, clashes between the files of different maps, and which input names
 * are one map. Every function first derives a map's four file names with DeriveMapFileNames,
 * passing the run's one FolderListings, so each name and folder is looked up once however often
 * the plan asks. Files are compared under two keys: FileKey, which follows links to the file
 * itself, and CaseFreeName, which ignores the case of the extension; two names clash when either
 * key matches.
 */
#include "files/map_plan.h"

#include <filesystem>
#include <map>

#include "base/error.h"
#include "base/utf8_path.h"
#include "files/file_names.h"
#include "files/mif_conversion.h"
#include "platform/file_io.h"
#include "platform/folder_walk.h"

namespace helmert {
namespace {

// FileKey, `links` links into the name.
std::string KeyAfterLinks(const std::string& path, FolderListings& listings, int links) {
    // A link is followed; any other file is known by its own status.
    const FileStatus own = StatusOf(path, Links::kOwn);
    // An existing file that is not a link is known by its own identity; a link whose target exists
    // is known by the target's identity.
    if (own.Exists()) {
        if (own.kind != FileStatus::Kind::kLink) return own.identity;
        const FileStatus target = StatusOf(path);
        if (target.Exists()) return target.identity;
    }
    // A link that leads nowhere yet leads to the file that writing through
    // it would create.
    std::error_code error;
    // A link whose target is missing is followed by hand, one step per call. After 40 steps the
    // chain falls through to the path-based key below, so a loop of links still ends.
    if (own.kind == FileStatus::Kind::kLink && links < 40) {
        const std::filesystem::path target = std::filesystem::read_symlink(Utf8Path(path), error);
        if (!error) {
            // A relative link target is read against the link's own folder, not against the
            // current folder.
            const std::string next = target.is_absolute() ? Utf8Name(target) : PathInFolder(ParentFolder(path), Utf8Name(target));
            return KeyAfterLinks(next, listings, links + 1);
        }
    }
    // A name not taken in an existing folder: the folder's identity and the
    // name. (A link that leads nowhere yet is resolved below.)
    if (own.kind == FileStatus::Kind::kMissing) {
        const std::string identity = listings.Identity(ParentFolder(path));
        const size_t separator = LastSeparator(path);
        const std::string name = path.substr(separator == std::string::npos ? 0 : separator + 1);
        // An empty identity is taken here as a folder that does not exist yet.
        if (!identity.empty()) return "path " + identity + name;
        // A folder that does not exist yet, as a tree's output folder: the
        // resolved path of the folder, once for all its names.
        if (name != "." && name != "..") {
            return "path " + Utf8Name(Utf8Path(listings.ResolvedPath(ParentFolder(path))) / Utf8Path(name));
        }
    }
    // When the absolute path cannot be found, the name as given is used; when canonical resolution
    // fails, the lexically normal form is used instead.
    std::filesystem::path absolute = std::filesystem::absolute(Utf8Path(path), error);
    if (error) absolute = Utf8Path(path);
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return "path " + Utf8Name(error ? absolute.lexically_normal() : resolved);
}

}  // namespace

std::string FileKey(const std::string& path, FolderListings& listings) { return KeyAfterLinks(path, listings, 0); }

std::string OutputNameFor(const std::string& input, const std::optional<std::string>& outputDir,
                          const std::string& suffix, FolderListings& listings) {
    // For input "maps/town.mif", output folder "out" and suffix ".rot", the base becomes
    // "out/town", and the result is "out/town.rot" plus the extension of the .MIF actually found.
    std::string base = ReplaceExtension(input, "");
    if (outputDir) {
        const size_t separator = LastSeparator(base);
        // With an output folder, only the last part of the base name is kept.
        if (separator != std::string::npos) base.erase(0, separator + 1);
        base = PathInFolder(*outputDir, base);
    }
    // With its extension given, the output name keeps every dot of the base
    // name and the suffix: "a.v1" + ".rot" writes a.v1.rot.MIF, not a.v1.MIF.
    const MapFileNames names = DeriveMapFileNames(input, input, listings);
    return base + suffix + std::string(Extension(names.inMif));
}

TreeJobs TreeMapJobs(const std::vector<std::string>& names, const std::string& outputDir, const std::string& suffix,
                     FolderListings& listings) {
    std::string top = outputDir;
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    // The identity of the output folder is passed to the walk, which leaves that folder out.
    const std::string skip = FolderIdentity(top);
    TreeJobs plan;
    for (const std::string& name : names) {
        // A name with no folder identity is taken as a map and written straight into the output
        // folder.
        if (FolderIdentity(name).empty()) {
            plan.jobs.push_back({name, OutputNameFor(name, top, suffix, listings), true});
            continue;
        }
        MapTree tree;
        try {
            // A top folder that cannot be read becomes a problem of its own; the other names are
            // still planned.
            tree = FindMapsInTree(name, skip);
        } catch (const Error& error) {
            plan.problems.push_back({TreeProblem::Kind::kUnreadable, name, error.what()});
            continue;
        }
        for (const TreeMap& map : tree.maps) {
            const std::string folder = ParentFolder(map.relative);
            // Maps directly in the walked folder have the relative folder ".", so they are written
            // into the output folder itself.
            const std::string outputFolder = folder == "." ? top : PathInFolder(top, folder);
            plan.jobs.push_back({map.path, OutputNameFor(map.path, outputFolder, suffix, listings), true});
        }
        for (TreeProblem& problem : tree.problems) plan.problems.push_back(std::move(problem));
    }
    return plan;
}

bool OutputUpToDate(const MapJob& job, FolderListings& listings) {
    const MapFileNames names = DeriveMapFileNames(job.input, job.output, listings);
    auto modified = [](const std::string& name) -> std::optional<int64_t> {
        const FileStatus status = StatusOf(name);
        if (!status.Exists()) return std::nullopt;
        return status.modifiedNanoseconds;
    };
    const std::optional<int64_t> inMif = modified(names.inMif);
    const std::optional<int64_t> inMid = modified(names.inMid);
    const std::optional<int64_t> outMif = modified(names.outMif);
    const std::optional<int64_t> outMid = modified(names.outMid);
    // Without an input .MIF or an output .MIF, or with an input .MID but no output .MID, the
    // output is not up to date.
    if (!inMif || !outMif || (inMid && !outMid)) return false;
    // With the input .MIF at 100, the input .MID at 150, the output .MIF at 160 and the output
    // .MID at 140, the newest input is 150; the output .MID is older, so the result is false.
    const int64_t newestInput = std::max(*inMif, inMid.value_or(*inMif));
    return *outMif >= newestInput && (!inMid || *outMid >= newestInput);
}

std::optional<MapClash> FindMapClash(const std::vector<MapJob>& jobs, bool checkOwnInput, FolderListings& listings) {
    std::vector<MapFileNames> names;
    names.reserve(jobs.size());
    for (const MapJob& job : jobs) names.push_back(DeriveMapFileNames(job.input, job.output, listings));
    // Which map reads each input file, and which writes each output file,
    // under both keys of each name.
    std::map<std::string, size_t> readers;
    std::map<std::string, size_t> writers;
    for (size_t i = 0; i < jobs.size(); ++i) {
        for (const std::string& input : {names[i].inMif, names[i].inMid}) {
            // emplace keeps the first map found reading each key.
            readers.emplace(FileKey(input, listings), i);
            readers.emplace(CaseFreeName(input, &listings), i);
        }
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
        for (const std::string& output : {names[i].outMif, names[i].outMid}) {
            for (const std::string& key : {FileKey(output, listings), CaseFreeName(output, &listings)}) {
                const auto [writer, added] = writers.emplace(key, i);
                // The same job meeting a key a second time is not a clash; only a different writer
                // is, and the earlier job is reported first.
                if (!added && writer->second != i) {
                    return MapClash{MapClash::Kind::kSameOutput, writer->second, i, output};
                }
                const auto reader = readers.find(key);
                // A map reading its own output counts as a clash only when checkOwnInput is set.
                if (reader != readers.end() && (reader->second != i || checkOwnInput)) {
                    return MapClash{MapClash::Kind::kOutputIsInput, i, reader->second, output};
                }
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> DistinctMaps(const std::vector<std::string>& inputs, FolderListings& listings) {
    std::vector<std::string> maps;
    std::map<std::string, bool> seen;
    for (const std::string& input : inputs) {
        const std::string inMif = DeriveMapFileNames(input, input, listings).inMif;
        // Both keys are added before the test, so later names are also checked against a key found
        // under either one.
        const bool newKey = seen.emplace(FileKey(inMif, listings), true).second;
        const bool newName = seen.emplace(CaseFreeName(inMif, &listings), true).second;
        // "town.MIF" and then "town.MID" both lead to the same input .MIF, so only "town.MIF" is
        // kept.
        if (newKey && newName) maps.push_back(input);
    }
    return maps;
}

InputSizes MapInputSizes(const MapJob& job, FolderListings& listings) {
    const MapFileNames names = DeriveMapFileNames(job.input, job.output, listings);
    auto size = [](const std::string& name) -> uint64_t { return StatusOf(name).size; };
    return {size(names.inMif), size(names.inMid)};
}

}  // namespace helmert
