#include "mif_conversion.h"

#include <cerrno>
#include <optional>
#include <sys/stat.h>

#include "byte_buffer.h"
#include "error.h"
#include "file_io.h"
#include "file_names.h"
#include "output_files.h"
#include "text_encoding.h"

namespace helmert {

MapFileNames DeriveMapFileNames(std::string_view inName, std::string_view outName) {
    return {ReplaceExtension(inName, ".MIF"), ReplaceExtension(inName, ".MID"),
            ReplaceExtension(outName, ".MIF"), ReplaceExtension(outName, ".MID")};
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the input .MID; no file of that name is no failure.
std::optional<InputFile> OpenOptionalInput(const std::string& path, const std::function<void()>& whileWaiting) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 && errno == ENOENT) return std::nullopt;
    return std::optional<InputFile>(std::in_place, path, whileWaiting);
}

}  // namespace

ConversionStats ConvertMifMid(const ConversionOptions& options, std::string_view inName,
                              std::string_view outName, const ProgressCallback& progress) {
    const MapFileNames names = DeriveMapFileNames(inName, outName);
    ConversionStats stats;
    // An input that is a pipe waits for its writer; a stop is heard meanwhile.
    const std::function<void()> whileWaiting = [&] {
        if (progress) progress(stats.mifBytesRead);
    };
    InputFile inMif(ResolveExtensionCase(names.inMif), whileWaiting);
    std::optional<InputFile> inMid = OpenOptionalInput(ResolveExtensionCase(names.inMid), whileWaiting);

    // Writing onto an input would destroy it: refuse before anything is
    // written, as the system refuses to share a file open for reading.
    for (const std::string* output : {&names.outMif, &names.outMid}) {
        struct stat status {};
        if (stat(output->c_str(), &status) != 0) continue;
        if (SameFile(status, inMif.Status()) || (inMid && SameFile(status, inMid->Status())))
            throw Error("I/O エラー (32)");
    }

    ReplacementFile outMif(names.outMif);
    RewriteMif(
        options, [&](char* buffer, size_t size) { return inMif.Read(buffer, size); },
        [&](const char* data, size_t size) { outMif.Write(data, size); }, stats, progress);
    outMif.Close();

    std::optional<ReplacementFile> outMid;
    if (inMid) {
        outMid.emplace(names.outMid);
        ByteBuffer buffer(kReadChunk);
        while (const size_t count = inMid->Read(buffer.data(), buffer.size())) {
            outMid->Write(buffer.data(), count);
            stats.midBytes += count;
            // A stop asked for during the copy is heard at once.
            if (progress) progress(stats.mifBytesRead);
        }
        outMid->Close();
        stats.midCopied = true;
    } else if (struct stat status {}; lstat(names.outMid.c_str(), &status) == 0) {
        stats.warnings.push_back("入力に .MID がないため、出力の " + DisplayText(names.outMid) +
                                 " は以前のまま残り、新しい .MIF とは対応しません");
    }
    // The last moment a stop can leave the outputs as they were.
    if (progress) progress(stats.mifBytesRead);
    CommitOutputPair(outMif, outMid ? &*outMid : nullptr);
    return stats;
}

ConversionStats ConvertMifMid(const RotationParameters& parameters, std::string_view inName,
                              std::string_view outName, const ProgressCallback& progress) {
    return ConvertMifMid(ConversionOptions{TransformFromRotation(parameters)}, inName, outName, progress);
}

}  // namespace helmert
