// The "General System Info" labels of the statistics page: each value with
// its change since the last update.
#include "app/form1.h"
#include "monitor/tick_tail.h"

#include <QLabel>

// The memory rows show kilobytes and the last four rows show raw counts, each followed by its
// change since the last call; nothing changes, PrevPerfInfo included, when the system figures
// cannot be read.
void TForm1::ShowSystemInfo() {
    if (!pGetPerformanceInfo)
        return;
    const auto info = Processes().performanceInfo();
    if (!info)
        return;
    // Page counts as KB by the system's own page size.
    const auto kbPerPage = [](const platform::PerformanceInfo& i) -> uint64_t {
        // A 4096-byte page gives 4 KB per page; a page size below 1024, zero included, counts as 4
        // KB.
        return i.pageSize >= 1024 ? i.pageSize / 1024 : 4;
    };
    const uint64_t pageKb = kbPerPage(*info);
    const platform::PerformanceInfo& p = PrevPerfInfo;
    // The previous figures are converted with their own page size, so a changed page size does not
    // turn old page counts into a false jump.
    const uint64_t prevKb = kbPerPage(p);
    const struct {
        QLabel* label;
        uint64_t now;
        uint64_t before;
    } rows[] = {
        {Label81, info->commitTotal * pageKb, p.commitTotal * prevKb},
        {Label83, info->commitLimit * pageKb, p.commitLimit * prevKb},
        {Label84, info->commitPeak * pageKb, p.commitPeak * prevKb},
        {Label85, info->physicalTotal * pageKb, p.physicalTotal * prevKb},
        {Label86, info->physicalAvailable * pageKb, p.physicalAvailable * prevKb},
        {Label87, info->systemCache * pageKb, p.systemCache * prevKb},
        {Label88, info->kernelTotal * pageKb, p.kernelTotal * prevKb},
        {Label89, info->kernelPaged * pageKb, p.kernelPaged * prevKb},
        {Label90, info->kernelNonpaged * pageKb, p.kernelNonpaged * prevKb},
        {Label91, info->pageSize, p.pageSize},
        {Label92, info->handleCount, p.handleCount},
        {Label93, info->processCount, p.processCount},
        {Label94, info->threadCount, p.threadCount},
    };
    for (const auto& row : rows) {
        // Signed values let a fall show as a negative change: now 120, before 100 gives "120
        // (+20)".
        const QString text = QString::number(row.now) + DeltaText(static_cast<int64_t>(row.now),
                                                                  static_cast<int64_t>(row.before));
        // Labels are written only when their text differs, so unchanged labels are not repainted.
        if (row.label->text() != text)
            row.label->setText(text);
    }
    // This becomes the baseline for the next call's changes.
    PrevPerfInfo = *info;
}
