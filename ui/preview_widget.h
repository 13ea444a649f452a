#pragma once

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QTransform>
#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "preview/map_sample.h"
#include "preview/map_sketch.h"
#include "transforms/coordinate_transform.h"

namespace helmert {

// The preview of a turn: the input map in grey and the turned map in colour
// on one canvas fitted to both, the centre marked by a cross with its X and
// Y, an arc arrow of the turn with its sense and a north arrow for X (survey
// X points up, the first number of a pair to the right). Objects drawn from
// an upright box are drawn as the output will state them: turned with exact
// shapes, otherwise upright in a colour of their own, counted in the message
// line. The wheel zooms about the pointer, a drag pans, a double click shows
// the whole map again. The map is read in a background
// thread into a bounded sample (MapSample), drawn as it arrives and redrawn
// whole when it is complete; a new map name stops the reading of the old one.
class PreviewWidget : public QWidget {
    Q_OBJECT

public:
    explicit PreviewWidget(QWidget* parent = nullptr);
    // Stops the reading and waits for it.
    ~PreviewWidget() override;

    // Shows the map named `inName` (any name of its pair, as the conversion
    // takes it). Starts reading it unless it is the map already read or being
    // read, and its file has not changed since (a failed reading is tried
    // again).
    void SetMap(const QString& inName);
    // Asks the reading to stop without waiting; the next SetMap reads again.
    void StopReading();
    // Draws the turn of `transform`, in place of any message.
    void SetTransform(const CoordinateTransform& transform, bool exactShapes = false);
    // A warning shown in the message line over the picture (empty for none).
    void SetWarning(const QString& warning);
    // Shows `message` in place of the picture until the next SetTransform.
    void SetMessage(const QString& message);

    // What a person sees: the message shown in place of the picture (a field
    // or the map that cannot be read), empty while a picture is drawn.
    QString ShownMessage() const;
    // The warning over the picture (SetWarning).
    QString Warning() const { return m_warning; }
    // True once the whole map has been read (or has failed).
    bool ReadingEnded() const { return m_ended; }
    // Where the map pair (p, q) is drawn in the widget.
    QPointF WidgetPoint(double p, double q) const;
    // The turned objects' vertices as drawn, one list for each object.
    QList<QPolygonF> TurnedVertices() const;
    // The turned objects that keep an upright box, among those drawn.
    int UprightObjects() const { return m_uprightObjects; }
    // The angle beside the arc arrow, with the sense of the turn:
    // "+20°00′00″（反時計回り）", "-0°30′00″（時計回り）".
    QString TurnCaption() const;
    // The message line under the picture: the objects read or drawn (for a
    // sample of a large map, how many of how many), and those whose shape
    // changes.
    QString StatusText() const;

signals:
    // The picture or the message changed.
    void PictureChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Receive(uint64_t generation, std::shared_ptr<const MapSample> sample, uint64_t bytesRead, bool ended,
                 const QString& failure);
    // The outlines of one map in widget coordinates.
    struct Drawing {
        std::vector<QPolygonF> lines, rings;
        std::vector<QPointF> points;
    };

    void Rebuild();
    void Layout();
    Drawing Draw(const std::vector<Sketch>& sketches, int keptUpright = -1) const;
    void DrawMap(class QPainter& painter, const Drawing& drawing, const QColor& colour) const;
    void DrawMarks(class QPainter& painter) const;

    // The size and time of change of a map's .MIF when its reading began.
    struct MapStamp {
        uint64_t bytes = 0;
        int64_t changed = 0;
        bool operator==(const MapStamp&) const = default;
    };

    QString m_mapName;
    MapStamp m_mapStamp;
    uint64_t m_generation = 0;
    std::jthread m_reader;
    // Set while a picture of the map being read waits to be drawn; the
    // reader sends no other until it is.
    std::shared_ptr<std::atomic<bool>> m_snapshotWaiting;
    bool m_ended = false;
    uint64_t m_bytesRead = 0;
    QString m_mapFailure;
    std::shared_ptr<const MapSample> m_sample;

    bool m_hasTransform = false;
    CoordinateTransform m_transform;
    bool m_exactShapes = false;
    QString m_message;
    QString m_drawFailure;  // why the turned map cannot be drawn
    QString m_warning;
    int m_uprightObjects = 0;
    // Zoom and pan over the picture fitted to the widget.
    QTransform m_zoom;
    QPointF m_dragFrom;

    std::vector<Sketch> m_before, m_after;
    Extent m_view;
    Drawing m_drawnBefore, m_drawnAfter, m_drawnUpright;
};

}  // namespace helmert
