#pragma once
// A group box of radio buttons chosen by index, one item a line, as the rule
// dialog's " Spreading " group shows them.
#include <QGroupBox>
#include <QStringList>
#include <vector>

class QButtonGroup;
class QRadioButton;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    // Replaces the items; none is selected afterwards unless only their
    // captions changed.
    void setItems(const QStringList& items);
    QStringList items() const;
    int count() const { return static_cast<int>(buttons_.size()); }
    QRadioButton* item(int index) const;

    // -1 when no item is selected.
    int itemIndex() const;
    // Selects an item (-1: none). Emits itemIndexChanged when the index changes.
    void setItemIndex(int index);

signals:
    // The selected item changed, by the user or by code.
    void itemIndexChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutItems();

    QButtonGroup* group_;
    std::vector<QRadioButton*> buttons_;
    int index_ = -1;
};
