#pragma once
// The warning question of the file check: Yes, No, No to All, Yes to All.
#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

class FileCheckQuestion : public QDialog {
    Q_OBJECT
public:
    FileCheckQuestion(QWidget* owner, const QString& text);

    QLabel* Message;
    QPushButton* YesButton;
    QPushButton* NoButton;
    QPushButton* NoToAllButton;
    QPushButton* YesToAllButton;

public slots:
    // The close box and Escape answer mrCancel, which counts as No.
    void reject() override;
};

// Shows the question modally and returns its modal result (6, 7, 9, 10 or 2).
int askFileCheckQuestion(QWidget* owner, const std::string& text);
