/*
 * Draws the icon on a black square: four bars from green to red, each shorter than the one above.
 */
#include "app/program_picture.h"

#include <QPainter>
#include <QPixmap>

QIcon programPicture(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::black);
    QPainter painter(&pixmap);
    const QColor colors[] = {QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 128, 0),
                             QColor(255, 0, 0)};
    const int lengths[] = {12, 9, 6, 4};
    // At size 16, each bar is 3 pixels tall with 1-pixel gaps, and the first is 12 pixels long.
    const int bar = size / 5;
    for (int i = 0; i < 4; ++i)
        painter.fillRect(1, 1 + i * (bar + 1), lengths[i] * size / 16, bar, colors[i]);
    return QIcon(pixmap);
}
