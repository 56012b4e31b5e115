// How a call and its answer travel between the page (or lumeno-host-cli's
// input) and the command table.
//
// A call is a header, the JSON text
//   {"command": NAME, "args": {...}, "texts": [[KEY, LENGTH], ...]}
// ("args" and "texts" may be left out), then, when "texts" names any, a line
// feed and those text arguments one after the other, unescaped, each LENGTH
// UTF-16 code units long (the page's own measure of a string). Texts cross
// this way because a large one (a workspace snapshot of megabytes) would
// otherwise be escaped into JSON by the page and parsed back here, which
// costs more than storing it.
//
// An answer is the JSON text {"ok": VALUE} or {"error": TEXT}; a text value
// is instead the header {"text": LENGTH}, a line feed and the text itself.
// Compact JSON never holds a raw line feed, so the first one ends a header.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/json.h"
#include "bridge/result.h"

namespace lumeno {

struct BridgeHeader {
  std::string command;
  Json args;  // an object
  std::vector<std::pair<std::string, std::size_t>> texts;  // key and UTF-16 length
  Json rest;  // the header's other members, such as lumeno-host-cli's "id"
};

// The header of a call; a text of another shape answers "invalid bridge message".
Result<BridgeHeader> parse_bridge_header(std::string_view header);

// Puts the texts the header names, read from `texts` in order, into its
// arguments. `texts` must hold exactly those texts, as valid UTF-8, and the
// keys must differ from each other and from those in "args".
Status attach_bridge_texts(BridgeHeader& header, std::string texts);

// A whole call: the header, and the texts after its line feed.
Result<BridgeHeader> decode_bridge_call(std::string_view message);

// The answer to a call, with `header`'s members (an object) first. A value
// that cannot be written (a text that is not UTF-8) becomes an error, so the
// caller always gets an answer.
std::string encode_bridge_answer(Json header, Result<Json> result);

}  // namespace lumeno
