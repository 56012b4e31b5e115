/*
 * Decodes a call from the page into its command, its args and the remaining header fields, and
 * encodes the answer. A message is one JSON header line, optionally followed by a newline and a
 * block of texts placed one after another. Each "texts" entry names an args key and a length in
 * UTF-16 units, and `attach_bridge_texts` cuts those lengths off the block in order. A string
 * result travels back the same way, with its length in the header's "text" field.
 */
#include "bridge_message.h"

#include "text.h"

namespace lumeno {
namespace {

const Error kInvalidMessage{"invalid bridge message"};

}  // namespace

Result<BridgeHeader> parse_bridge_header(std::string_view header) {
  Result<Json> parsed = parse_json(std::string(header));
  // Any parse failure, or a header that is not an object, gets the same generic error.
  if (!parsed.ok() || !parsed.value().is_object()) return kInvalidMessage;
  Json& body = parsed.value();
  auto command = body.find("command");
  if (command == body.end() || !command->is_string()) return kInvalidMessage;

  BridgeHeader out;
  out.command = command->get<std::string>();
  // A missing "args" becomes an empty object. When texts are declared, "args" must be an object so
  // that their keys can be added.
  out.args = body.contains("args") ? std::move(body["args"]) : Json::object();
  if (body.contains("texts")) {
    const Json& texts = body["texts"];
    if (!texts.is_array() || !out.args.is_object()) return kInvalidMessage;
    for (const Json& entry : texts) {
      if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() ||
          !entry[1].is_number_unsigned()) {
        return kInvalidMessage;
      }
      // The pairs keep their order, which is the order their texts are cut from the block.
      out.texts.emplace_back(entry[0].get<std::string>(), entry[1].get<std::size_t>());
    }
  }
  // Whatever else the header carries is kept in `rest`.
  body.erase("command");
  body.erase("args");
  body.erase("texts");
  out.rest = std::move(body);
  return out;
}

Status attach_bridge_texts(BridgeHeader& header, std::string_view texts) {
  // For example, texts [["a",2],["b",1]] with the block "héy" give a = "hé" (3 bytes) and b = "y".
  // A key already in args, a length that runs past the block or cuts inside a character, or bytes
  // left over, rejects the whole message.
  for (const auto& [key, units] : header.texts) {
    const std::optional<std::size_t> bytes = utf8_bytes_of_utf16_units(texts, units);
    if (!bytes || header.args.contains(key)) return kInvalidMessage;
    header.args[key] = std::string(texts.substr(0, *bytes));
    texts.remove_prefix(*bytes);
  }
  if (!texts.empty()) return kInvalidMessage;
  return {};
}

Result<BridgeHeader> decode_bridge_call(std::string_view message) {
  const std::size_t cut = message.find('\n');
  Result<BridgeHeader> header = parse_bridge_header(message.substr(0, cut));
  if (!header.ok()) return header;
  // Without a newline the block is empty, so any text declared with a non-zero length fails to
  // attach.
  const std::string_view texts = cut == std::string_view::npos ? "" : message.substr(cut + 1);
  Status attached = attach_bridge_texts(header.value(), texts);
  if (!attached.ok()) return Error{attached.error()};
  return header;
}

std::string encode_bridge_answer(Json header, Result<Json> result) {
  // A string result is sent raw after the header line instead of escaped in JSON. A string that is
  // not valid UTF-8 becomes an error answer instead.
  if (result.ok() && result.value().is_string()) {
    const std::string& text = result.value().get_ref<const std::string&>();
    if (std::optional<std::size_t> units = utf16_length(text)) {
      header["text"] = *units;
      return to_compact_json(header).value() + '\n' + text;
    }
    result = Error{"encode command result: the text is not valid UTF-8"};
  }
  Json envelope = header;
  if (result.ok()) {
    envelope["ok"] = std::move(result).value();
  } else {
    envelope["error"] = result.error();
  }
  // If the envelope cannot be encoded, the header alone is sent with the error text, so the call
  // still gets an answer that carries its header fields.
  Result<std::string> text = to_compact_json(envelope);
  if (text.ok()) return std::move(text).value();
  header["error"] = "encode command result: " + text.error();
  return to_compact_json(header).value();
}

}  // namespace lumeno
