// The standard streams of a program that speaks a byte-counted protocol on
// them (lumeno-host-cli).
#pragma once

namespace lumeno::platform {

// Standard input and output pass bytes unchanged: Windows' text mode would
// turn line feeds into CR LF and end the input at a Ctrl+Z byte.
void use_binary_standard_streams();

}  // namespace lumeno::platform
