// Recognising JSON text that is already in the host's compact form, so that
// stored payloads can be passed on without a parse and a re-serialisation.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace lumeno {

// True only when `text` is one JSON value that to_compact_json(parse_json(text))
// would reproduce byte for byte: no blanks between tokens, only the escapes
// the serialiser writes, valid UTF-8, integers in their shortest form, numbers
// with a fraction or exponent as the serialiser prints them, no duplicate
// member names, and no deeper nesting than the parser takes. Anything else
// answers false.
bool is_compact_json(std::string_view text);

// The elements of `text`, as spans of it, when `text` is one JSON array in
// compact form (as is_compact_json tells); nothing otherwise.
std::optional<std::vector<std::string_view>> compact_array_elements(std::string_view text);

// A member of an object in compact form: its name (in quotes) and its value,
// both as written.
struct CompactMember {
  std::string_view name;
  std::string_view value;
};

// The members of `object` in order. REQUIRES: is_compact_json(object).
std::vector<CompactMember> compact_object_members(std::string_view object);

}  // namespace lumeno
