/*
 * Gives sorting and text updates one interface over two row stores: PlainRowList keeps rows in
 * memory, and TreeRowList works on the top-level items of a QTreeWidget. Each store counts
 * structural changes in generation_ and text writes per column. SortRowsByKeys compares those
 * counts with a SortMemo to skip a sort when nothing it depends on has changed since the last one.
 * SortRows computes a permutation of row indexes and hands it to reorder.
 */
#include "monitor/row_list.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <algorithm>
#include <numeric>

namespace {

// Roles past Qt::UserRole keep the image index and the tag in column 0 of each tree item.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kTagRole = Qt::UserRole + 2;

} // namespace

bool RowList::setTextIfChanged(int row, int column, const QString& text) {
    // Skipping equal texts keeps the column change counters still, so a sort memo stays valid.
    if (this->text(row, column) == text)
        return false;
    setText(row, column, text);
    return true;
}

int RowList::find(int column, const QString& text, Qt::CaseSensitivity cs) const {
    // Linear scan; -1 when no row matches.
    for (int row = 0; row < count(); ++row)
        if (this->text(row, column).compare(text, cs) == 0)
            return row;
    return -1;
}

QString PlainRowList::text(int row, int column) const {
    const QStringList& texts = rows_[static_cast<size_t>(row)].texts;
    // Columns past a row's stored texts read as empty.
    return column < texts.size() ? texts[column] : QString();
}

void PlainRowList::setText(int row, int column, const QString& text) {
    QStringList& texts = rows_[static_cast<size_t>(row)].texts;
    // A column past the end pads the row with empty texts; every call counts as a write, even with
    // the same text.
    while (texts.size() <= column)
        texts << QString();
    texts[column] = text;
    ++writes;
    if (columnChanges_.size() <= static_cast<size_t>(column))
        columnChanges_.resize(static_cast<size_t>(column) + 1);
    ++columnChanges_[static_cast<size_t>(column)];
}

uint64_t PlainRowList::columnChanges(int column) const {
    return static_cast<size_t>(column) < columnChanges_.size()
               ? columnChanges_[static_cast<size_t>(column)]
               : 0;
}

int PlainRowList::append(const QStringList& texts) {
    // Structural changes bump generation_, while text writes bump only columnChanges_.
    rows_.push_back(Row{texts, -1, 0});
    ++generation_;
    return count() - 1;
}

void PlainRowList::remove(int row) {
    rows_.erase(rows_.begin() + row);
    ++generation_;
}

// order gives, for each new position, the old index of the row that goes there; rows are moved,
// not copied.
void PlainRowList::reorder(const std::vector<int>& order) {
    std::vector<Row> sorted;
    sorted.reserve(order.size());
    for (int k : order)
        sorted.push_back(std::move(rows_[static_cast<size_t>(k)]));
    rows_ = std::move(sorted);
    ++generation_;
}

TreeRowList::TreeRowList(QTreeWidget* tree, const std::vector<QIcon>* images)
    : tree_(tree), images_(images) {
    // Rows that others add, remove or move change the generation too.
    const QAbstractItemModel* model = tree->model();
    auto bump = [this] { ++generation_; };
    connections_ = {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, bump),
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, bump),
        QObject::connect(model, &QAbstractItemModel::rowsMoved, bump),
        QObject::connect(model, &QAbstractItemModel::layoutChanged, bump),
        QObject::connect(model, &QAbstractItemModel::modelReset, bump),
        QObject::connect(
            model, &QAbstractItemModel::dataChanged,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                // Only changes to the display text, or changes naming no roles, count; each column
                // in the changed range gets one.
                if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole))
                    return;
                if (columnChanges_.size() <= static_cast<size_t>(to.column()))
                    columnChanges_.resize(static_cast<size_t>(to.column()) + 1);
                for (int c = from.column(); c <= to.column(); ++c)
                    ++columnChanges_[static_cast<size_t>(c)];
            }),
    };
}

uint64_t TreeRowList::columnChanges(int column) const {
    return static_cast<size_t>(column) < columnChanges_.size()
               ? columnChanges_[static_cast<size_t>(column)]
               : 0;
}

TreeRowList::~TreeRowList() {
    for (const auto& c : connections_)
        QObject::disconnect(c);
}

QTreeWidgetItem* TreeRowList::item(int row) const {
    return tree_->topLevelItem(row);
}

int TreeRowList::count() const {
    return tree_->topLevelItemCount();
}

QString TreeRowList::text(int row, int column) const {
    return item(row)->text(column);
}

void TreeRowList::setText(int row, int column, const QString& text) {
    item(row)->setText(column, text);
}

int TreeRowList::imageOf(const QTreeWidgetItem* item) {
    const QVariant v = item->data(0, kImageRole);
    // Items without the role give -1.
    return v.isValid() ? v.toInt() : -1;
}

void TreeRowList::setImageOf(QTreeWidgetItem* item, int image, const std::vector<QIcon>& images) {
    item->setData(0, kImageRole, image);
    // An index outside the image list shows no icon but is still stored.
    item->setIcon(0, image >= 0 && static_cast<size_t>(image) < images.size()
                         ? images[static_cast<size_t>(image)]
                         : QIcon());
}

int TreeRowList::image(int row) const {
    return imageOf(item(row));
}

void TreeRowList::setImage(int row, int image) {
    // The icon is set again only when the index differs.
    if (this->image(row) != image)
        setImageOf(item(row), image, *images_);
}

uint64_t TreeRowList::tag(int row) const {
    // Rows never tagged give 0.
    return item(row)->data(0, kTagRole).toULongLong();
}

void TreeRowList::setTag(int row, uint64_t tag) {
    item(row)->setData(0, kTagRole, QVariant::fromValue<qulonglong>(tag));
}

int TreeRowList::append(const QStringList& texts) {
    auto* row = new QTreeWidgetItem(texts);
    // New items start with image -1, so image() reads -1 for them.
    row->setData(0, kImageRole, -1);
    tree_->addTopLevelItem(row);
    return count() - 1;
}

void TreeRowList::remove(int row) {
    // takeTopLevelItem hands over the item, which is then deleted.
    delete tree_->takeTopLevelItem(row);
}

void TreeRowList::reorder(const std::vector<int>& order) {
    // The current item, the selection and the scroll position are saved before every item is moved
    // out and back in.
    QTreeWidgetItem* current = tree_->currentItem();
    const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
    const int scroll = tree_->verticalScrollBar()->value();
    {
        // Taking the items out and back in is no change of the user's.
        const QSignalBlocker blocker(tree_);
        std::vector<QTreeWidgetItem*> items(static_cast<size_t>(count()));
        for (int row = count() - 1; row >= 0; --row)
            items[static_cast<size_t>(row)] = tree_->takeTopLevelItem(row);
        QList<QTreeWidgetItem*> sorted;
        sorted.reserve(static_cast<qsizetype>(order.size()));
        for (int k : order)
            sorted << items[static_cast<size_t>(k)];
        tree_->addTopLevelItems(sorted);
        if (current)
            tree_->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
        // The saved selection is set again on the same items after they are reinserted.
        for (QTreeWidgetItem* row : selected)
            row->setSelected(true);
    }
    tree_->verticalScrollBar()->setValue(scroll);
}

void SortRows(RowList& rows, const std::function<int(int a, int b)>& compare) {
    // Starts from the present order 0 to count - 1; compare takes old indexes and returns a value
    // below, at or above 0.
    std::vector<int> order(static_cast<size_t>(rows.count()));
    std::iota(order.begin(), order.end(), 0);
    auto less = [&compare](int a, int b) { return compare(a, b) < 0; };
    // An order that is already sorted leaves the rows alone, so no reorder bumps the generation.
    if (std::is_sorted(order.begin(), order.end(), less))
        return;
    // stable_sort keeps rows with equal keys in their present order.
    std::stable_sort(order.begin(), order.end(), less);
    rows.reorder(order);
}

int CompareSortKeys(const RowSortKey& a, const RowSortKey& b, int direction) {
    if (direction == 0)
        return 0;
    // Numbers decide first, then case-sensitive text; for example, {2, "b"} against {2, "a"} gives
    // 1, and -1 with direction 2.
    int order = a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    if (order == 0) {
        const int text = QString::compare(a.text, b.text, Qt::CaseSensitive);
        order = text < 0 ? -1 : text > 0 ? 1 : 0;
    }
    // Direction 2 reverses the order; any other nonzero direction sorts ascending.
    return direction == 2 ? -order : order;
}

void SortRowsByKeys(RowList& rows, const std::function<RowSortKey(int row)>& key, int column,
                    int direction, SortMemo* memo) {
    if (direction == 0)
        return; // every comparison is 0: the rows stay as they are
    // The sort is skipped when the row set, this column's text writes, the column and the
    // direction all match the memo of the last sort.
    if (memo && memo->generation == rows.generation() &&
        memo->changes == rows.columnChanges(column) && memo->column == column &&
        memo->direction == direction)
        return;
    // Keys are taken once per row before sorting, indexed by the old positions.
    std::vector<RowSortKey> keys;
    keys.reserve(static_cast<size_t>(rows.count()));
    for (int row = 0; row < rows.count(); ++row)
        keys.push_back(key(row));
    SortRows(rows, [&keys, direction](int a, int b) {
        return CompareSortKeys(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)],
                               direction);
    });
    // The memo stores the counts after reorder, so the next call without changes skips the sort.
    if (memo)
        *memo = SortMemo{rows.generation(), rows.columnChanges(column), column, direction};
}
