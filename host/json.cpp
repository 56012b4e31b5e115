#include "json.h"

namespace lumeno {

Result<std::string> to_compact_json(const Json& value) {
  try {
    return value.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::strict);
  } catch (const Json::exception& e) {
    return Error{e.what()};
  }
}

Result<Json> parse_json(const std::string& text) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return Error{e.what()};
  }
}

}  // namespace lumeno
