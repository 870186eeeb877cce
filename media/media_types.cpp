#include "media/media_types.h"
