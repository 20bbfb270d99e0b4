// The graph point and hint line of the process selected in the process list.
#include "app/form1.h"
#include "monitor/tick_tail.h"

void TForm1::PlotSelectedProcess(uint32_t i) {
    // The common case, nothing selected, costs one look at the selection.
    if (!ListView1->selectionModel()->hasSelection())
        return;
    // Single selection: the selected row is the current one.
    const QTreeWidgetItem* row = ListView1->currentItem();
    if (!row || !row->isSelected())
        return;
    if (row->text(0) != QString::number(ProcessTable.PID[i]))
        return;
    const auto step = SelectedProcessStep(CSpinEdit2->value(), ProcessTable.TotalTicks[i],
                                          AllTimeTick, row->text(1));
    if (!step)
        return;
    if (step->point)
        PerformanceGraph1->DataPoint(Qt::yellow, static_cast<int>(*step->point));
    GraphHint += step->line;
    PerformanceGraph1->setToolTip(plainToolTip(GraphHint.toStdString()));
}
