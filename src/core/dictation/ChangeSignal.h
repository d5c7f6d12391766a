#pragma once

// The signal moved to core/common so that lower folders' models can use it too.
#include "core/common/ChangeSignal.h"
