#include "control_point_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>

#include "base/error.h"
#include "numbers/coordinate_format.h"
#include "numbers/number_syntax.h"
#include "program.h"
#include "transforms/helmert_transform.h"

namespace helmert {
namespace {

// The 使用 check box stands after the text columns.
constexpr int kUseColumn = kPointTextColumns;
constexpr int kColumns = kPointTextColumns + 1;

const QColor kBadCell(255, 190, 190);
const QColor kRepeatedName(255, 225, 160);
const QColor kFlagged(255, 200, 200);
const QColor kExcluded(225, 225, 225);

// A value to `decimals` places; one that rounds to zero shows no sign.
QString Number(double value, int decimals = 4) {
    QString text = QString::number(value, 'f', decimals);
    if (text.startsWith(u'-') && text.count(u'0') == text.size() - 2) text.remove(0, 1);
    return text;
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

QTableWidgetItem* UseItem(bool used) {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(used ? Qt::Checked : Qt::Unchecked);
    item->setToolTip(QStringLiteral("外すと、この点を当てはめに使わず、残差だけを示します"));
    return item;
}

// One row of the table as the fit reads it.
struct TableRow {
    int row = 0;
    ControlPoint point;
    bool used = true;
};

}  // namespace

ControlPointDialog::ControlPointDialog(FileChooser chooseFile, QWidget* parent)
    : QDialog(parent), m_chooseFile(std::move(chooseFile)) {
    setObjectName(QStringLiteral("ControlPointDialog"));
    setWindowTitle(QStringLiteral("基準点"));
    setFont(WindowFont());
    resize(680, 560);

    m_points = new QTableWidget(0, kColumns, this);
    m_points->setObjectName(QStringLiteral("points"));
    m_points->setHorizontalHeaderLabels(PointColumnCaptions() << QStringLiteral("使用"));
    m_points->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_points->horizontalHeader()->setSectionResizeMode(kUseColumn, QHeaderView::ResizeToContents);
    m_points->setContextMenuPolicy(Qt::DefaultContextMenu);
    m_points->setToolTip(QStringLiteral("表計算ソフトから行を貼り付けるか、セルに入力します（Ctrl+V 貼り付け、Ctrl+C コピー、Delete 消去）"));
    m_points->installEventFilter(this);

    auto button = [this](const char* name, const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        b->setToolTip(tip);
        return b;
    };
    QPushButton* paste = button("pasteButton", QStringLiteral("貼り付け(&P)"),
                                QStringLiteral("クリップボードの行を、列の順か見出し行の列名で読み込みます"));
    QPushButton* open = button("openButton", QStringLiteral("開く(&O)…"),
                               QStringLiteral("基準点ファイル（CSV、TSV、テキスト; UTF-8 か Shift-JIS）を読み込みます"));
    QPushButton* save = button("saveButton", QStringLiteral("保存(&S)…"),
                               QStringLiteral("表を見出し行付きの CSV（UTF-8、BOM 付き）に保存します"));
    QPushButton* add = button("addRowButton", QStringLiteral("行の挿入(&I)"),
                              QStringLiteral("選んだ行の前に空の行を挿入します"));
    QPushButton* remove = button("removeRowButton", QStringLiteral("行の削除(&D)"),
                                 QStringLiteral("選んだ行を削除します"));

    m_model = new QComboBox(this);
    m_model->setObjectName(QStringLiteral("model"));
    m_model->addItem(QStringLiteral("剛体（回転と平行移動）"));
    m_model->addItem(QStringLiteral("相似（回転、縮尺と平行移動）"));
    m_model->setToolTip(QStringLiteral("当てはめる変換: 剛体は縮尺 1、相似は縮尺も求めます"));
    auto* modelLabel = new QLabel(QStringLiteral("モデル(&M)："), this);
    modelLabel->setBuddy(m_model);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_residuals = new QTableWidget(0, 8, this);
    m_residuals->setObjectName(QStringLiteral("residuals"));
    m_residuals->setHorizontalHeaderLabels({QStringLiteral("点名"), QStringLiteral("残差X"), QStringLiteral("残差Y"),
                                            QStringLiteral("残差"), QStringLiteral("除外残差X"),
                                            QStringLiteral("除外残差Y"), QStringLiteral("除外残差"),
                                            QStringLiteral("判定")});
    m_residuals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_residuals->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_residuals->setToolTip(QStringLiteral("残差は変換した旧座標から新座標を引いた値、除外残差はその点を除いた当てはめによる値です"));

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_summary->setMinimumHeight(5 * m_summary->fontMetrics().lineSpacing() + 4);
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_apply = button("applyButton", QStringLiteral("適用(&A)"),
                     QStringLiteral("当てはめた中心と方位角（と縮尺・移動量）を主画面に入れます"));
    QPushButton* close = button("closeButton", QStringLiteral("閉じる(&C)"),
                                QStringLiteral("表はそのまま残り、次に開いたときに戻ります"));

    m_menu = new QMenu(this);
    m_menu->addAction(QStringLiteral("コピー(&C)"), QKeySequence::Copy, this, &ControlPointDialog::Copy);
    m_menu->addAction(QStringLiteral("貼り付け(&P)"), QKeySequence::Paste, this, &ControlPointDialog::Paste);
    m_menu->addAction(QStringLiteral("消去(&E)"), QKeySequence::Delete, this, &ControlPointDialog::ClearCells);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("行の挿入(&I)"), this, &ControlPointDialog::InsertRows);
    m_menu->addAction(QStringLiteral("行の削除(&D)"), this, &ControlPointDialog::RemoveRows);

    auto* fileRow = new QHBoxLayout;
    for (QWidget* widget : {static_cast<QWidget*>(paste), static_cast<QWidget*>(open), static_cast<QWidget*>(save),
                            static_cast<QWidget*>(add), static_cast<QWidget*>(remove)}) {
        fileRow->addWidget(widget);
    }
    fileRow->addStretch();
    fileRow->addWidget(modelLabel);
    fileRow->addWidget(m_model);
    auto* endRow = new QHBoxLayout;
    endRow->addStretch();
    endRow->addWidget(m_apply);
    endRow->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_points, 3);
    layout->addWidget(m_message, 0);
    layout->addLayout(fileRow);
    layout->addWidget(m_summary, 0);
    layout->addWidget(m_residuals, 2);
    layout->addLayout(endRow);

    connect(paste, &QPushButton::clicked, this, &ControlPointDialog::Paste);
    connect(open, &QPushButton::clicked, this, &ControlPointDialog::Open);
    connect(save, &QPushButton::clicked, this, &ControlPointDialog::Save);
    connect(add, &QPushButton::clicked, this, &ControlPointDialog::InsertRows);
    connect(remove, &QPushButton::clicked, this, &ControlPointDialog::RemoveRows);
    connect(m_points, &QTableWidget::cellChanged, this, [this] {
        if (!m_filling) m_changed = true;
        Refit();
    });
    connect(m_points->model(), &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!m_filling) m_changed = true;
        Refit();
    });
    connect(m_model, &QComboBox::currentIndexChanged, this, &ControlPointDialog::Refit);
    connect(m_apply, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    Refit();
}

bool ControlPointDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_points && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key == QKeySequence::Copy) {
            Copy();
            return true;
        }
        if (key == QKeySequence::Paste) {
            Paste();
            return true;
        }
        if (key == QKeySequence::Delete || key->key() == Qt::Key_Backspace) {
            ClearCells();
            return true;
        }
    }
    if (watched == m_points && event->type() == QEvent::ContextMenu) {
        m_menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool ControlPointDialog::RowIsEmpty(int row) const {
    for (int column = 0; column < kPointTextColumns; ++column) {
        const QTableWidgetItem* item = m_points->item(row, column);
        if (item && !item->text().trimmed().isEmpty()) return false;
    }
    return true;
}

QList<PointCells> ControlPointDialog::FilledRows() const {
    QList<PointCells> rows;
    for (int row = 0; row < m_points->rowCount(); ++row) {
        if (RowIsEmpty(row)) continue;
        PointCells cells;
        for (int column = 0; column < kPointTextColumns; ++column) {
            const QTableWidgetItem* item = m_points->item(row, column);
            cells[column] = item ? item->text().trimmed() : QString();
        }
        rows << cells;
    }
    return rows;
}

bool ControlPointDialog::HasUnsavedPoints() const { return m_changed && !FilledRows().isEmpty(); }

bool ControlPointDialog::MayLoseUnsavedPoints(const QString& question) {
    if (!HasUnsavedPoints()) return true;
    QMessageBox box(QMessageBox::Question, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                    isVisible() ? this : parentWidget());
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString ControlPointDialog::Message() const { return m_message->text(); }

void ControlPointDialog::accept() {
    if (!m_estimate) return;
    if (m_estimate->AnyFlagged()) {
        QMessageBox box(QMessageBox::Question, windowTitle(), QStringLiteral("要確認の点を含めて適用しますか？"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes) return;
    }
    m_changed = false;
    QDialog::accept();
}

void ControlPointDialog::reject() {
    // Escape and the close box come here too; the table stays either way.
    if (!MayLoseUnsavedPoints(QStringLiteral("保存も適用もしていない基準点があります。閉じますか？\n"
                                             "（表は、このプログラムを終了するまで残ります）"))) {
        return;
    }
    QDialog::reject();
}

ControlPointDialog::Placement ControlPointDialog::AskPlacement() {
    if (FilledRows().isEmpty()) return Placement::kReplace;
    QMessageBox box(QMessageBox::Question, windowTitle(),
                    QStringLiteral("表には基準点があります。読み込む点で置き換えますか、後ろに追加しますか？"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("置き換え(&R)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("追加(&A)"));
    box.setDefaultButton(QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes: return Placement::kReplace;
    case QMessageBox::No: return Placement::kAppend;
    default: return Placement::kCancel;
    }
}

void ControlPointDialog::SetRows(const QList<PointCells>& rows, bool append) {
    m_filling = true;
    if (!append) m_points->setRowCount(0);
    // Appended rows go after the last filled row.
    int row = m_points->rowCount();
    while (append && row > 0 && RowIsEmpty(row - 1)) --row;
    m_points->setRowCount(row + static_cast<int>(rows.size()));
    for (const PointCells& cells : rows) {
        for (int column = 0; column < kPointTextColumns; ++column) {
            m_points->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
        m_points->setItem(row, kUseColumn, UseItem(true));
        ++row;
    }
    m_filling = false;
    Refit();
}

void ControlPointDialog::PasteText(const QString& text) {
    // One cell, as copied from another cell, goes where the user points.
    const QString trimmed = text.trimmed();
    const QList<QTableWidgetSelectionRange> ranges = m_points->selectedRanges();
    if (!trimmed.isEmpty() && !trimmed.contains(u'\t') && !trimmed.contains(u'\n') && !ranges.isEmpty()) {
        bool changed = false;
        for (const QTableWidgetSelectionRange& range : ranges) {
            for (int row = range.topRow(); row <= range.bottomRow(); ++row) {
                for (int column = range.leftColumn(); column <= std::min(range.rightColumn(), kPointTextColumns - 1); ++column) {
                    if (m_points->item(row, kUseColumn) == nullptr) m_points->setItem(row, kUseColumn, UseItem(true));
                    m_points->setItem(row, column, new QTableWidgetItem(trimmed));
                    changed = true;
                }
            }
        }
        if (changed) return;
    }
    const PointTableText read = ReadPointTableText(text, TableColumnOrder::kTable);
    if (read.rows.isEmpty()) {
        m_message->setText(QStringLiteral("貼り付ける点がありません。"));
        return;
    }
    const Placement placement = AskPlacement();
    if (placement == Placement::kCancel) return;
    SetRows(read.rows, placement == Placement::kAppend);
    m_changed = true;
    m_message->setText(QStringLiteral("%1 点を貼り付けました。%2").arg(read.rows.size()).arg(read.mapping));
}

void ControlPointDialog::Paste() { PasteText(QApplication::clipboard()->text()); }

QList<int> ControlPointDialog::SelectedRows() const {
    QList<int> rows;
    for (const QTableWidgetSelectionRange& range : m_points->selectedRanges()) {
        for (int row = range.topRow(); row <= range.bottomRow(); ++row) rows.append(row);
    }
    if (rows.isEmpty() && m_points->currentRow() >= 0) rows.append(m_points->currentRow());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void ControlPointDialog::Copy() {
    // The selected cells as a block of text columns, tab-separated.
    const QList<QTableWidgetSelectionRange> ranges = m_points->selectedRanges();
    if (ranges.isEmpty()) return;
    int left = kPointTextColumns, right = -1;
    for (const QTableWidgetSelectionRange& range : ranges) {
        left = std::min(left, range.leftColumn());
        right = std::max(right, std::min(range.rightColumn(), kPointTextColumns - 1));
    }
    QList<QStringList> rows;
    for (int row : SelectedRows()) {
        QStringList cells;
        for (int column = left; column <= right; ++column) {
            const QTableWidgetItem* item = m_points->item(row, column);
            cells << (item && item->isSelected() ? item->text() : QString());
        }
        rows << cells;
    }
    if (right >= left) QApplication::clipboard()->setText(PointTableTsv(rows));
}

void ControlPointDialog::ClearCells() {
    m_filling = true;
    for (QTableWidgetItem* item : m_points->selectedItems()) {
        if (item->column() < kPointTextColumns) item->setText(QString());
    }
    m_filling = false;
    m_changed = true;
    Refit();
}

void ControlPointDialog::Open() {
    const QString start = !m_lastName.isEmpty() ? m_lastName
                          : !m_mapName.trimmed().isEmpty() ? QFileInfo(m_mapName.trimmed()).absolutePath()
                                                           : QString();
    const std::optional<QString> chosen = m_chooseFile(this, FileDialogKind::kOpenPoints, start);
    if (!chosen) return;
    QFile file(*chosen);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowFailure(QStringLiteral("%1 を読めません").arg(*chosen));
        return;
    }
    // A file without a header row is read as the command line reads it.
    const PointTableText read = ReadPointTableText(DecodePointFile(file.readAll()), TableColumnOrder::kCommandLine);
    m_lastName = *chosen;
    if (read.rows.isEmpty()) {
        ShowFailure(QStringLiteral("%1 に基準点がありません").arg(*chosen));
        return;
    }
    const Placement placement = AskPlacement();
    if (placement == Placement::kCancel) return;
    SetRows(read.rows, placement == Placement::kAppend);
    m_changed = placement == Placement::kAppend;
    m_message->setText(QStringLiteral("%1 から %2 点を読みました。%3")
                           .arg(QFileInfo(*chosen).fileName())
                           .arg(read.rows.size())
                           .arg(read.mapping));
}

void ControlPointDialog::Save() {
    const QString start = !m_lastName.isEmpty() ? m_lastName
                          : !m_mapName.trimmed().isEmpty() ? QFileInfo(m_mapName.trimmed()).absolutePath()
                                                           : QString();
    const std::optional<QString> chosen = m_chooseFile(this, FileDialogKind::kSavePoints, start);
    if (!chosen) return;
    m_lastName = *chosen;
    // Written beside the old file and moved into place, so a failure never
    // leaves half a file.
    QSaveFile file(*chosen);
    const QByteArray bytes = EncodePointFile(PointTableCsv(FilledRows()));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ShowFailure(*chosen + QStringLiteral(" に書き込めません"));
        return;
    }
    m_changed = false;
    m_message->setText(QStringLiteral("%1 に保存しました。").arg(QFileInfo(*chosen).fileName()));
}

void ControlPointDialog::InsertRows() {
    const QList<int> rows = SelectedRows();
    const int at = rows.isEmpty() ? m_points->rowCount() : rows.front();
    m_filling = true;
    m_points->insertRow(at);
    m_points->setItem(at, kUseColumn, UseItem(true));
    m_filling = false;
    m_points->setCurrentCell(at, kPointName);
}

void ControlPointDialog::RemoveRows() {
    const QList<int> rows = SelectedRows();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) m_points->removeRow(*row);
}

void ControlPointDialog::MarkCell(int row, int column, const QColor& colour, const QString& tip) {
    QTableWidgetItem* item = m_points->item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem;
        m_points->setItem(row, column, item);
    }
    item->setBackground(colour);
    item->setToolTip(tip);
}

void ControlPointDialog::Refit() {
    if (m_filling) return;
    m_estimate.reset();
    m_residuals->setRowCount(0);

    // Every filled row is read; a bad cell and a repeated name are marked.
    std::map<QString, int> names;
    for (int row = 0; row < m_points->rowCount(); ++row) {
        const QTableWidgetItem* item = m_points->item(row, kPointName);
        if (item && !RowIsEmpty(row)) ++names[item->text().trimmed()];
    }
    std::vector<TableRow> rows;
    QString problem;
    QStringList repeated;
    m_filling = true;
    for (int row = 0; row < m_points->rowCount(); ++row) {
        for (int column = 0; column < kPointTextColumns; ++column) {
            if (QTableWidgetItem* item = m_points->item(row, column)) {
                item->setBackground(QBrush());
                item->setToolTip(QString());
            }
        }
        if (RowIsEmpty(row)) continue;
        const auto cell = [&](int column) {
            const QTableWidgetItem* item = m_points->item(row, column);
            return item ? item->text().trimmed() : QString();
        };
        const QString where = QStringLiteral("行 %1: ").arg(row + 1);
        TableRow read;
        read.row = row;
        const QTableWidgetItem* use = m_points->item(row, kUseColumn);
        read.used = use == nullptr || use->checkState() == Qt::Checked;
        bool good = true;
        const QString name = cell(kPointName);
        if (name.isEmpty()) {
            MarkCell(row, kPointName, kBadCell, QStringLiteral("点名がありません"));
            if (problem.isEmpty()) problem = where + QStringLiteral("点名がありません");
            good = false;
        } else if (names[name] > 1) {
            MarkCell(row, kPointName, kRepeatedName, QStringLiteral("点名 %1 が重複しています").arg(name));
            if (!repeated.contains(name)) repeated << name;
        }
        read.point.name = name.toStdString();
        const std::pair<int, double*> numbers[] = {{kMapX, &read.point.q},
                                                   {kMapY, &read.point.p},
                                                   {kTargetX, &read.point.targetQ},
                                                   {kTargetY, &read.point.targetP}};
        for (const auto& [column, value] : numbers) {
            const std::string text = AsciiNumberText(cell(column)).toStdString();
            QString message;
            try {
                if (text.empty()) {
                    message = PointColumnCaptions()[column] + QStringLiteral("がありません");
                } else if (!ScanCoordinate(text, *value)) {
                    message = QString::fromStdString(NotAFloatMessage(text));
                }
            } catch (const Error& error) {
                message = QString::fromStdString(error.what());
            }
            if (message.isEmpty()) continue;
            MarkCell(row, column, kBadCell, message);
            if (problem.isEmpty()) problem = where + message;
            good = false;
        }
        if (good) rows.push_back(read);
    }
    m_filling = false;

    std::vector<ControlPoint> used;
    for (const TableRow& row : rows) {
        if (row.used) used.push_back(row.point);
    }
    try {
        if (!problem.isEmpty()) throw Error(problem.toStdString());
        if (rows.empty()) {
            m_summary->setText(QStringLiteral("基準点を入力するか、貼り付けるか、ファイルから読んでください。"));
            m_apply->setEnabled(false);
            return;
        }
        m_estimate = EstimateHelmert(used, m_model->currentIndex() == 1 ? HelmertModel::kSimilarity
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
    lines << QStringLiteral("移動量（原点まわり） X %1　Y %2　σ0 %3　冗長度 %4")
                 .arg(Number(e.tq), Number(e.tp), e.sigma0 ? Number(*e.sigma0) : QStringLiteral("なし"))
                 .arg(e.redundancy);
    if (e.rotation) {
        lines << QStringLiteral("中心 X %1　Y %2 のまわりの回転として適用します")
                     .arg(Number(e.rotation->centreX), Number(e.rotation->centreY));
    } else {
        // The same quantity as the line under the azimuth shows.
        const WindowParameters window = WindowParametersFromEstimate(e);
        lines << QStringLiteral("重心 X %1　Y %2 のまわりに回転し、移動量（重心まわり） X %3　Y %4 を加えます")
                     .arg(Number(window.centreX), Number(window.centreY), Number(window.extra->shiftQ, 3),
                          Number(window.extra->shiftP, 3));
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
    QStringList notes;
    if (used.size() < rows.size()) notes << QStringLiteral("使用しない点 %1").arg(rows.size() - used.size());
    if (!repeated.isEmpty()) notes << QStringLiteral("重複した点名 %1").arg(repeated.join(QStringLiteral("、")));
    if (!notes.isEmpty()) lines << notes.join(QStringLiteral("　"));
    m_summary->setText(lines.join(u'\n'));

    m_residuals->setRowCount(static_cast<int>(rows.size()));
    size_t usedIndex = 0;
    int firstFlaggedRow = -1;
    QString firstFlagged;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ControlPoint& point = rows[i].point;
        MapPair residual, leaveOneOut;
        bool hasLeaveOneOut = false, flagged = false;
        if (rows[i].used) {
            const PointFit& fit = e.points[usedIndex++];
            residual = fit.residual;
            if (fit.leaveOneOut) {
                leaveOneOut = *fit.leaveOneOut;
                hasLeaveOneOut = true;
            }
            flagged = fit.flagged;
        } else {
            // Against the fit of the others: its own leave-one-out residual.
            const auto [p, q] = ApplyTransform(e.transform, point.p, point.q);
            residual = leaveOneOut = {p - point.targetP, q - point.targetQ};
            hasLeaveOneOut = true;
        }
        QStringList cells = {QString::fromStdString(point.name), Number(residual.q), Number(residual.p),
                             Number(std::hypot(residual.p, residual.q))};
        if (hasLeaveOneOut) {
            cells << Number(leaveOneOut.q) << Number(leaveOneOut.p) << Number(std::hypot(leaveOneOut.p, leaveOneOut.q));
        } else {
            cells << QStringLiteral("-") << QStringLiteral("-") << QStringLiteral("-");
        }
        cells << (flagged ? QStringLiteral("要確認") : !rows[i].used ? QStringLiteral("不使用") : QString());
        const int row = static_cast<int>(i);
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (flagged) item->setBackground(kFlagged);
            if (!rows[i].used) item->setBackground(kExcluded);
            m_residuals->setItem(row, column, item);
        }
        if (flagged) {
            m_filling = true;
            MarkCell(rows[i].row, kPointName, kFlagged, QStringLiteral("要確認: 除外残差が許容値を超えています"));
            m_filling = false;
            if (firstFlaggedRow < 0) {
                firstFlaggedRow = row;
                firstFlagged = cells[0];
            }
        }
    }
    // A point newly flagged is brought into view in both tables.
    // Once the tables have laid out their new rows.
    if (firstFlaggedRow >= 0 && firstFlagged != m_firstFlagged) {
        const int pointRow = rows[static_cast<size_t>(firstFlaggedRow)].row;
        QTimer::singleShot(0, this, [this, firstFlaggedRow, pointRow] {
            for (QTableWidget* table : {m_residuals, m_points}) table->doItemsLayout();
            if (QTableWidgetItem* item = m_residuals->item(firstFlaggedRow, 0)) m_residuals->scrollToItem(item);
            if (QTableWidgetItem* item = m_points->item(pointRow, kPointName)) m_points->scrollToItem(item);
        });
    }
    m_firstFlagged = firstFlagged;
    m_apply->setEnabled(!used.empty());
}

void ControlPointDialog::ShowFailure(const QString& message) {
    QMessageBox box(QMessageBox::Critical, windowTitle(), message, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace helmert
