#include "method_channel.h"
