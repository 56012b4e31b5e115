#include "platform/standard_streams.h"

namespace lumeno::platform {

// POSIX streams have no text mode.
void use_binary_standard_streams() {}

}  // namespace lumeno::platform
