// extract's name rule: the reader's (reader/SafeName.h), which verify
// applies as well, so that the two never disagree about a name.
#pragma once

#include "qdx/reader/SafeName.h"
