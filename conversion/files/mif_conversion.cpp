#include "files/mif_conversion.h"

#include <optional>

#include "base/byte_buffer.h"
#include "base/error.h"
#include "files/file_names.h"
#include "files/output_files.h"
#include "mif/mid_rows.h"
#include "platform/file_io.h"
#include "platform/text_encoding.h"

namespace helmert {

MapFileNames DeriveMapFileNames(std::string_view inName, std::string_view outName, FolderListings& listings) {
    // The user's spelling of the extension comes first, so that of town.mif
    // and an earlier rotated town.MIF the one named is read.
    const std::string_view inExtension = Extension(inName);
    const std::string_view inPattern = IsMapExtension(inExtension) ? inExtension : ".MIF";
    MapFileNames names;
    names.inMif = ResolveExtensionCase(ReplaceExtension(inName, ExtensionInCaseOf(".MIF", inPattern)), listings);
    names.inMid = ResolveExtensionCase(ReplaceExtension(inName, ExtensionInCaseOf(".MID", inPattern)), listings);
    const std::string_view outExtension = Extension(outName);
    const std::string_view outPattern = IsMapExtension(outExtension) ? outExtension
                                        : outExtension.empty()        ? Extension(names.inMif)
                                                                      : ".MIF";
    names.outMif = ReplaceExtension(outName, ExtensionInCaseOf(".MIF", outPattern));
    names.outMid = ReplaceExtension(outName, ExtensionInCaseOf(".MID", outPattern));
    return names;
}

namespace {

// Opens the input .MID; no file of that name is no failure.
std::optional<InputFile> OpenOptionalInput(const std::string& path, const std::function<void()>& whileWaiting) {
    if (StatusOf(path).kind == FileStatus::Kind::kMissing) return std::nullopt;
    return std::optional<InputFile>(std::in_place, path, whileWaiting);
}

// Runs `step` on the output `path`: its failure names that file.
template <class Step>
void OnOutput(const std::string& path, Step step) {
    try {
        step();
    } catch (const FileError&) {
        throw;
    } catch (const MapFileError&) {
        throw;
    } catch (const Error& error) {
        throw FileError(error.what(), path);
    }
}

}  // namespace

ConversionStats ConvertMifMid(const ConversionOptions& options, std::string_view inName,
                              std::string_view outName, const ProgressCallback& progress,
                              FolderListings* listings) {
    FolderListings ownListings;
    FolderListings& runListings = listings ? *listings : ownListings;
    const MapFileNames names = DeriveMapFileNames(inName, outName, runListings);
    ConversionStats stats;
    // An input that is a pipe waits for its writer; a stop is heard meanwhile.
    const std::function<void()> whileWaiting = [&] {
        if (progress) progress(stats.mifBytesRead);
    };
    const std::string& inMifPath = names.inMif;
    InputFile inMif(inMifPath, whileWaiting);
    std::optional<InputFile> inMid = OpenOptionalInput(names.inMid, whileWaiting);

    // Writing onto an input would destroy it, and writing beside it under
    // another case of its extension would leave two maps that only the case
    // tells apart: refuse before anything is written, as the system refuses
    // to share a file open for reading.
    const std::string inMifName = CaseFreeName(names.inMif, &runListings);
    const std::string inMidName = CaseFreeName(names.inMid, &runListings);
    for (const std::string* output : {&names.outMif, &names.outMid}) {
        const std::string outputName = CaseFreeName(*output, &runListings);
        if (outputName == inMifName || (inMid && outputName == inMidName)) throw FileError("I/O エラー (32)", *output);
        const FileStatus status = StatusOf(*output);
        if (!status.Exists()) continue;
        if (status.identity == inMif.Status().identity || (inMid && status.identity == inMid->Status().identity))
            throw FileError("I/O エラー (32)", *output);
    }

    std::optional<ReplacementFile> outMif;
    OnOutput(names.outMif, [&] { outMif.emplace(names.outMif); });
    try {
        RewriteMif(
            options, [&](char* buffer, size_t size) { return inMif.Read(buffer, size); },
            [&](const char* data, size_t size) { OnOutput(names.outMif, [&] { outMif->Write(data, size); }); },
            stats, progress);
    } catch (MapFileError& error) {
        error.SetFile(inMifPath);
        throw;
    }
    OnOutput(names.outMif, [&] { outMif->Close(); });

    std::optional<ReplacementFile> outMid;
    if (inMid) {
        OnOutput(names.outMid, [&] { outMid.emplace(names.outMid); });
        ByteBuffer buffer(kReadChunk);
        MidRowCounter rows;
        while (const size_t count = inMid->Read(buffer.data(), buffer.size())) {
            OnOutput(names.outMid, [&] { outMid->Write(buffer.data(), count); });
            stats.midBytes += count;
            rows.Add(buffer.data(), count);
            // A stop asked for during the copy is heard at once.
            if (progress) progress(stats.mifBytesRead);
        }
        OnOutput(names.outMid, [&] { outMid->Close(); });
        stats.midCopied = true;
        stats.midRows = rows.Rows();
    } else if (StatusOf(names.outMid, Links::kOwn).Exists()) {
        stats.warnings.push_back("入力に .MID がないため、出力の " + DisplayText(names.outMid) +
                                 " は以前のまま残り、新しい .MIF とは対応しません");
    }
    // The last moment a stop can leave the outputs as they were.
    if (progress) progress(stats.mifBytesRead);
    for (std::string& note : CommitOutputPair(*outMif, outMid ? &*outMid : nullptr)) {
        stats.warnings.push_back(std::move(note));
    }
    return stats;
}

ConversionStats ConvertMifMid(const RotationParameters& parameters, std::string_view inName,
                              std::string_view outName, const ProgressCallback& progress,
                              FolderListings* listings) {
    return ConvertMifMid(ConversionOptions{TransformFromRotation(parameters), std::nullopt}, inName, outName,
                         progress, listings);
}

}  // namespace helmert
