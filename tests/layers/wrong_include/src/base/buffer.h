#pragma once
// A base header reaching up into the operations: the check must refuse it.
#include "operations/chip.h"
