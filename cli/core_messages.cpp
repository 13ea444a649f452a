/*
 * Translates the core's Japanese messages. Each message is matched against a table of Japanese
 * patterns with "%s" holes, the texts standing in those holes are pulled out, and they are filled
 * into the numbered places of the English text after the catalogue has translated it.
 * InUserLanguage tries the whole message first, then the rest after each ": " from left to right,
 * so a leading file or file:line prefix is kept as written. A message that matches no pattern
 * comes back unchanged.
 */
#include "core_messages.h"

#include <optional>
#include <string_view>
#include <vector>

#include "messages.h"

namespace helmert {
namespace {

// A message of the core: its Japanese text, where each "%s" stands for a
// text it quotes or a number, and the English text with %1, %2 ... in their
// places, in the same order.
struct CoreMessage {
    // The pattern that Holes matches; "%s" is its only hole marker, and every other character must
    // appear literally.
    std::string_view japanese;
    // Marked with N_ so that it is only collected for the catalogue. It is translated by _ when
    // Known finds a match.
    const char* english;
};

// Known stops at the first pattern that matches, so when two patterns could both match a text, the
// one listed earlier wins.
constexpr CoreMessage kCoreMessages[] = {
    // Numbers.
    {"'%s' は浮動小数点数ではありません", N_("'%1' is not a number")},
    {"'%s' は整数ではありません", N_("'%1' is not a whole number")},
    {"浮動小数点数のオーバーフロー", N_("the number is too large (floating-point overflow)")},
    {"角度が有限の数ではないか、大きすぎます", N_("the angle is not a finite number or it is too large")},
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
    {"中断された実行が残した %s の置き換えを完了しました",
     N_("the replacement of %1 that an interrupted run left unfinished was completed")},
    {"中断された実行が置き換えかけた %s を元に戻しました",
     N_("the replacement of %1 that an interrupted run had begun was undone")},
    {"中断された実行が %s に残した一時ファイル %s 個を削除しました",
     N_("%2 temporary files that an interrupted run left in %1 were removed")},
    // Settings files.
    {"%s は通常のファイルではないため読み込みません", N_("%1 is not a regular file, so it is not read")},
    {"%s は 1 MiB を超えるため設定ファイルとして読み込みません",
     N_("%1 is larger than 1 MiB, so it is not read as a settings file")},
    {"%s は他のユーザーのシンボリックリンクのため読み込みません",
     N_("%1 is another user's symbolic link, so it is not read")},
    {"%s は数でないか範囲外のため使えません", N_("%1 is not a number or is out of range, so it cannot be used")},
    // Control points, in the words the report of the fit uses.
    {"引用符が閉じていません", N_("a quotation mark is not closed")},
    {"引用符の後に余分な文字があります", N_("text follows a closing quotation mark")},
    {"項目が足りません: 点名と座標4つ（旧X、旧Y、新X、新Y）が必要です",
     N_("too few fields: a name and four coordinates (X, Y, X', Y') are needed")},
    {"項目が多すぎます: 点名と座標4つだけを書きます", N_("too many fields: write a name and four coordinates only")},
    {"点名がありません", N_("the point has no name")},
    {"行が長すぎます: 1行は %s バイトまでです", N_("the line is too long: a line holds at most %1 bytes")},
    {"見出し行 '%s' の '%s' はどの列も表しません（点名、X、Y、X'、Y' のいずれかを書きます）",
     N_("the header '%1': '%2' names no column (write name, X, Y, X' or Y')")},
    {"見出し行 '%s' は列 %s を2度名指ししています", N_("the header '%1' names the column %2 twice")},
    {"見出し行 '%s' は列 %s を名指ししていません: 点名、X、Y、X'、Y' の5列が必要です",
     N_("the header '%1' does not name the column %2: all five of name, X, Y, X', Y' are needed")},
    {"見出し行 '%s' の列の順序が指定の順序 %s と異なります",
     N_("the header '%1' gives another order of the columns than --columns %2")},
    {"点名 '%s' が %s 行目と重複しています", N_("the point name '%1' stands on line %2 too")},
    {"基準点が足りません: 2点以上必要です", N_("too few control points: at least two are needed")},
    {"基準点の旧座標がすべて同じ位置です: 位置の異なる点が2点以上必要です",
     N_("all map points of the control points lie at one place: two distinct points are needed")},
    {"基準点の新座標がすべて同じ位置です: 位置の異なる点が2点以上必要です",
     N_("all target points of the control points lie at one place: two distinct points are needed")},
    {"基準点から変換を求められません: パラメータが有限の数にならないか、縮尺が0です（座標が大きすぎるか、新座標が旧座標に"
     "対応していません）",
     N_("the control points give no fit: its parameters are not finite numbers or its scale is 0 "
        "(coordinates too large, or targets that do not follow the map points)")},
    {"許容値は0以上の数で指定します", N_("the tolerance must be a number of 0 or more")},
    {"有意水準 '%s' は0より大きく0.5より小さい数で指定します",
     N_("--alpha needs a number above 0 and below 0.5, not '%1'")},
    {"標準偏差 '%s' は0より大きい数で指定します", N_("--sigma needs a number above 0, not '%1'")},
};

// The texts that stand in the holes of `pattern` when `text` is that
// pattern filled in; nothing when it is not. A hole takes the shortest text
// after which the pattern goes on, the last one what the pattern leaves.
std::optional<std::vector<std::string>> Holes(std::string_view pattern, std::string_view text) {
    constexpr std::string_view kHole = "%s";
    std::vector<std::string> holes;
    // Worked example: pattern "'%s' は整数ではありません" with text "'abc' は整数ではありません". Here `first` is "'",
    // so at = 1. There is no further hole, so `piece` is "' は整数ではありません"; the text ends with it,
    // and the hole is "abc".
    size_t hole = pattern.find(kHole);
    const std::string_view first = pattern.substr(0, hole);
    if (!text.starts_with(first)) return std::nullopt;
    // A pattern without a hole matches only the identical text, and yields an empty list for Fill.
    if (hole == std::string_view::npos) {
        if (text.size() != first.size()) return std::nullopt;
        return holes;
    }
    // `at` is the byte in `text` where the current hole's text begins.
    size_t at = first.size();
    for (;;) {
        // `piece` is the literal text between this hole and the next one, or up to the end of the
        // pattern after the last hole.
        const size_t next = pattern.find(kHole, hole + kHole.size());
        const std::string_view piece = pattern.substr(hole + kHole.size(), next == std::string_view::npos
                                                                               ? std::string_view::npos
                                                                               : next - hole - kHole.size());
        if (next == std::string_view::npos) {
            // The last hole takes everything up to the trailing piece. The size check keeps the
            // piece from overlapping text already consumed, which would make the subtraction below
            // underflow.
            if (text.size() < at + piece.size() || !text.ends_with(piece)) return std::nullopt;
            holes.emplace_back(text.substr(at, text.size() - piece.size() - at));
            return holes;
        }
        // The earliest match of the piece after `at` is taken. An inner hole therefore gets the
        // shortest text, and a quoted text that itself contains the piece is cut at its first
        // occurrence.
        const size_t found = text.find(piece, at);
        if (found == std::string_view::npos) return std::nullopt;
        holes.emplace_back(text.substr(at, found - at));
        at = found + piece.size();
        hole = next;
    }
}

// The translation of `text` when it is one of the messages, else nothing.
std::optional<std::string> Known(std::string_view text) {
    for (const CoreMessage& message : kCoreMessages) {
        // Fill puts the holes into %1, %2 … in the order they appear in the Japanese text. This is
        // how the entry for removed temporary files can name its count as %2 before the folder %1
        // in English.
        if (const auto holes = Holes(message.japanese, text)) return Fill(_(message.english), *holes);
    }
    return std::nullopt;
}

}  // namespace

std::string InUserLanguage(const std::string& message) {
    // The whole message is tried first because some patterns contain ": " themselves, such as the
    // too-few-fields message. Splitting such a message at its colon would lose the match.
    if (const auto whole = Known(message)) return *whole;
    // "FILE: message" or "FILE:LINE: message": the place stays.
    for (size_t colon = message.find(": "); colon != std::string::npos; colon = message.find(": ", colon + 2)) {
        if (const auto rest = Known(std::string_view(message).substr(colon + 2))) {
            return message.substr(0, colon + 2) + *rest;
        }
    }
    // No pattern matched, either whole or after any colon.
    return message;
}

}  // namespace helmert
