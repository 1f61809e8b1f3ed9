#pragma once
// An operation may use the state and the base: the check lets these pass.
#include "base/buffer.h"
#include "state/app_state.h"
#include <string>
