#pragma once
#include <QIcon>

// The program's own picture: a small chart of coloured horizontal bars on black.
QIcon programPicture(int size = 16);
