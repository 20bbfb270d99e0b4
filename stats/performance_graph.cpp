/*
 * Collects points into current_ until Update closes the step. Update appends the step to steps_,
 * drops the oldest steps beyond what the width can show, recomputes scale_ as the largest kept
 * value (at least 1) and schedules a repaint. paintEvent draws the background grid, shifted by the
 * number of steps taken, and joins each colour's points in neighbouring steps, with the newest
 * step at the right edge.
 */
#include "stats/performance_graph.h"

#include <QPainter>
#include <algorithm>

TPerformanceGraph::TPerformanceGraph(QWidget* parent) : QWidget(parent) {
    // paintEvent fills the whole rectangle itself, so Qt does not have to erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPerformanceGraph::DataPoint(const QColor& color, int value) {
    if (current_.size() < kPointsPerStep)
        current_.push_back({color, std::max(0, value)});
}

int TPerformanceGraph::keptSteps() const {
    // What fits across the widget, and one more to draw into the left edge.
    return std::max(2, width() / kStepWidth + 2);
}

void TPerformanceGraph::Update() {
    steps_.push_back(current_);
    current_.clear();
    ++scrolled_;
    const int keep = keptSteps();
    if (steps_.size() > keep)
        steps_.erase(steps_.begin(), steps_.end() - keep);
    scale_ = 1;
    for (const auto& step : steps_)
        for (const Point& p : step)
            scale_ = std::max(scale_, p.value);
    // A hidden graph is drawn when it is shown.
    if (isVisible())
        update();
}

void TPerformanceGraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), Qt::black);
    painter.setPen(QColor(0, 128, 64));
    for (int y = h - 1; y >= 0; y -= kGridSize)
        painter.drawLine(0, y, w, y);
    // Moves the vertical grid lines left with the data: after 5 steps, 10 % 12 = 10, so the first
    // line sits at w - 1 - 2.
    const int shift = static_cast<int>((scrolled_ * kStepWidth) % kGridSize);
    for (int x = w - 1 - (kGridSize - shift) % kGridSize; x >= 0; x -= kGridSize)
        painter.drawLine(x, 0, x, h);

    const auto yOf = [&](int value) {
        // Value 0 maps to the bottom row and scale_ to the top row. The 64-bit product keeps large
        // values times the height from overflowing.
        return h - 1 - static_cast<int>(static_cast<qint64>(value) * (h - 1) / scale_);
    };
    const auto find = [](const QVector<Point>& step, const QColor& color) -> const Point* {
        for (const Point& p : step)
            if (p.color == color)
                return &p;
        return nullptr;
    };
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int n = static_cast<int>(steps_.size());
    for (int i = 1; i < n; ++i) {
        // The newest step ends at the right edge and each older one lies kStepWidth further left,
        // so the oldest kept segment can start left of 0.
        const int x2 = w - 1 - (n - 1 - i) * kStepWidth;
        const int x1 = x2 - kStepWidth;
        for (const Point& b : steps_[i]) {
            // Points are matched by colour; if a colour appears twice in the previous step, the
            // first one is used.
            const Point* a = find(steps_[i - 1], b.color);
            if (!a)
                continue;
            painter.setPen(b.color);
            painter.drawLine(x1, yOf(a->value), x2, yOf(b.value));
        }
    }
}
