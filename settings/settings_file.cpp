#include "settings_file.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>

#include "base/error.h"
#include "base/utf8_path.h"
#include "files/file_names.h"
#include "ini_file.h"
#include "numbers/number_syntax.h"
#include "platform/text_encoding.h"
#include "platform/user_folders.h"
#include "value_format.h"

namespace helmert {

const char* const kUnusableStoredValueMessage = " は数でないか範囲外のため使えません";

namespace {

// What a fit of control points can give: a scale far from 1 or a shift
// beyond any plane coordinate system is a damaged file, not a survey.
constexpr double kLowestStoredScale = 1e-3;
constexpr double kHighestStoredScale = 1e3;
constexpr double kLargestStoredShift = 1e8;

// How a field is stored and shown. A missing or unreadable value shows as the
// empty text (file names) or as 0 (numbers).
enum class Form {
    kFileName,  // CP932 text, as typed
    kFloat,     // general format
    kInteger,   // decimal
    kSeconds,   // general format, shown in the seconds display form
};

struct Setting {
    const char* section;  // Shift-JIS
    const char* key;      // Shift-JIS
    std::string FieldTexts::*field;
    Form form;
    const char* caption;  // names a file name field in messages
};

constexpr char kBefore[] = "\x95\xCF\x8A\xB7\x91\x4F";                    // 変換前
constexpr char kAfter[] = "\x95\xCF\x8A\xB7\x8C\xE3";                     // 変換後
constexpr char kCentre[] = "\x92\x86\x90\x53\x8D\xC0\x95\x57\x92\x6C";    // 中心座標値
constexpr char kAzimuth[] = "\x95\xFB\x88\xCA\x8A\x70";                   // 方位角
constexpr char kFileName[] = "\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC";  // ファイル名
constexpr char kOptions[] = "\x95\xCF\x8A\xB7\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93";  // 変換オプション

// Whether the preview is shown, beside the seven fields.
constexpr char kPreview[] = "\x83\x76\x83\x8C\x83\x72\x83\x85\x81\x5B";  // プレビュー
constexpr char kPreviewShown[] = "\x95\x5C\x8E\xA6";                         // 表示

constexpr char kHelmert[] = "\x83\x77\x83\x8B\x83\x7D\x81\x5B\x83\x67\x95\xCF\x8A\xB7";  // ヘルマート変換
constexpr char kScale[] = "\x8F\x6B\x8E\xDA";                                            // 縮尺
constexpr char kShiftY[] = "\x88\xDA\x93\xAE\x97\xCA\x82\x78";                             // 移動量Ｙ
constexpr char kShiftX[] = "\x88\xDA\x93\xAE\x97\xCA\x82\x77";                             // 移動量Ｘ

// The seven fields in the order they are loaded and saved.
constexpr Setting kSettings[] = {
    {kBefore, kFileName, &FieldTexts::inName, Form::kFileName, "入力ファイル名"},
    {kAfter, kFileName, &FieldTexts::outName, Form::kFileName, "出力ファイル名"},
    {kCentre, "\x82\x77", &FieldTexts::eX, Form::kFloat, nullptr},      // Ｘ
    {kCentre, "\x82\x78", &FieldTexts::eY, Form::kFloat, nullptr},      // Ｙ
    {kAzimuth, "\x93\x78", &FieldTexts::eDo, Form::kInteger, nullptr},  // 度
    {kAzimuth, "\x95\xAA", &FieldTexts::eFun, Form::kInteger, nullptr}, // 分
    {kAzimuth, "\x95\x62", &FieldTexts::eByo, Form::kSeconds, nullptr}, // 秒
};

// The check boxes, after the seven fields; an absent key is off.
struct Flag {
    const char* section;  // Shift-JIS
    const char* key;      // Shift-JIS
    bool FieldTexts::*field;
};
constexpr Flag kFlags[] = {
    {kOptions, "\x90\x7D\x8C\x60\x82\xE0\x89\xF1\x93\x5D", &FieldTexts::exactShapes},  // 図形も回転
    {kOptions, "Bounds\x8A\x67\x92\xA3", &FieldTexts::fitBounds},                          // Bounds拡張
};

double StoredFloat(std::string_view stored, char decimalSeparator) {
    double value = 0;
    FloatScan scan = ScanFloat(stored, decimalSeparator, value);
    // Written under a locale with the other separator (a run from cron or a
    // service): general format never groups digits, so the other one can only
    // be the decimal separator.
    const char other = decimalSeparator == ',' ? '.' : ',';
    if (scan == FloatScan::kInvalid) scan = ScanFloat(stored, other, value);
    if (scan == FloatScan::kOverflow) throw Error(kFloatOverflowMessage);
    return scan == FloatScan::kOk ? value : 0;
}

std::string ShownText(Form form, std::string_view stored, char decimalSeparator) {
    switch (form) {
    case Form::kFileName:
        return Cp932ToUtf8(stored);
    case Form::kFloat:
        return FormatGeneral(StoredFloat(stored, decimalSeparator), decimalSeparator);
    case Form::kInteger: {
        int32_t value = 0;
        if (!ScanInteger(stored, value)) value = 0;
        return std::to_string(value);
    }
    case Form::kSeconds:
        return FormatSeconds(StoredFloat(stored, decimalSeparator), decimalSeparator);
    }
    return {};
}

std::string StoredText(const Setting& setting, const std::string& text, char decimalSeparator) {
    switch (setting.form) {
    case Form::kFileName: {
        // A line break or NUL would end the value early or start a line of its own.
        std::string bytes;
        if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos || !Utf8ToCp932(text, bytes)) {
            throw Error(std::string(setting.caption) + " '" + DisplayText(text) +
                        "' には設定ファイルに保存できない文字があります");
        }
        return bytes;
    }
    case Form::kInteger:
        return std::to_string(ParseInteger(text));
    case Form::kFloat:
    case Form::kSeconds:
        return FormatGeneral(ParseFloat(text, decimalSeparator), decimalSeparator);
    }
    return {};
}

}  // namespace

void LoadSettings(const std::string& path, FieldTexts& fields, char decimalSeparator) {
    const IniFile file = IniFile::Load(path);
    for (const Setting& setting : kSettings) {
        const std::optional<std::string> stored = file.Read(setting.section, setting.key);
        fields.*setting.field = ShownText(setting.form, stored.value_or(""), decimalSeparator);
    }
    for (const Flag& flag : kFlags) {
        int32_t value = 0;
        const std::optional<std::string> stored = file.Read(flag.section, flag.key);
        fields.*flag.field = stored && ScanInteger(*stored, value) && value != 0;
    }
}

namespace {

// The stored texts of the seven fields, in the order of kSettings. Throws
// FieldError.
std::array<std::string, std::size(kSettings)> StoredTexts(const FieldTexts& fields, char decimalSeparator) {
    std::array<std::string, std::size(kSettings)> stored;
    for (size_t i = 0; i < std::size(kSettings); ++i) {
        const Setting& setting = kSettings[i];
        try {
            stored[i] = StoredText(setting, fields.*setting.field, decimalSeparator);
        } catch (const Error& failure) {
            throw FieldError(failure.what(), setting.field);
        }
    }
    return stored;
}

}  // namespace

void CheckFields(const FieldTexts& fields, char decimalSeparator) { StoredTexts(fields, decimalSeparator); }

void SaveSettings(const std::string& path, const FieldTexts& fields, char decimalSeparator) {
    // A half-saved file would pair new names with old numbers, and a later
    // batch run would convert a combination nobody chose.
    const auto stored = StoredTexts(fields, decimalSeparator);
    IniFile file = IniFile::Load(path);
    for (size_t i = 0; i < std::size(kSettings); ++i) file.Write(kSettings[i].section, kSettings[i].key, stored[i]);
    for (const Flag& flag : kFlags) file.Write(flag.section, flag.key, fields.*flag.field ? "1" : "0");
    file.Save(path);
}

bool LoadPreviewShown(const std::string& path) {
    return IniFile::Load(path).Read(kPreview, kPreviewShown).value_or("") == "1";
}

void SavePreviewShown(const std::string& path, bool shown) {
    IniFile file = IniFile::Load(path);
    file.Write(kPreview, kPreviewShown, shown ? "1" : "0");
    file.Save(path);
}

bool IsInstalledProgramsFolder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path normal = folder.lexically_normal();
    if (normal.string().starts_with("/usr/")) return true;
#ifdef HELMERT_INSTALL_BINDIR
    if (normal == fs::path(HELMERT_INSTALL_BINDIR).lexically_normal()) return true;
#endif
    return false;
}

std::optional<ScaleAndShift> LoadScaleAndShift(const std::string& path, char decimalSeparator) {
    const IniFile file = IniFile::Load(path);
    const std::string scale = file.Read(kHelmert, kScale).value_or("");
    const std::string shiftY = file.Read(kHelmert, kShiftY).value_or("");
    const std::string shiftX = file.Read(kHelmert, kShiftX).value_or("");
    if (scale.empty() && shiftY.empty() && shiftX.empty()) return std::nullopt;
    // A value a fit could not have given stops the run: dropping it, or
    // reading it as 0, would write another map than the one the user saw.
    auto value = [&](const char* key, const std::string& stored, double low, double high) {
        double number = 0;
        FloatScan scan = ScanFloat(stored, decimalSeparator, number);
        if (scan == FloatScan::kInvalid) scan = ScanFloat(stored, decimalSeparator == ',' ? '.' : ',', number);
        if (scan != FloatScan::kOk || !std::isfinite(number) || !(number > low && number < high)) {
            const std::string place = path + " [" + Cp932ToUtf8(kHelmert) + "] " + Cp932ToUtf8(key) + "=" +
                                      Cp932ToUtf8(stored);
            throw Error(place + kUnusableStoredValueMessage);
        }
        return number;
    };
    ScaleAndShift extra;
    extra.scale = value(kScale, scale, kLowestStoredScale, kHighestStoredScale);
    extra.shiftP = shiftY.empty() ? 0 : value(kShiftY, shiftY, -kLargestStoredShift, kLargestStoredShift);
    extra.shiftQ = shiftX.empty() ? 0 : value(kShiftX, shiftX, -kLargestStoredShift, kLargestStoredShift);
    return extra;
}

void SaveScaleAndShift(const std::string& path, const std::optional<ScaleAndShift>& extra, char decimalSeparator) {
    IniFile file = IniFile::Load(path);
    const std::pair<const char*, double> values[] = {
        {kScale, extra ? extra->scale : 0}, {kShiftY, extra ? extra->shiftP : 0}, {kShiftX, extra ? extra->shiftQ : 0}};
    bool changed = false;
    for (const auto& [key, value] : values) {
        if (!extra && !file.Read(kHelmert, key)) continue;
        file.Write(kHelmert, key, extra ? FormatGeneral(value, decimalSeparator) : "");
        changed = true;
    }
    if (changed) file.Save(path);
}

std::string SettingsFilePath(const std::string& executablePath) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path executable = fs::absolute(Utf8Path(executablePath), error);
    if (error) executable = Utf8Path(executablePath);
    const std::string beside = ReplaceExtension(Utf8Name(executable), ".ini");

    // An existing file beside the executable wins, even a dangling link.
    if (fs::exists(fs::symlink_status(Utf8Path(beside), error))) return beside;
    fs::path folder = Utf8Path(beside).parent_path();
    if (folder.empty()) folder = ".";
    if (CanWriteIn(Utf8Name(folder)) && !IsInstalledProgramsFolder(folder)) return beside;

    const std::string configuration = ConfigurationFolder();
    if (configuration.empty()) return beside;
    return configuration + "/helmert/" + Utf8Name(Utf8Path(beside).filename());
}

}  // namespace helmert
