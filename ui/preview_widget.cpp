/*
 * Draws a map before and after a coordinate transform, with the transform's centre, its turn, a
 * north arrow, a key and a status line. SetMap starts a std::jthread that samples the map file and
 * posts partial and final samples to the GUI thread through queued invokeMethod calls; a
 * generation counter drops posts from a reading since replaced. Each change of sample, transform
 * or message goes through Rebuild, which sketches the sample in map coordinates, then Layout,
 * which maps those to widget points through the fitted view and the user's zoom. paintEvent only
 * draws the cached polygons and the marks over them.
 */
#include "preview_widget.h"

#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "files/mif_conversion.h"
#include "platform/file_io.h"

namespace helmert {
namespace {

// A map being read is drawn after the first interval, then after 2, 4, 5,
// 10, 15... intervals: often at first, then seldom enough that drawing takes
// little from the reading.
constexpr std::chrono::milliseconds kRedrawInterval(400);
// Intervals 1, 2, 4, 5, 10, 15, 20 redraw; 3 and 6 to 9 do not.
bool RedrawAt(int interval) { return interval == 1 || interval == 2 || interval == 4 || interval % 5 == 0; }
// Enough for a canvas of a few hundred pixels, and quickly drawn.
constexpr SampleLimits kSampleLimits{100000, 20000, 1000};
// Beyond this many vertices a picture is drawn without antialiasing.
constexpr size_t kSmoothDrawingPairs = 20000;
// Blank pixels kept on each side of the picture by WidgetPoint.
constexpr double kMargin = 10;

const QColor kBeforeColour(160, 160, 160);
const QColor kAfterColour(208, 64, 42);
// Transformed objects whose sketch is keptUpright are drawn in this colour, apart from the rest in
// kAfterColour.
const QColor kUprightColour(128, 32, 200);
const QColor kWarningColour(176, 0, 0);
const QColor kMarkColour(16, 96, 192);
const QColor kNorthColour(48, 48, 48);

// The map-like offset (dx right, dy up) as a widget point from `origin`.
QPointF Offset(QPointF origin, double dx, double dy) { return {origin.x() + dx, origin.y() - dy}; }

// A filled arrowhead at `tip` pointing along the unit direction (dx right,
// dy up).
void DrawArrowhead(QPainter& painter, QPointF tip, double dx, double dy, double size) {
    // The base lies `size` back from the tip along the direction, and the two back corners sit
    // half a size to each side along the perpendicular (-dy, dx), making a triangle as wide as it
    // is long.
    const QPointF base = Offset(tip, -dx * size, -dy * size);
    const double nx = -dy * size / 2, ny = dx * size / 2;
    painter.drawPolygon(QPolygonF({tip, Offset(base, nx, ny), Offset(base, -nx, -ny)}));
}

// `text` on a pale ground, readable over the map.
void DrawLabel(QPainter& painter, const QRectF& box, const QString& text) {
    // The pale ground reaches two pixels past the text box on each side.
    painter.fillRect(box.adjusted(-2, 0, 2, 0), QColor(255, 255, 255, 210));
    painter.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

PreviewWidget::PreviewWidget(QWidget* parent) : QWidget(parent) {
    // paintEvent fills the whole rectangle before anything else, which opaque painting needs.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTip(QStringLiteral("ホイールで拡大・縮小、ドラッグで移動、ダブルクリックで全体表示"));
}

PreviewWidget::~PreviewWidget() {
    // Wait for the reader before anything it may post to goes away.
    m_reader = std::jthread();
}

void PreviewWidget::SetMap(const QString& inName) {
    FolderListings listings;
    // The map file is the inMif path derived from inName; its size and modification time form the
    // stamp compared below.
    const std::string path = DeriveMapFileNames(inName.toStdString(), "", listings).inMif;
    const FileStatus status = StatusOf(path);
    const MapStamp stamp{status.size, status.modifiedNanoseconds};
    // The same map is read again only when the last reading failed or the
    // file has changed since.
    if (inName == m_mapName && m_mapFailure.isEmpty() && stamp == m_mapStamp) return;
    m_reader = std::jthread();  // stops and waits for the reading of another map
    // Posts carry this generation, and Receive drops any from an older one.
    const uint64_t generation = ++m_generation;
    m_mapName = inName;
    m_mapStamp = stamp;
    m_ended = false;
    // Sample, progress and zoom are reset together, so until the first post the widget shows the
    // loading text.
    m_sample.reset();
    m_mapFailure.clear();
    m_bytesRead = 0;
    m_zoom.reset();

    // A fresh flag per reading, shared with the thread, is true while a posted picture waits on
    // the GUI thread; meanwhile the reader skips further partial posts.
    m_snapshotWaiting = std::make_shared<std::atomic<bool>>(false);
    m_reader = std::jthread([this, generation, path, waiting = m_snapshotWaiting](std::stop_token stop) {
        const auto post = [this, generation, waiting](std::shared_ptr<const MapSample> sample, uint64_t bytesRead,
                                                      bool ended, const QString& failure) {
            waiting->store(true);
            // Runs Receive on the GUI thread through its event loop, clearing the flag just
            // before.
            QMetaObject::invokeMethod(
                this,
                [=, this] {
                    waiting->store(false);
                    Receive(generation, sample, bytesRead, ended, failure);
                },
                Qt::QueuedConnection);
        };
        try {
            InputFile mif(path);
            MapSample sample(kSampleLimits);
            uint64_t bytesRead = 0;
            int intervals = 0;
            // SampleMap pulls bytes through the read callback, which counts them for the progress,
            // and calls the second callback each kRedrawInterval with the sample so far; only a
            // complete result is posted as the ended one.
            const bool complete = SampleMap(
                [&](char* buffer, size_t size) {
                    const size_t count = mif.Read(buffer, size);
                    bytesRead += count;
                    return count;
                },
                sample, stop, kRedrawInterval, [&](const MapSample& soFar, uint64_t bytes) {
                    // While the window draws one picture, reading goes on
                    // without piling up others.
                    if (RedrawAt(++intervals) && !waiting->load()) {
                        // The partial sample is posted as a copy so the reader goes on adding to
                        // its own.
                        post(std::make_shared<MapSample>(soFar), bytes, false, {});
                    }
                });
            if (complete) post(std::make_shared<MapSample>(std::move(sample)), bytesRead, true, {});
        } catch (const std::exception& failure) {
            // A failure is posted with no sample and ended set, unless the reading was being
            // stopped.
            if (!stop.stop_requested()) post(nullptr, 0, true, QString::fromStdString(failure.what()));
        }
    });
    // Rebuild runs at once, so the old picture goes without waiting for the reader.
    Rebuild();
}

// Does nothing once reading has ended; otherwise the name is cleared so a later SetMap with the
// same name reads again instead of matching the stamp.
void PreviewWidget::StopReading() {
    if (m_ended) return;
    m_reader.request_stop();
    m_mapName.clear();
}

void PreviewWidget::SetTransform(const CoordinateTransform& transform, bool exactShapes) {
    m_transform = transform;
    m_exactShapes = exactShapes;
    // m_hasTransform lets Rebuild draw; a transform also clears any message from SetMessage.
    m_hasTransform = true;
    m_message.clear();
    Rebuild();
}

void PreviewWidget::SetWarning(const QString& warning) {
    m_warning = warning;
    // Only a repaint: DrawMarks draws the warning over the picture, which stays the same.
    update();
}

void PreviewWidget::SetMessage(const QString& message) {
    m_message = message;
    Rebuild();
}

// A message from SetMessage comes first, then a map reading failure, then a drawing failure.
QString PreviewWidget::ShownMessage() const {
    if (!m_message.isEmpty()) return m_message;
    if (!m_mapFailure.isEmpty()) return m_mapFailure;
    return m_drawFailure;
}

void PreviewWidget::Receive(uint64_t generation, std::shared_ptr<const MapSample> sample, uint64_t bytesRead,
                            bool ended, const QString& failure) {
    if (generation != m_generation) return;  // from a map no longer shown
    // A failure post has no sample, so the last partial sample stays, but Rebuild draws nothing
    // while m_mapFailure is set.
    if (sample) m_sample = std::move(sample);
    m_bytesRead = bytesRead;
    m_ended = ended;
    m_mapFailure = failure;
    Rebuild();
}

void PreviewWidget::Rebuild() {
    // Results are cleared first, so any missing condition (no sample, no transform, a message or a
    // map failure) leaves an empty view and paintEvent shows text instead.
    m_before.clear();
    m_after.clear();
    m_view = Extent{};
    m_uprightObjects = 0;
    m_drawFailure.clear();
    if (m_sample && m_hasTransform && m_message.isEmpty() && m_mapFailure.isEmpty()) {
        try {
            Extent maps;
            // Both sketches add to the same `maps` extent, so before and after share one view,
            // which PictureExtent takes from that extent and the transform centre.
            m_before = SketchSample(*m_sample, CoordinateTransform{}, maps);
            m_after = SketchSample(*m_sample, m_transform, maps, m_exactShapes);
            m_view = PictureExtent(maps, {m_transform.centreP, m_transform.centreQ});
        } catch (const std::exception& failure) {
            // A turned map beyond the range of numbers: nothing to draw.
            m_before.clear();
            m_after.clear();
            m_view = Extent{};
            m_drawFailure = QString::fromStdString(failure.what());
        }
    }
    // Counts the transformed objects kept upright, for the key and the status line.
    for (const Sketch& sketch : m_after) m_uprightObjects += sketch.keptUpright ? 1 : 0;
    Layout();
    emit PictureChanged();
}

void PreviewWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void PreviewWidget::Layout() {
    // Widget points depend on size, view and zoom, so any change of those maps all three drawings
    // again: the before picture, the after objects not kept upright, and those kept upright.
    m_drawnBefore = Draw(m_before);
    m_drawnAfter = Draw(m_after, 0);
    m_drawnUpright = Draw(m_after, 1);
    update();
}

PreviewWidget::Drawing PreviewWidget::Draw(const std::vector<Sketch>& sketches, int keptUpright) const {
    Drawing drawing;
    for (const Sketch& sketch : sketches) {
        // A negative keptUpright takes every sketch; 0 or 1 takes only the sketches whose flag is
        // false or true.
        if (keptUpright >= 0 && sketch.keptUpright != (keptUpright == 1)) continue;
        for (const auto& [outlines, into] : {std::pair{&sketch.lines, &drawing.lines}, std::pair{&sketch.rings, &drawing.rings}}) {
            for (const auto& outline : *outlines) {
                QPolygonF polygon;
                polygon.reserve(static_cast<qsizetype>(outline.size()));
                for (const MapPair& pair : outline) polygon << WidgetPoint(pair.p, pair.q);
                into->push_back(std::move(polygon));
            }
        }
        for (const MapPair& pair : sketch.points) drawing.points.push_back(WidgetPoint(pair.p, pair.q));
    }
    return drawing;
}

QPointF PreviewWidget::WidgetPoint(double p, double q) const {
    if (m_view.empty) return {};
    // Fits the view inside kMargin with one scale for both axes, centres the spare room and flips
    // q so larger q is higher; e.g. a view 200 by 100 in a 420 by 220 widget gives an area of 400
    // by 200, scale 2 and no spare room. m_zoom applies last, in widget pixels.
    const QRectF area = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const double width = m_view.maxP - m_view.minP, height = m_view.maxQ - m_view.minQ;
    const double scale = std::min(area.width() / width, area.height() / height);
    const double left = area.left() + (area.width() - width * scale) / 2;
    const double top = area.top() + (area.height() - height * scale) / 2;
    return m_zoom.map(QPointF(left + (p - m_view.minP) * scale, top + (m_view.maxQ - q) * scale));
}

void PreviewWidget::wheelEvent(QWheelEvent* event) {
    if (m_view.empty) return;
    // About the pointer: the map under it stays under it.
    const double factor = std::pow(1.25, event->angleDelta().y() / 120.0);
    const QPointF at = event->position();
    m_zoom = m_zoom * QTransform::fromTranslate(-at.x(), -at.y()) * QTransform::fromScale(factor, factor) *
             QTransform::fromTranslate(at.x(), at.y());
    Layout();
    event->accept();
}

void PreviewWidget::mousePressEvent(QMouseEvent* event) {
    // Only the start of a left-button drag is kept; mouseMoveEvent pans by the movement since the
    // last event.
    if (event->button() == Qt::LeftButton) m_dragFrom = event->position();
}

void PreviewWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || m_view.empty) return;
    const QPointF by = event->position() - m_dragFrom;
    m_dragFrom = event->position();
    // The pan applies after the existing zoom, so it moves by screen pixels whatever the zoom.
    m_zoom = m_zoom * QTransform::fromTranslate(by.x(), by.y());
    Layout();
}

void PreviewWidget::mouseDoubleClickEvent(QMouseEvent*) {
    // Drops zoom and pan, back to the fitted view.
    m_zoom.reset();
    Layout();
}

// One polygon per transformed object holding all its vertices in widget coordinates, lines and
// rings first, then points.
QList<QPolygonF> PreviewWidget::TurnedVertices() const {
    QList<QPolygonF> objects;
    for (const Sketch& sketch : m_after) {
        QPolygonF vertices;
        for (const auto* outlines : {&sketch.lines, &sketch.rings}) {
            for (const auto& outline : *outlines) {
                for (const MapPair& pair : outline) vertices << WidgetPoint(pair.p, pair.q);
            }
        }
        for (const MapPair& pair : sketch.points) vertices << WidgetPoint(pair.p, pair.q);
        objects << vertices;
    }
    return objects;
}

void PreviewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(rect().topLeft(), rect().topRight());

    const QString message = ShownMessage();
    // With a message, or with no view, text replaces the picture: the message, else 読み込み中… while a
    // map is set, else nothing.
    if (!message.isEmpty() || m_view.empty) {
        painter.setPen(Qt::black);
        const QString text = !message.isEmpty() ? message
                             : m_mapName.isEmpty() ? QString()
                                                   : QStringLiteral("読み込み中…");
        painter.drawText(QRectF(rect()).adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, text);
        return;
    }
    // Antialiasing only for samples up to kSmoothDrawingPairs vertex pairs; the marks are always
    // smooth.
    painter.setRenderHint(QPainter::Antialiasing, m_sample->Pairs().size() <= kSmoothDrawingPairs);
    // Before first, then after, then the upright objects, so the transformed shapes lie on top.
    DrawMap(painter, m_drawnBefore, kBeforeColour);
    DrawMap(painter, m_drawnAfter, kAfterColour);
    DrawMap(painter, m_drawnUpright, kUprightColour);
    painter.setRenderHint(QPainter::Antialiasing, true);
    DrawMarks(painter);
}

void PreviewWidget::DrawMap(QPainter& painter, const Drawing& drawing, const QColor& colour) const {
    // Outline by outline with a cosmetic pen: the quick way for many vertices.
    QPen pen(colour, 1.2);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const QPolygonF& line : drawing.lines) painter.drawPolyline(line);
    for (const QPolygonF& ring : drawing.rings) painter.drawPolygon(ring);
    // Points become circles of 2.5 pixels radius.
    for (const QPointF& point : drawing.points) painter.drawEllipse(point, 2.5, 2.5);
}

void PreviewWidget::DrawMarks(QPainter& painter) const {
    const QFontMetrics metrics(font());
    const QRectF inside = QRectF(rect()).adjusted(4, 4, -4, -4);

    // The centre: a cross and its X and Y; at the border, pointing, when it
    // lies outside the picture.
    const QPointF centre = WidgetPoint(m_transform.centreP, m_transform.centreQ);
    // The mark is the centre clamped to 12 pixels inside the inner border; when the centre lies
    // outside, an arrow at the clamped spot points toward it.
    const bool centreShown = inside.contains(centre);
    const QPointF mark(std::clamp(centre.x(), inside.left() + 12, inside.right() - 12),
                       std::clamp(centre.y(), inside.top() + 12, inside.bottom() - 12));
    QPen pen(kMarkColour, 1.5);
    painter.setPen(pen);
    painter.setBrush(kMarkColour);
    QString label = QString::fromStdString(CentreLabel(m_transform));
    if (centreShown) {
        painter.drawLine(Offset(mark, -8, 0), Offset(mark, 8, 0));
        painter.drawLine(Offset(mark, 0, -8), Offset(mark, 0, 8));
    } else {
        const QPointF toward = centre - mark;
        const double length = std::hypot(toward.x(), toward.y());
        // dy flips sign because widget y grows downward while Offset and DrawArrowhead take dy as
        // upward.
        const double dx = toward.x() / length, dy = -toward.y() / length;
        painter.drawLine(Offset(mark, -dx * 10, -dy * 10), mark);
        DrawArrowhead(painter, mark, dx, dy, 8);
        label = QStringLiteral("中心 ") + label;
    }
    QRectF labelBox = metrics.boundingRect(label);
    // The label sits above and right of the mark, moving to its left when it would pass the right
    // border and below it when it would pass the top.
    labelBox.moveTopLeft(Offset(mark, 10, 8 + labelBox.height()));
    if (labelBox.right() > inside.right()) labelBox.moveRight(mark.x() - 10);
    if (labelBox.top() < inside.top()) labelBox.moveTop(mark.y() + 8);
    DrawLabel(painter, labelBox, label);

    // The turn: an arc from north by the angle, its arrowhead showing the
    // sense, and the angle beside it.
    const double turn = TurnDegrees(m_transform);
    const double radius = 36;
    painter.setBrush(Qt::NoBrush);
    QPolygonF arc;
    // The arc runs from 90 degrees, straight up in Offset's frame, through `turn` degrees at
    // radius 36 about the mark.
    for (const MapPair& point : ArcPoints(0, 0, radius, 90, turn)) arc << Offset(mark, point.p, point.q);
    painter.drawPolyline(arc);
    const double end = (90 + turn) * std::numbers::pi / 180;
    const double sense = turn < 0 ? -1 : 1;
    painter.setBrush(kMarkColour);
    // The arrowhead follows the tangent (-sin, cos) of the end angle, reversed for a negative,
    // clockwise turn; a turn of 30 ends at 120 degrees and points toward the lower left.
    DrawArrowhead(painter, arc.back(), -std::sin(end) * sense, std::cos(end) * sense, 9);
    const QString angle = TurnCaption();
    QRectF angleBox = metrics.boundingRect(angle);
    angleBox.moveCenter(Offset(mark, 0, radius + 8 + angleBox.height() / 2));
    // The caption sits above the arc, or below it when it would pass the top border.
    if (angleBox.top() < inside.top()) angleBox.moveCenter(Offset(mark, 0, -radius - 8 - angleBox.height() / 2));
    DrawLabel(painter, angleBox, angle);

    // North: survey X points up, Y to the right.
    const QPointF foot(inside.left() + 18, inside.top() + 64);
    painter.setPen(QPen(kNorthColour, 1.5));
    painter.setBrush(kNorthColour);
    painter.drawLine(foot, Offset(foot, 0, 34));
    DrawArrowhead(painter, Offset(foot, 0, 44), 0, 1, 10);
    painter.drawText(QRectF(foot.x() - 10, foot.y() - 62, 20, 16), Qt::AlignCenter, QStringLiteral("X"));
    painter.drawLine(foot, Offset(foot, 22, 0));
    DrawArrowhead(painter, Offset(foot, 30, 0), 1, 0, 8);
    painter.drawText(QRectF(foot.x() + 32, foot.y() - 8, 16, 16), Qt::AlignCenter, QStringLiteral("Y"));

    // The key, each swatch beside its own label, and the message line.
    const double lineHeight = metrics.height();
    std::vector<std::pair<QColor, QString>> keys = {{kBeforeColour, QStringLiteral("変換前")},
                                                    {kAfterColour, QStringLiteral("変換後")}};
    // The third key only shows when some object is kept upright.
    if (m_uprightObjects > 0) keys.emplace_back(kUprightColour, QStringLiteral("形が変わる図形"));
    double keyWidth = 0;
    for (const auto& key : keys) keyWidth = std::max(keyWidth, double(metrics.horizontalAdvance(key.second)));
    // The key block is right-aligned at the bottom, as wide as the widest label plus room for the
    // 24-pixel swatch.
    const double keyLeft = inside.right() - keyWidth - 34;
    double keyTop = inside.bottom() - double(keys.size()) * lineHeight;
    for (const auto& [colour, text] : keys) {
        painter.fillRect(QRectF(keyLeft - 2, keyTop, keyWidth + 36, lineHeight), QColor(255, 255, 255, 210));
        painter.setPen(QPen(colour, 2));
        painter.drawLine(QPointF(keyLeft, keyTop + lineHeight / 2), QPointF(keyLeft + 24, keyTop + lineHeight / 2));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(keyLeft + 30, keyTop, keyWidth + 4, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
        keyTop += lineHeight;
    }
    painter.setPen(Qt::black);
    // The status line takes the bottom left, ending before the key.
    painter.drawText(QRectF(inside.left() + 4, inside.bottom() - lineHeight - 2, keyLeft - inside.left() - 8, lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, StatusText());
    if (!m_warning.isEmpty()) {
        painter.setPen(kWarningColour);
        // Two lines at the top, starting right of the north arrow's X label.
        const QRectF line(inside.left() + 60, inside.top(), inside.width() - 64, lineHeight * 2);
        painter.fillRect(line, QColor(255, 255, 255, 210));
        painter.drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_warning);
    }
}

QString PreviewWidget::TurnCaption() const {
    // A negative turn reads as clockwise, zero or positive as counter-clockwise.
    const double turn = TurnDegrees(m_transform);
    return QString::fromStdString(TurnLabel(turn)) +
           (turn < 0 ? QStringLiteral("（時計回り）") : QStringLiteral("（反時計回り）"));
}

QString PreviewWidget::StatusText() const {
    if (!m_sample) return {};
    // Counts use Japanese digit grouping, e.g. 12345 as 12,345.
    const QLocale locale(QLocale::Japanese, QLocale::Japan);
    QString status;
    // While reading, with a known size, the status is the percentage of bytes read, e.g. 300 of
    // 1200 gives 25%; the size test also keeps the division from being by zero.
    if (!m_ended && m_mapStamp.bytes > 0) {
        status = QStringLiteral("読み込み中 %1%").arg(100 * m_bytesRead / m_mapStamp.bytes);
    } else if (m_sample->Thinned()) {
        status = QStringLiteral("図形 %1 のうち %2 を表示（間引き）")
                     .arg(locale.toString(static_cast<qulonglong>(m_sample->ObjectsSeen())),
                          locale.toString(static_cast<qulonglong>(m_sample->Objects().size())));
    } else {
        status = QStringLiteral("図形 %1").arg(locale.toString(static_cast<qulonglong>(m_sample->ObjectsSeen())));
    }
    if (m_uprightObjects > 0) {
        status += QStringLiteral("　形が変わる図形 %1").arg(locale.toString(m_uprightObjects));
    }
    return status;
}

}  // namespace helmert
