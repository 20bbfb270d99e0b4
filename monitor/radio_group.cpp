/*
 * Wraps an exclusive QButtonGroup of radio buttons inside a group box. index_ mirrors the checked
 * button, kept current by the group's toggle signal, and itemIndexChanged fires when it changes.
 * The buttons are laid out in rows by hand on each resize.
 */
#include "monitor/radio_group.h"

#include <QButtonGroup>
#include <QRadioButton>

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), group_(new QButtonGroup(this)) {
    group_->setExclusive(true);
    // idToggled also fires for the button losing the check; only a newly checked button with a
    // different id updates index_ and emits.
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && id != index_) {
            index_ = id;
            emit itemIndexChanged(id);
        }
    });
}

void TRadioGroup::setItems(const QStringList& items) {
    // New captions for the same items keep the selection.
    if (items.size() == count()) {
        for (int i = 0; i < count(); ++i)
            buttons_[static_cast<size_t>(i)]->setText(items[i]);
        return;
    }
    const bool hadSelection = index_ >= 0;
    for (QRadioButton* button : buttons_) {
        group_->removeButton(button);
        delete button;
    }
    buttons_.clear();
    index_ = -1;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        button->setObjectName(QStringLiteral("%1Item%2").arg(objectName()).arg(i));
        group_->addButton(button, i);
        buttons_.push_back(button);
        button->show();
    }
    layoutItems();
    // After a rebuild index_ is -1, and the signal fires only when a selection was lost.
    if (hadSelection)
        emit itemIndexChanged(-1);
}

QStringList TRadioGroup::items() const {
    QStringList out;
    for (const QRadioButton* button : buttons_)
        out << button->text();
    return out;
}

QRadioButton* TRadioGroup::item(int index) const {
    return index >= 0 && index < count() ? buttons_[static_cast<size_t>(index)] : nullptr;
}

int TRadioGroup::itemIndex() const {
    return index_;
}

void TRadioGroup::setItemIndex(int index) {
    // Out-of-range values and the current index are ignored.
    if (index < -1 || index >= count() || index == index_)
        return;
    if (index == -1) {
        // An exclusive group keeps one button checked; let go of it first.
        group_->setExclusive(false);
        buttons_[static_cast<size_t>(index_)]->setChecked(false);
        group_->setExclusive(true);
        index_ = -1;
        emit itemIndexChanged(-1);
        return;
    }
    // Checking the button goes through the idToggled handler, which sets index_ and emits.
    buttons_[static_cast<size_t>(index)]->setChecked(true);
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    layoutItems();
}

void TRadioGroup::layoutItems() {
    // The items share the room below the caption in equal rows.
    if (buttons_.empty())
        return;
    const int top = 16;
    // Rows get at least 17 pixels; for example, height 100 with 4 items gives (100 - 16 - 4) / 4 =
    // 20.
    const int rowHeight = std::max(17, (height() - top - 4) / count());
    for (int i = 0; i < count(); ++i)
        buttons_[static_cast<size_t>(i)]->setGeometry(8, top + i * rowHeight, width() - 12, 17);
}
