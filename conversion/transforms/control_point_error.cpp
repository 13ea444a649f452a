/*
 * Turns a ControlPointFault and its arguments into the Japanese message that ControlPointError
 * carries as its what() text. JapaneseFormat picks one template for each fault,
 * ControlPointFaultText fills its %1 to %9 markers from the arguments, and WithPlace puts the
 * place in front. The constructor builds the text once, from the same fault, arguments and place
 * that it keeps for callers who word the message themselves.
 */
#include "transforms/control_point_error.h"

#include <utility>

namespace helmert {
namespace {

// There is one template for each enumerator; a value outside them reaches the empty string after
// the switch and yields an empty message.
const char* JapaneseFormat(ControlPointFault fault) {
    switch (fault) {
    case ControlPointFault::kTooFewFields:
        return "項目が足りません: 点名と座標4つ（旧X、旧Y、新X、新Y）が必要です";
    case ControlPointFault::kTooManyFields: return "項目が多すぎます: 点名と座標4つだけを書きます";
    case ControlPointFault::kNoName: return "点名がありません";
    case ControlPointFault::kUnclosedQuote: return "引用符が閉じていません";
    case ControlPointFault::kTextAfterQuote: return "引用符の後に余分な文字があります";
    case ControlPointFault::kNotANumber: return "'%1' は浮動小数点数ではありません";
    case ControlPointFault::kNumberOverflow: return "浮動小数点数のオーバーフロー";
    case ControlPointFault::kLineTooLong: return "行が長すぎます: 1行は %1 バイトまでです";
    case ControlPointFault::kHeaderUnknown:
        return "見出し行 '%1' の '%2' はどの列も表しません（点名、X、Y、X'、Y' のいずれかを書きます）";
    case ControlPointFault::kHeaderRepeated: return "見出し行 '%1' は列 %2 を2度名指ししています";
    case ControlPointFault::kHeaderIncomplete:
        return "見出し行 '%1' は列 %2 を名指ししていません: 点名、X、Y、X'、Y' の5列が必要です";
    case ControlPointFault::kHeaderDiffers: return "見出し行 '%1' の列の順序が指定の順序 %2 と異なります";
    case ControlPointFault::kDuplicateName: return "点名 '%1' が %2 行目と重複しています";
    case ControlPointFault::kTooFewPoints: return "基準点が足りません: 2点以上必要です";
    case ControlPointFault::kMapPointsCoincide:
        return "基準点の旧座標がすべて同じ位置です: 位置の異なる点が2点以上必要です";
    case ControlPointFault::kTargetPointsCoincide:
        return "基準点の新座標がすべて同じ位置です: 位置の異なる点が2点以上必要です";
    case ControlPointFault::kNotFinite:
        return "基準点から変換を求められません: パラメータが有限の数にならないか、縮尺が0です（座標が大きすぎるか、新座標が旧座標に対応していません）";
    case ControlPointFault::kBadTolerance: return "許容値は0以上の数で指定します";
    case ControlPointFault::kBadAlpha: return "有意水準 '%1' は0より大きく0.5より小さい数で指定します";
    case ControlPointFault::kBadSigma: return "標準偏差 '%1' は0より大きい数で指定します";
    }
    return "";
}

}  // namespace

std::string ControlPointFaultText(ControlPointFault fault, const std::vector<std::string>& arguments) {
    std::string out;
    // The template is copied byte by byte, and a '%' followed by 1 to 9 becomes the matching
    // argument (%1 is arguments[0]) only when that argument exists, so '%3' with two arguments
    // stays as written. UTF-8 bytes are all 0x80 or above, so they pass through unchanged.
    for (const char* p = JapaneseFormat(fault); *p; ++p) {
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && static_cast<size_t>(p[1] - '1') < arguments.size()) {
            out += arguments[p[1] - '1'];
            // Steps over the digit, so the loop's own increment moves past the whole marker.
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string WithPlace(const std::string& place, const std::string& text) {
    return place.empty() ? text : place + ": " + text;
}

// The base Error is initialized first, so it reads `arguments` and `place` before the member
// initializers move from them.
ControlPointError::ControlPointError(ControlPointFault fault, std::vector<std::string> arguments, std::string place)
    : Error(WithPlace(place, ControlPointFaultText(fault, arguments))),
      m_fault(fault),
      m_arguments(std::move(arguments)),
      m_place(std::move(place)) {}

}  // namespace helmert
