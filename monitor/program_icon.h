#pragma once
// Icons of program files. Linux programs carry no icon of their own: the icon
// is the one that the desktop entry (.desktop file) of the program names,
// found through the icon theme.
#include <QIcon>
#include <string>

// The icon of the program at `programPath` (an absolute path): the Icon= of
// the first desktop entry whose Exec or TryExec is that program (by its real
// path, a bare command looked up in PATH). A null icon when no entry names
// the program or its icon cannot be found. The entries are read once and read
// again when a folder of them changes.
QIcon ExtractProgramIcon(const std::string& programPath);
