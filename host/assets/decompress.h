// The embedded documents' compression: brotli where the system has its
// decoder (Linux), gzip through zlib where it does not (the MinGW build).
#pragma once

#include <string>

#include "bridge/result.h"

namespace lumeno {

// The decompressed bytes of [begin, end); the error is the decoder's text.
Result<std::string> decompress_asset(const unsigned char* begin, const unsigned char* end);

}  // namespace lumeno
