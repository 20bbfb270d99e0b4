/*
 * Builds the four-button warning dialog of the file check. Each button ends the dialog with its
 * CrcAnswer value, which askFileCheckQuestion returns from modal::execModal for checkRuleCRC to
 * compare.
 */
#include "app/file_check_dialog.h"

#include "app/file_check.h"
#include "app/modal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

FileCheckQuestion::FileCheckQuestion(QWidget* owner, const QString& text) : QDialog(owner) {
    setWindowTitle("Warning");
    setModal(true);

    auto* icon = new QLabel(this);
    // Sizes the icon by the style's message box metric, as standard message boxes do.
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);

    // The file name comes from outside: shown as plain text only.
    Message = new QLabel(text, this);
    Message->setTextFormat(Qt::PlainText);
    Message->setObjectName("Message");

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(Message, 1);

    // Each button captures its answer by value, and done() closes the dialog with it as the result
    // code.
    auto makeButton = [this](const char* caption, const char* name, CrcAnswer answer) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this,
                [this, answer] { done(static_cast<int>(answer)); });
        return button;
    };
    YesButton = makeButton("&Yes", "YesButton", CrcAnswer::Yes);
    NoButton = makeButton("&No", "NoButton", CrcAnswer::No);
    NoToAllButton = makeButton("N&o to All", "NoToAllButton", CrcAnswer::NoToAll);
    YesToAllButton = makeButton("Yes to &All", "YesToAllButton", CrcAnswer::YesToAll);
    // Enter answers Yes.
    YesButton->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {YesButton, NoButton, NoToAllButton, YesToAllButton})
        buttons->addWidget(b);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // SetFixedSize makes the dialog take its contents' size and keeps it from being resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void FileCheckQuestion::reject() {
    // Escape and the close box return mrCancel here in place of QDialog's Rejected.
    done(modal::mrCancel);
}

int askFileCheckQuestion(QWidget* owner, const std::string& text) {
    FileCheckQuestion dialog(owner, QString::fromStdString(text));
    return modal::execModal(&dialog);
}
