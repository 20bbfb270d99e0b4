#include "monitor/icon_cache.h"

Icons IconsList[kIconsListCapacity];
uint32_t NumIconsList = 0;
