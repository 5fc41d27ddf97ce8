// A Cairo image's rows as PNG bytes, deflated quickly.
//
// The bytes are those of PNG rows with no filter: a 0, then each pixel's
// bytes, RGB from an RGB24 image and RGBA (colours un-premultiplied) from an
// ARGB32 one.
//
// A panel's picture is flat colours: nineteen pixels in twenty repeat the
// pixel to their left or the one above them. So each pixel is matched
// against those two alone (a deflate match at a distance of one pixel or of
// one row), never searched for elsewhere, and what matches neither is
// written as literal bytes; each block of symbols then gets Huffman codes
// made for it. That is a few instructions a pixel, where a general
// compressor hashes every byte and walks a chain of earlier places (zlib at
// its level 2 took 57 M instructions for a 1024 x 768 snapshot). Pictures
// of noise come out about as large as they are (the codes adapt to them
// too); flat ones at a tenth or less.
//
// A run of rows is compressed on its own, as one part of a stream that other
// parts continue: it may refer back to the row before its first (the
// decoder has it), and it ends on a byte boundary (an empty stored block, as
// zlib's full flush ends) or, for the last part, with the stream's last
// block. The two-byte zlib header and the checksum are the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace panelhost {

// The pixels of a Cairo image surface (RGB24, or ARGB32 when `alpha`).
struct PngPixels {
  const unsigned char* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes from one row to the next
  bool alpha = false;
};

// The work space of one compression, kept from one to the next: its first
// use costs fresh pages, the later ones none.
class PngDeflater {
 public:
  PngDeflater();
  ~PngDeflater();
  PngDeflater(const PngDeflater&) = delete;
  PngDeflater& operator=(const PngDeflater&) = delete;

  // Compresses rows [first, last) of the picture (0 <= first < last <=
  // height); the stream's last part when `final`. Returns the adler-32 of
  // the rows' bytes, to be combined with the other parts' (zlib's
  // adler32_combine). The bytes made are output() until the next call.
  std::uint32_t compress(const PngPixels& picture, int first, int last, bool final);
  const std::uint8_t* output() const { return out_.get(); }
  std::size_t output_size() const { return written_; }

 private:
  struct Symbol {
    std::uint16_t value;     // a byte, or a match's length in bytes
    std::uint16_t distance;  // 0 for a byte
  };
  void literal(std::uint8_t byte) { add({byte, 0}); }
  void add(Symbol symbol) {
    symbols_[count_++] = symbol;
    if (count_ == BLOCK_SYMBOLS) write_block(false);
  }
  void write_block(bool final);
  // Room for `bytes` more bytes past those written.
  void make_room(std::size_t bytes);
  // Up to 32 bits at once, into the room made.
  void put(std::uint32_t bits, int count) {
    bits_ |= static_cast<std::uint64_t>(bits) << bit_count_;
    bit_count_ += count;
    if (bit_count_ >= 32) {
      std::uint8_t* to = out_.get() + written_;
      for (int i = 0; i < 4; ++i) to[i] = static_cast<std::uint8_t>(bits_ >> (8 * i));
      written_ += 4;
      bits_ >>= 32;
      bit_count_ -= 32;
    }
  }
  void align();

  // Symbols a block at most: enough for the codes to follow the picture's
  // parts, few enough that each block's code tables (~80 bytes) are noise.
  static constexpr std::size_t BLOCK_SYMBOLS = 16384;
  std::unique_ptr<Symbol[]> symbols_;
  std::size_t count_ = 0;
  std::vector<std::uint8_t> row_;
  std::uint64_t bits_ = 0;  // not yet written, the first in the lowest bit
  int bit_count_ = 0;
  // The output, as large as it has had to be: left unwritten beyond what a
  // block needs, so that its pages cost nothing until used.
  std::unique_ptr<std::uint8_t[]> out_;
  std::size_t capacity_ = 0;
  std::size_t written_ = 0;
};

}  // namespace panelhost
