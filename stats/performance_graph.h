#pragma once
// A scrolling graph of steps: DataPoint adds a point of a colour to the
// current step, Update closes the step, scrolls by one step and rescales to
// the largest value on view. A colour's points of neighbouring steps are
// joined by a line; a colour missing from a step breaks its line there.
#include <QColor>
#include <QVector>
#include <QWidget>

class TPerformanceGraph : public QWidget {
    Q_OBJECT
public:
    explicit TPerformanceGraph(QWidget* parent = nullptr);

    // At most kPointsPerStep points a step; further points of a step are dropped.
    static constexpr int kPointsPerStep = 16;
    // Width of one step in pixels, and of the background grid's cells.
    static constexpr int kStepWidth = 2;
    static constexpr int kGridSize = 12;

    void DataPoint(const QColor& color, int value);
    void Update();

    struct Point {
        QColor color;
        int value;
    };
    // Closed steps, oldest first, as many as the widget can show.
    const QVector<QVector<Point>>& Steps() const { return steps_; }
    // The points given since the last Update.
    const QVector<Point>& Pending() const { return current_; }
    // The value drawn at the top edge.
    int Scale() const { return scale_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int keptSteps() const;

    QVector<Point> current_;
    QVector<QVector<Point>> steps_;
    int scale_ = 1;
    // Steps taken since the start, to scroll the grid with the data.
    qint64 scrolled_ = 0;
};
