/*
 * A tree widget that shows process records as bold blue group headers with one row per process
 * beneath, rebuilt in full on every ShowProcessList call. Grouping and sorting come from
 * BuildProcessListGroups and SortProcessListGroups. The view keeps the last records in FShown so
 * that a header click can sort again without new data. The context menu and the Delete key only
 * raise callbacks. Each row stores its process ID under Qt::UserRole, and SelectedProcessId reads
 * it back.
 */
#include "ProcessListView.h"

#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>

namespace cv {

TProcessListView::TProcessListView(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("ProcessList"));
    // Starting at zero columns makes the first ShowProcessList see fewer than five, so it sets the
    // captions and widths then.
    setColumnCount(0);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    auto* popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("ProcessListPopup"));
    auto* kill = popup->addAction(QStringLiteral("Kill Process"));
    kill->setObjectName(QStringLiteral("KillProcess"));
    // A callback may be unset; the menu item then does nothing.
    connect(kill, &QAction::triggered, this, [this] {
        if (OnKillProcess)
            OnKillProcess();
    });
    auto* killAll = popup->addAction(QStringLiteral("Kill All Processes"));
    killAll->setObjectName(QStringLiteral("KillAllProcess"));
    connect(killAll, &QAction::triggered, this, [this] {
        if (OnKillAllProcess)
            OnKillAllProcess();
    });
    connect(this, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& pos) { popup->popup(viewport()->mapToGlobal(pos)); });
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int c) { HeaderClicked(c); });
}

void TProcessListView::HeaderClicked(int column) {
    // Clicking column 2 twice gives ascending and then descending; clicking column 3 next resets
    // to ascending.
    if (column == FSortColumn)
        FSortOrder = FSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
        FSortOrder = Qt::AscendingOrder;
    FSortColumn = column;
    // This is a copy, so the argument is not the member that ShowProcessList assigns to.
    const std::vector<TCvProcessRec> shown = FShown;
    ShowProcessList(shown);
}

void TProcessListView::keyReleaseEvent(QKeyEvent* event) {
    // Delete is taken over only when OnDeleteKey is set; otherwise the tree widget handles it as
    // usual.
    if (event->key() == Qt::Key_Delete && OnDeleteKey) {
        OnDeleteKey();
        return;
    }
    QTreeWidget::keyReleaseEvent(event);
}

uint32_t TProcessListView::SelectedProcessId() const {
    const auto selected = selectedItems();
    // Group headers carry only ItemIsEnabled and cannot be selected, so a single selected item is
    // a process row.
    return selected.size() == 1 ? selected.front()->data(0, Qt::UserRole).toUInt() : 0;
}

void TProcessListView::ShowProcessList(const std::vector<TCvProcessRec>& records) {
    // One update bracket: no flicker, and the selection and scroll position survive.
    setUpdatesEnabled(false);
    // The scroll position and the selected ID are read before clear() discards them.
    const int scroll = verticalScrollBar()->value();
    const uint32_t selectedPid = SelectedProcessId();
    clear();
    if (columnCount() < 5) {
        QStringList captions;
        for (const auto& c : ProcessListColumns)
            captions << QString::fromLatin1(c.Caption);
        setColumnCount(5);
        setHeaderLabels(captions);
        const int width = viewport()->width();
        for (int i = 0; i < 5; ++i) {
            // Each width is derived from the column index and the viewport's current width.
            header()->resizeSection(i, ProcessListColumnWidth(size_t(i), width));
            headerItem()->setTextAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    const QLocale locale;
    // Converts a TDateTime into the locale's short date-and-time text; milliseconds are dropped.
    auto started = [&locale](TDateTime dt) {
        int y, m, d, h, n, sec, ms;
        DecodeDateTime(dt, y, m, d, h, n, sec, ms);
        return locale.toString(QDateTime(QDate(y, m, d), QTime(h, n, sec)), QLocale::ShortFormat)
            .toStdString();
    };
    QFont bold = font();
    bold.setBold(true);
    QTreeWidgetItem* toSelect = nullptr;
    FShown = records;
    auto groups = BuildProcessListGroups(records, started);
    SortProcessListGroups(groups, FSortColumn, FSortOrder == Qt::AscendingOrder);
    // A sort column of -1 hides the indicator, and the groups keep the order in which they were
    // built.
    header()->setSortIndicatorShown(FSortColumn >= 0);
    if (FSortColumn >= 0)
        header()->setSortIndicator(FSortColumn, FSortOrder);
    for (const auto& group : groups) {
        auto* header = new QTreeWidgetItem(this);
        header->setText(0, QString::fromStdString(group.Header));
        header->setFirstColumnSpanned(true);
        header->setFlags(Qt::ItemIsEnabled);
        header->setFont(0, bold);
        header->setForeground(0, QColor(70, 117, 160));
        header->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
        for (const auto& item : group.Items) {
            auto* row = new QTreeWidgetItem(header);
            row->setText(0, QString::fromStdString(item.Caption));
            // At most four sub-items fill columns 1 to 4; extra ones are ignored and missing ones
            // leave cells blank.
            for (size_t i = 0; i < item.SubItems.size() && i < 4; ++i)
                row->setText(int(i) + 1, QString::fromStdString(item.SubItems[i]));
            for (int i = 0; i < 5; ++i)
                row->setTextAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
            row->setData(0, Qt::UserRole, item.ProcessID);
            // A selected ID of 0 means nothing to restore, so no row is reselected.
            if (selectedPid && item.ProcessID == selectedPid)
                toSelect = row;
        }
        header->setExpanded(true);
    }
    if (toSelect) {
        toSelect->setSelected(true);
        setCurrentItem(toSelect);
    }
    setUpdatesEnabled(true);
    // The scroll position is restored after repainting is back on; QScrollBar clamps it if the new
    // list is shorter.
    verticalScrollBar()->setValue(scroll);
}

} // namespace cv
