/*
 * Decodes a bridge call in two steps. parse_bridge_header reads the JSON header line into a
 * BridgeHeader; attach_bridge_texts then cuts the raw tail into the text arguments the header
 * names, measured by their UTF-16 lengths. encode_bridge_answer writes a valid UTF-8 string result
 * as a header line followed by the raw text, and any other result as one JSON envelope. Any
 * malformed call answers the one fixed error.
 */
#include "bridge/bridge_message.h"

#include <algorithm>

#include "bridge/text.h"

namespace lumeno {
namespace {

const Error kInvalidMessage{"invalid bridge message"};

}  // namespace

Result<BridgeHeader> parse_bridge_header(std::string_view header) {
  Result<Json> parsed = parse_json(std::string(header));
  if (!parsed.ok() || !parsed.value().is_object()) return kInvalidMessage;
  Json& body = parsed.value();
  auto command = body.find("command");
  if (command == body.end() || !command->is_string()) return kInvalidMessage;

  BridgeHeader out;
  out.command = command->get<std::string>();
  // "args" is moved out before the remaining members become `rest`.
  out.args = body.contains("args") ? std::move(body["args"]) : Json::object();
  if (body.contains("texts")) {
    const Json& texts = body["texts"];
    if (!texts.is_array() || !out.args.is_object()) return kInvalidMessage;
    // Each entry must be [text, unsigned integer]: ["snapshot", 5] passes, while ["snapshot", -1]
    // or ["snapshot", 5.0] refuse the whole call.
    for (const Json& entry : texts) {
      if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() ||
          !entry[1].is_number_unsigned()) {
        return kInvalidMessage;
      }
      out.texts.emplace_back(entry[0].get<std::string>(), entry[1].get<std::size_t>());
    }
  }
  // Removing the known members leaves only the others, such as an "id", in `rest`.
  body.erase("command");
  body.erase("args");
  body.erase("texts");
  out.rest = std::move(body);
  return out;
}

Status attach_bridge_texts(BridgeHeader& header, std::string texts) {
  struct Span {
    std::size_t offset;
    std::size_t bytes;
  };
  std::vector<Span> spans;
  std::string_view rest = texts;
  // Each UTF-16 length becomes a UTF-8 byte count from the tail that remains. With texts
  // [["a",2],["b",1]] and tail "héx", "a" takes "hé" (3 bytes at offset 0), "b" takes "x" (1 byte
  // at offset 3), and nothing is left over.
  for (const auto& [key, units] : header.texts) {
    const std::optional<std::size_t> bytes = utf8_bytes_of_utf16_units(rest, units);
    // Only the keys already measured are compared, so a repeated key is caught at its second
    // occurrence.
    const bool named_before = std::any_of(header.texts.begin(), header.texts.begin() + spans.size(),
                                          [&key = key](const auto& text) { return text.first == key; });
    if (!bytes || header.args.contains(key) || named_before) return kInvalidMessage;
    spans.push_back({texts.size() - rest.size(), *bytes});
    rest.remove_prefix(*bytes);
  }
  // Bytes left after the last named text refuse the call.
  if (!rest.empty()) return kInvalidMessage;
  if (spans.empty()) return {};
  // The longest text moves into its argument instead of being copied: a
  // workspace snapshot is megabytes long.
  const std::size_t longest = static_cast<std::size_t>(
      std::max_element(spans.begin(), spans.end(),
                       [](const Span& a, const Span& b) { return a.bytes < b.bytes; }) -
      spans.begin());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (i != longest) header.args[header.texts[i].first] = texts.substr(spans[i].offset, spans[i].bytes);
  }
  // Resizing first cuts off the tail, so the erase then shifts only the kept text to the front of
  // the same buffer.
  texts.resize(spans[longest].offset + spans[longest].bytes);
  texts.erase(0, spans[longest].offset);
  header.args[header.texts[longest].first] = std::move(texts);
  return {};
}

Result<BridgeHeader> decode_bridge_call(std::string_view message) {
  const std::size_t cut = message.find('\n');
  Result<BridgeHeader> header = parse_bridge_header(message.substr(0, cut));
  if (!header.ok()) return header;
  // Without a line feed the whole message is the header and the tail is empty; that passes only
  // when no texts are named, or all named ones have length zero.
  std::string texts(cut == std::string_view::npos ? "" : message.substr(cut + 1));
  Status attached = attach_bridge_texts(header.value(), std::move(texts));
  if (!attached.ok()) return Error{attached.error()};
  return header;
}

std::string encode_bridge_answer(Json header, Result<Json> result) {
  if (result.ok() && result.value().is_string()) {
    std::string& text = result.value().get_ref<std::string&>();
    // A text like "héllo" becomes the header with "text": 5, a line feed, then "héllo".
    if (std::optional<std::size_t> units = utf16_length(text)) {
      header["text"] = *units;
      // Put in front of the text where it lies: a text answer can be megabytes.
      text.insert(0, to_compact_json(header).value() + '\n');
      return std::move(text);
    }
    // Invalid UTF-8 turns into an error and falls through to the envelope below.
    result = Error{"encode command result: the text is not valid UTF-8"};
  }
  Json envelope = header;
  if (result.ok()) {
    envelope["ok"] = std::move(result).value();
  } else {
    envelope["error"] = result.error();
  }
  Result<std::string> text = to_compact_json(envelope);
  if (text.ok()) return std::move(text).value();
  // The fallback keeps the header's members but drops the value, reporting the encoder's message
  // instead.
  header["error"] = "encode command result: " + text.error();
  return to_compact_json(header).value();
}

}  // namespace lumeno
