#pragma once
// Placeholder until the embedding layer lands.
#include "engine_export.h"
