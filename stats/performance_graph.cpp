#include "stats/performance_graph.h"

#include <QPainter>
#include <algorithm>

namespace {
constexpr int kStepWidth = 2;
} // namespace

TPerformanceGraph::TPerformanceGraph(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPerformanceGraph::DataPoint(const QColor& color, int value) {
    if (current_.size() < kPointsPerStep)
        current_.push_back({color, value});
}

void TPerformanceGraph::Update() {
    steps_.push_back(current_);
    current_.clear();
    // Keep what fits across the widget, and a little more.
    const int keep = std::max(2, width() / kStepWidth + 2);
    if (steps_.size() > keep)
        steps_.erase(steps_.begin(), steps_.end() - keep);
    update();
}

void TPerformanceGraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setPen(QColor(0, 64, 0));
    for (int y = 0; y < height(); y += 10)
        painter.drawLine(0, y, width(), y);
    // Scale to the largest value shown.
    int top = 1;
    for (const auto& step : steps_)
        for (const auto& p : step)
            top = std::max(top, p.value);
    const int n = static_cast<int>(steps_.size());
    for (int i = 1; i < n; ++i) {
        const auto& a = steps_[i - 1];
        const auto& b = steps_[i];
        const int x1 = width() - (n - i) * kStepWidth - kStepWidth;
        const int x2 = x1 + kStepWidth;
        for (int k = 0; k < std::min(a.size(), b.size()); ++k) {
            painter.setPen(b[k].color);
            const int y1 = height() - 1 - a[k].value * (height() - 1) / top;
            const int y2 = height() - 1 - b[k].value * (height() - 1) / top;
            painter.drawLine(x1, y1, x2, y2);
        }
    }
}
