#pragma once
// The rows of a report list as the monitoring tick and the list commands see
// them: texts by column (column 0 the caption), an image index into the
// shared image list and a tag that ties a row to what it shows. The tick
// drives the same code on a plain model in tests and on the list control in
// the program. Rows are found by their texts (or tags), never kept by
// position across a turn of the message loop: generation() tells when rows
// came, went or moved, by anyone.
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class QIcon;
class QTreeWidget;
class QTreeWidgetItem;

class RowList {
public:
    virtual ~RowList() = default;

    virtual int count() const = 0;
    virtual QString text(int row, int column) const = 0;
    virtual void setText(int row, int column, const QString& text) = 0;
    // -1: no image.
    virtual int image(int row) const = 0;
    virtual void setImage(int row, int image) = 0;
    // 0: no tag.
    virtual uint64_t tag(int row) const = 0;
    virtual void setTag(int row, uint64_t tag) = 0;
    // Appends a row with the texts in column order and no image; its index.
    virtual int append(const QStringList& texts) = 0;
    virtual void remove(int row) = 0;
    // Puts the rows in a new order: row k becomes the one that was row order[k].
    virtual void reorder(const std::vector<int>& order) = 0;
    virtual uint64_t generation() const = 0;
    // Grows with every text written in a column.
    virtual uint64_t columnChanges(int column) const = 0;

    // Writes a text only when it differs from the one shown; true when written.
    bool setTextIfChanged(int row, int column, const QString& text);
    // The first row whose text in `column` equals `text`; -1 when none does.
    int find(int column, const QString& text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
};

// A list without widgets.
class PlainRowList final : public RowList {
public:
    struct Row {
        QStringList texts;
        int image = -1;
        uint64_t tag = 0;
    };

    int count() const override { return static_cast<int>(rows_.size()); }
    QString text(int row, int column) const override;
    void setText(int row, int column, const QString& text) override;
    int image(int row) const override { return rows_[static_cast<size_t>(row)].image; }
    void setImage(int row, int image) override { rows_[static_cast<size_t>(row)].image = image; }
    uint64_t tag(int row) const override { return rows_[static_cast<size_t>(row)].tag; }
    void setTag(int row, uint64_t tag) override { rows_[static_cast<size_t>(row)].tag = tag; }
    int append(const QStringList& texts) override;
    void remove(int row) override;
    void reorder(const std::vector<int>& order) override;
    uint64_t generation() const override { return generation_; }
    uint64_t columnChanges(int column) const override;

    const std::vector<Row>& rows() const { return rows_; }
    // Counts the texts written, to show that unchanged texts are left alone.
    int writes = 0;

private:
    std::vector<Row> rows_;
    uint64_t generation_ = 1;
    std::vector<uint64_t> columnChanges_;
};

// The top-level items of a list control. The image index is kept with the
// item and shown from `images`; sorting moves the items and keeps the
// selection, the current item and the scroll position.
class TreeRowList final : public RowList {
public:
    TreeRowList(QTreeWidget* tree, const std::vector<QIcon>* images);
    ~TreeRowList() override;

    int count() const override;
    QString text(int row, int column) const override;
    void setText(int row, int column, const QString& text) override;
    int image(int row) const override;
    void setImage(int row, int image) override;
    uint64_t tag(int row) const override;
    void setTag(int row, uint64_t tag) override;
    int append(const QStringList& texts) override;
    void remove(int row) override;
    void reorder(const std::vector<int>& order) override;
    uint64_t generation() const override { return generation_; }
    uint64_t columnChanges(int column) const override;

    QTreeWidgetItem* item(int row) const;
    QTreeWidget* tree() const { return tree_; }

    // The image index of any item, also of one another part of the program
    // made (-1 when it has none).
    static int imageOf(const QTreeWidgetItem* item);
    static void setImageOf(QTreeWidgetItem* item, int image, const std::vector<QIcon>& images);

private:
    QTreeWidget* tree_;
    const std::vector<QIcon>* images_;
    uint64_t generation_ = 1;
    std::vector<uint64_t> columnChanges_;
    std::vector<QMetaObject::Connection> connections_;
};

// Sorts the rows stably by `compare` (negative, 0 or positive for a before,
// equal to or after b); leaves a list that is in order untouched.
void SortRows(RowList& rows, const std::function<int(int a, int b)>& compare);

// What a row is sorted by: a number, or a text compared by character code.
struct RowSortKey {
    qlonglong number = 0;
    QString text;
};
// -1, 0 or 1 in direction 1 (ascending), the opposite in 2, always 0 in 0.
int CompareSortKeys(const RowSortKey& a, const RowSortKey& b, int direction);
// The state of a list when it was last sorted: a list whose rows and sort
// column have not changed since is in order still.
struct SortMemo {
    uint64_t generation = 0;
    uint64_t changes = 0;
    int column = -1;
    int direction = -1;
};
// SortRows by keys taken once per row; nothing to do while `memo` says the
// list is in order.
void SortRowsByKeys(RowList& rows, const std::function<RowSortKey(int row)>& key, int column,
                    int direction, SortMemo* memo = nullptr);
