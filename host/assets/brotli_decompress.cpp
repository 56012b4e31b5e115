/*
 * Brotli backend of decompress_asset. It streams the whole input through one decoder into a fixed
 * 64 KiB stack buffer and appends each chunk to the result until the decoder reports success or an
 * error.
 */
#include <brotli/decode.h>

#include <cstdint>
#include <memory>

#include "assets/decompress.h"

namespace lumeno {

Result<std::string> decompress_asset(const unsigned char* begin, const unsigned char* end) {
  // The unique_ptr destroys the decoder on every return path, including the error returns.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return Error{"out of memory"};

  std::string out;
  const std::uint8_t* next_in = begin;
  std::size_t available_in = static_cast<std::size_t>(end - begin);
  std::uint8_t buffer[64 * 1024];
  // All input is supplied up front, so the loop repeats only while the decoder has filled the
  // buffer and asks for more room. Truncated input (more input needed) or corrupt input ends the
  // loop with the decoder's error text.
  for (;;) {
    std::uint8_t* next_out = buffer;
    std::size_t available_out = sizeof buffer;
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // The bytes written equal the buffer size minus the room left. They are appended before the
    // result is checked, so the final chunk is kept.
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      return Error{BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()))};
    }
  }
}

}  // namespace lumeno
