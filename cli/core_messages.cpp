#include "core_messages.h"

#include <optional>
#include <string_view>

#include "messages.h"

namespace helmert {
namespace {

// A message of the core: its Japanese text, where "%s" stands for the one
// text it quotes, if any, and the English text with %1 in its place.
struct CoreMessage {
    std::string_view japanese;
    const char* english;
};

constexpr CoreMessage kCoreMessages[] = {
    // Numbers.
    {"'%s' は浮動小数点数ではありません", N_("'%1' is not a number")},
    {"'%s' は整数ではありません", N_("'%1' is not a whole number")},
    {"浮動小数点数のオーバーフロー", N_("the number is too large (floating-point overflow)")},
    // Files.
    {"ファイルが見つかりません", N_("file not found")},
    {"不正なファイル名です", N_("invalid file name (a folder on the path is missing)")},
    {"オープンしたファイルが多すぎます", N_("too many open files")},
    {"ファイルへのアクセスが拒否されました", N_("access denied")},
    {"ディスクがいっぱいです", N_("the disk is full")},
    {"ファイルは他のプログラムが使用中です", N_("the file is open in another program")},
    {"変換を中止しました", N_("the conversion was stopped")},
    {"メモリが不足しています", N_("out of memory")},
    {"入力に .MID がないため、出力の %s は以前のまま残り、新しい .MIF とは対応しません",
     N_("the input has no .MID, so the output %1 stays as it was and does not belong to the new .MIF")},
    // Settings files.
    {"%s は通常のファイルではないため読み込みません", N_("%1 is not a regular file, so it is not read")},
    {"%s は 1 MiB を超えるため設定ファイルとして読み込みません",
     N_("%1 is larger than 1 MiB, so it is not read as a settings file")},
    {"%s は他のユーザーのシンボリックリンクのため読み込みません",
     N_("%1 is another user's symbolic link, so it is not read")},
    {"%s は数でないか範囲外のため使えません", N_("%1 is not a number or is out of range, so it cannot be used")},
    // Control points.
    {"引用符が閉じていません", N_("a quotation mark is not closed")},
    {"引用符の後に余分な文字があります", N_("characters follow a closing quotation mark")},
    {"項目が足りません: 点名と座標4つ（旧座標の1番目と2番目、新座標の1番目と2番目）が必要です",
     N_("too few fields: a name and four coordinates (the map pair's first and second, the target pair's first "
        "and second) are needed")},
    {"項目が多すぎます: 点名と座標4つだけを書きます", N_("too many fields: write a name and four coordinates only")},
    {"点名がありません", N_("the point has no name")},
    {"許容値は0以上の数で指定します", N_("the tolerance must be a number of 0 or more")},
    {"基準点が足りません: 2点以上必要です", N_("too few control points: at least 2 are needed")},
    {"基準点の旧座標がすべて同じ位置です: 位置の異なる点が2点以上必要です",
     N_("all map points of the control points lie in one place: at least 2 points in different places are needed")},
    {"基準点の新座標がすべて同じ位置です: 位置の異なる点が2点以上必要です",
     N_("all target points of the control points lie in one place: at least 2 points in different places are "
        "needed")},
};

// The translation of `text` when it is one of the messages, else nothing.
std::optional<std::string> Known(std::string_view text) {
    for (const CoreMessage& message : kCoreMessages) {
        const size_t hole = message.japanese.find("%s");
        if (hole == std::string_view::npos) {
            if (text == message.japanese) return std::string(_(message.english));
            continue;
        }
        const std::string_view before = message.japanese.substr(0, hole);
        const std::string_view after = message.japanese.substr(hole + 2);
        if (text.size() >= before.size() + after.size() && text.starts_with(before) && text.ends_with(after)) {
            const std::string quoted(text.substr(before.size(), text.size() - before.size() - after.size()));
            return Fill(_(message.english), {quoted});
        }
    }
    return std::nullopt;
}

}  // namespace

std::string InUserLanguage(const std::string& message) {
    if (const auto whole = Known(message)) return *whole;
    // "FILE: message" or "FILE:LINE: message": the place stays.
    for (size_t colon = message.find(": "); colon != std::string::npos; colon = message.find(": ", colon + 2)) {
        if (const auto rest = Known(std::string_view(message).substr(colon + 2))) {
            return message.substr(0, colon + 2) + *rest;
        }
    }
    return message;
}

}  // namespace helmert
