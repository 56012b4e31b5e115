// Recognising JSON text that is already in the host's compact form, so that
// stored payloads can be passed on without a parse and a re-serialisation.
#pragma once

#include <string_view>

namespace lumeno {

// True only when `text` is one JSON value that to_compact_json(parse_json(text))
// would reproduce byte for byte: no blanks between tokens, only the escapes
// the serialiser writes, valid UTF-8, integers in their shortest form, numbers
// with a fraction or exponent as the serialiser prints them, and no
// duplicate member names. Anything else answers false.
bool is_compact_json(std::string_view text);

}  // namespace lumeno
