// The six documents the program carries inside itself, stored compressed
// (assets/decompress.h) and served decompressed to the web view.
#pragma once

#include <string>

#include "bridge/result.h"

namespace lumeno {

struct Asset {
  std::string content_type;
  std::string body;
};

// The document for `path` (e.g. "/launcher"); a path that is not one of the
// six answers the start document. Fails only if the embedded data is corrupt.
Result<Asset> load_embedded_asset(const std::string& path);

}  // namespace lumeno
