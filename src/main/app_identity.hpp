#pragma once
// Forwards to its new place, for the tests under tests/shell that still include it from here.

#include "product/app_identity.hpp"
