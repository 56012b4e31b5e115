/*
 * zlib backend of decompress_asset. It inflates one gzip stream in 64 KiB chunks until the stream
 * ends or inflate stops with an error.
 */
#include <zlib.h>

#include "assets/decompress.h"

namespace lumeno {

Result<std::string> decompress_asset(const unsigned char* begin, const unsigned char* end) {
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip member, as `gzip -n` writes it.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return Error{"out of memory"};
  stream.next_in = const_cast<Bytef*>(begin);
  stream.avail_in = static_cast<uInt>(end - begin);
  std::string out;
  unsigned char buffer[64 * 1024];
  int result = Z_OK;
  // Only Z_OK continues the loop. Input that runs out before the stream ends stops it with a
  // status other than Z_STREAM_END.
  while (result == Z_OK) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - stream.avail_out);
  }
  // The message is read before inflateEnd releases the stream. "truncated data" is used when zlib
  // set no message.
  const std::string message = stream.msg != nullptr ? stream.msg : "truncated data";
  inflateEnd(&stream);
  if (result != Z_STREAM_END) return Error{message};
  return out;
}

}  // namespace lumeno
