#include "control_point_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>

#include "base/error.h"
#include "numbers/coordinate_format.h"
#include "numbers/number_syntax.h"

namespace helmert {
namespace {

// The table's columns: the name, then X before Y as surveyors write them.
enum Column { kName, kMapX, kMapY, kTargetX, kTargetY, kColumns };

QString Number(double value, int decimals = 4) { return QString::number(value, 'f', decimals); }

// The shortest text that reads back as `value`.
QString Exact(double value) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString AngleText(double degrees) {
    const double tenThousandths = std::round(std::abs(degrees) * 3600e4);
    const double whole = std::floor(tenThousandths / 3600e4);
    const double rest = tenThousandths - whole * 3600e4;
    const double minutes = std::floor(rest / 60e4);
    const double seconds = (rest - minutes * 60e4) / 1e4;
    return QStringLiteral("%1%2°%3′%4″")
        .arg(degrees < 0 && tenThousandths > 0 ? QStringLiteral("-") : QString())
        .arg(whole, 0, 'f', 0)
        .arg(minutes, 2, 'f', 0, u'0')
        .arg(seconds, 7, 'f', 4, u'0');
}

}  // namespace

ControlPointDialog::ControlPointDialog(FileChooser chooseFile, QWidget* parent)
    : QDialog(parent), m_chooseFile(std::move(chooseFile)) {
    setObjectName(QStringLiteral("ControlPointDialog"));
    setWindowTitle(QStringLiteral("基準点"));
    setFont(WindowFont());
    resize(640, 520);

    m_points = new QTableWidget(0, kColumns, this);
    m_points->setObjectName(QStringLiteral("points"));
    m_points->setHorizontalHeaderLabels({QStringLiteral("点名"), QStringLiteral("旧X"), QStringLiteral("旧Y"),
                                         QStringLiteral("新X"), QStringLiteral("新Y")});
    m_points->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* paste = button("pasteButton", QStringLiteral("貼り付け"));
    QPushButton* open = button("openButton", QStringLiteral("開く…"));
    QPushButton* save = button("saveButton", QStringLiteral("保存…"));
    QPushButton* add = button("addRowButton", QStringLiteral("行の追加"));
    QPushButton* remove = button("removeRowButton", QStringLiteral("行の削除"));

    m_model = new QComboBox(this);
    m_model->setObjectName(QStringLiteral("model"));
    m_model->addItem(QStringLiteral("剛体（回転と平行移動）"));
    m_model->addItem(QStringLiteral("相似（回転、縮尺と平行移動）"));

    m_residuals = new QTableWidget(0, 8, this);
    m_residuals->setObjectName(QStringLiteral("residuals"));
    m_residuals->setHorizontalHeaderLabels({QStringLiteral("点名"), QStringLiteral("残差X"), QStringLiteral("残差Y"),
                                            QStringLiteral("残差"), QStringLiteral("除外残差X"),
                                            QStringLiteral("除外残差Y"), QStringLiteral("除外残差"),
                                            QStringLiteral("判定")});
    m_residuals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_residuals->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_summary->setMinimumHeight(4 * m_summary->fontMetrics().lineSpacing() + 4);
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_apply = button("applyButton", QStringLiteral("適用"));
    QPushButton* close = button("closeButton", QStringLiteral("閉じる"));

    auto* fileRow = new QHBoxLayout;
    for (QWidget* widget : {static_cast<QWidget*>(paste), static_cast<QWidget*>(open), static_cast<QWidget*>(save),
                            static_cast<QWidget*>(add), static_cast<QWidget*>(remove)}) {
        fileRow->addWidget(widget);
    }
    fileRow->addStretch();
    fileRow->addWidget(new QLabel(QStringLiteral("モデル："), this));
    fileRow->addWidget(m_model);
    auto* endRow = new QHBoxLayout;
    endRow->addStretch();
    endRow->addWidget(m_apply);
    endRow->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_points, 3);
    layout->addLayout(fileRow);
    layout->addWidget(m_summary, 0);
    layout->addWidget(m_residuals, 2);
    layout->addLayout(endRow);

    connect(paste, &QPushButton::clicked, this, &ControlPointDialog::Paste);
    connect(open, &QPushButton::clicked, this, &ControlPointDialog::Open);
    connect(save, &QPushButton::clicked, this, &ControlPointDialog::Save);
    connect(add, &QPushButton::clicked, this, &ControlPointDialog::AddRow);
    connect(remove, &QPushButton::clicked, this, &ControlPointDialog::RemoveRows);
    connect(m_points, &QTableWidget::cellChanged, this, &ControlPointDialog::Refit);
    connect(m_points->model(), &QAbstractItemModel::rowsRemoved, this, &ControlPointDialog::Refit);
    connect(m_model, &QComboBox::currentIndexChanged, this, &ControlPointDialog::Refit);
    connect(m_apply, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    Refit();
}

std::vector<ControlPoint> ControlPointDialog::Points() const {
    std::vector<ControlPoint> points;
    for (int row = 0; row < m_points->rowCount(); ++row) {
        QString cells[kColumns];
        bool empty = true;
        for (int column = 0; column < kColumns; ++column) {
            const QTableWidgetItem* item = m_points->item(row, column);
            cells[column] = item ? item->text().trimmed() : QString();
            if (!cells[column].isEmpty()) empty = false;
        }
        if (empty) continue;
        const std::string where = "行 " + std::to_string(row + 1) + ": ";
        if (cells[kName].isEmpty()) throw Error(where + "点名がありません");
        ControlPoint point;
        point.name = cells[kName].toStdString();
        const std::pair<Column, double*> numbers[] = {{kMapY, &point.p},
                                                      {kMapX, &point.q},
                                                      {kTargetY, &point.targetP},
                                                      {kTargetX, &point.targetQ}};
        for (const auto& [column, value] : numbers) {
            const std::string text = cells[column].toStdString();
            try {
                if (!ScanCoordinate(text, *value)) throw Error(NotAFloatMessage(text));
            } catch (const Error& error) {
                throw Error(where + error.what());
            }
        }
        points.push_back(point);
    }
    return points;
}

void ControlPointDialog::SetPoints(const std::vector<ControlPoint>& points, bool append) {
    m_filling = true;
    if (!append) m_points->setRowCount(0);
    // Appended rows go after the last filled row.
    int row = m_points->rowCount();
    while (append && row > 0) {
        bool empty = true;
        for (int column = 0; column < kColumns; ++column) {
            const QTableWidgetItem* item = m_points->item(row - 1, column);
            if (item && !item->text().trimmed().isEmpty()) empty = false;
        }
        if (!empty) break;
        --row;
    }
    m_points->setRowCount(row + static_cast<int>(points.size()));
    for (const ControlPoint& point : points) {
        const QString cells[kColumns] = {QString::fromStdString(point.name), Exact(point.q), Exact(point.p),
                                         Exact(point.targetQ), Exact(point.targetP)};
        for (int column = 0; column < kColumns; ++column) {
            m_points->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
        ++row;
    }
    m_filling = false;
    Refit();
}

void ControlPointDialog::PasteText(const QString& text) {
    try {
        SetPoints(ParseControlPoints(text.toStdString(), "貼り付け"), true);
    } catch (const Error& error) {
        ShowFailure(QString::fromStdString(error.what()));
    }
}

void ControlPointDialog::Paste() { PasteText(QApplication::clipboard()->text()); }

void ControlPointDialog::Open() {
    const std::optional<QString> chosen = m_chooseFile(this, FileDialogKind::kOpen, m_lastName);
    if (!chosen) return;
    m_lastName = *chosen;
    try {
        SetPoints(ReadControlPointFile(chosen->toStdString()), false);
    } catch (const Error& error) {
        ShowFailure(QString::fromStdString(error.what()));
    }
}

void ControlPointDialog::Save() {
    std::vector<ControlPoint> points;
    try {
        points = Points();
    } catch (const Error& error) {
        ShowFailure(QString::fromStdString(error.what()));
        return;
    }
    const std::optional<QString> chosen = m_chooseFile(this, FileDialogKind::kSave, m_lastName);
    if (!chosen) return;
    m_lastName = *chosen;
    // Written beside the old file and moved into place, so a failure never
    // leaves half a file.
    QSaveFile file(*chosen);
    const QByteArray bytes = QByteArray::fromStdString(FormatControlPoints(points));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ShowFailure(*chosen + QStringLiteral(" に書き込めません"));
    }
}

void ControlPointDialog::AddRow() { m_points->setRowCount(m_points->rowCount() + 1); }

void ControlPointDialog::RemoveRows() {
    QList<int> rows;
    for (const QTableWidgetSelectionRange& range : m_points->selectedRanges()) {
        for (int row = range.topRow(); row <= range.bottomRow(); ++row) rows.append(row);
    }
    if (rows.isEmpty() && m_points->currentRow() >= 0) rows.append(m_points->currentRow());
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) m_points->removeRow(row);
}

void ControlPointDialog::Refit() {
    if (m_filling) return;
    m_estimate.reset();
    m_residuals->setRowCount(0);
    std::vector<ControlPoint> points;
    try {
        points = Points();
        if (points.empty()) {
            m_summary->setText(QStringLiteral("基準点を入力するか、貼り付けるか、ファイルから読んでください。"));
            m_apply->setEnabled(false);
            return;
        }
        m_estimate = EstimateHelmert(points, m_model->currentIndex() == 1 ? HelmertModel::kSimilarity
                                                                          : HelmertModel::kRigid);
    } catch (const Error& error) {
        m_summary->setText(QString::fromStdString(error.what()));
        m_apply->setEnabled(false);
        return;
    }
    const HelmertEstimate& e = *m_estimate;
    QStringList lines;
    QString rotation = QStringLiteral("回転角 ") + AngleText(e.rotationDegrees);
    if (e.rotationErrorDegrees) rotation += QStringLiteral(" ± %1″").arg(*e.rotationErrorDegrees * 3600, 0, 'f', 4);
    if (e.model == HelmertModel::kSimilarity) {
        rotation += QStringLiteral("　縮尺 %1 (%2 ppm)").arg(e.scale, 0, 'f', 10).arg((e.scale - 1) * 1e6, 0, 'f', 4);
        if (e.scaleError) rotation += QStringLiteral(" ± %1 ppm").arg(*e.scaleError * 1e6, 0, 'f', 4);
    }
    lines << rotation;
    lines << QStringLiteral("移動量 X %1　Y %2　σ0 %3　冗長度 %4")
                 .arg(Number(e.tq), Number(e.tp), e.sigma0 ? Number(*e.sigma0) : QStringLiteral("なし"))
                 .arg(e.redundancy);
    if (e.rotation) {
        lines << QStringLiteral("中心 X %1　Y %2 のまわりの回転として適用します")
                     .arg(Number(e.rotation->centreX), Number(e.rotation->centreY));
    } else {
        lines << QStringLiteral("中心と方位角だけでは表せないため、縮尺と移動量も設定ファイルに保存します");
    }
    if (e.criticalValue) {
        lines << QStringLiteral("%1（有意水準 %2、棄却限界値 %3）で点を判定します")
                     .arg(e.rule == FlagRule::kWTest ? QStringLiteral("w 検定") : QStringLiteral("τ 検定"))
                     .arg(e.alpha)
                     .arg(*e.criticalValue, 0, 'f', 3);
    } else if (e.tolerance) {
        lines << QStringLiteral("許容値 %1（除外残差がこれを超える点に印を付けます）").arg(Number(*e.tolerance));
    } else if (e.points.size() >= 4) {
        lines << QStringLiteral("冗長度が足りないため、点の判定はしません");
    } else {
        lines << QStringLiteral("4 点未満のため、点の判定はしません");
    }
    m_summary->setText(lines.join(u'\n'));

    m_residuals->setRowCount(static_cast<int>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        const PointFit& fit = e.points[i];
        const int row = static_cast<int>(i);
        QStringList cells = {QString::fromStdString(points[i].name), Number(fit.residual.q), Number(fit.residual.p),
                             Number(std::hypot(fit.residual.p, fit.residual.q))};
        if (fit.leaveOneOut) {
            cells << Number(fit.leaveOneOut->q) << Number(fit.leaveOneOut->p)
                  << Number(std::hypot(fit.leaveOneOut->p, fit.leaveOneOut->q));
        } else {
            cells << QStringLiteral("-") << QStringLiteral("-") << QStringLiteral("-");
        }
        cells << (fit.flagged ? QStringLiteral("要確認") : QString());
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (fit.flagged) item->setBackground(QColor(255, 200, 200));
            m_residuals->setItem(row, column, item);
        }
    }
    m_apply->setEnabled(true);
}

void ControlPointDialog::ShowFailure(const QString& message) {
    QMessageBox box(QMessageBox::Critical, windowTitle(), message, QMessageBox::Ok, this);
    box.exec();
}

}  // namespace helmert
