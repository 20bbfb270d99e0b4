#pragma once
// A scrolling graph of steps: DataPoint adds a point of a colour to the
// current step, Update closes the step, scrolls by one and repaints.
#include <QColor>
#include <QVector>
#include <QWidget>

class TPerformanceGraph : public QWidget {
    Q_OBJECT
public:
    explicit TPerformanceGraph(QWidget* parent = nullptr);

    // At most kPointsPerStep points a step; further points of a step are dropped.
    static constexpr int kPointsPerStep = 16;

    void DataPoint(const QColor& color, int value);
    void Update();

    struct Point {
        QColor color;
        int value;
    };
    // Closed steps, oldest first.
    const QVector<QVector<Point>>& Steps() const { return steps_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVector<Point> current_;
    QVector<QVector<Point>> steps_;
};
