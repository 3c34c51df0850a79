#include "resizer/generic/error.h"

// The family is header-only; this unit anchors it in the library.
namespace resizer {
static_assert(sizeof(Error) > 0);
}
