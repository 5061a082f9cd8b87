#include "tar_gz.h"

#include <zlib.h>

#include <cstring>

namespace lumaro {

namespace {

constexpr size_t kBlock = 512;

// Writes `value` as zero-padded octal digits and a NUL into the field (the high digits are
// lost when it does not fit; callers check the sizes that could be that large).
void octal(char* field, size_t width, uint64_t value) {
  field[width - 1] = '\0';
  for (size_t i = width - 1; i-- > 0; value >>= 3) field[i] = static_cast<char>('0' + (value & 7));
}

Result<std::string> ustarHeader(const ArchiveFile& file) {
  if (file.name.empty() || file.name.size() >= 100 || file.name.front() == '/' ||
      file.name.find("..") != std::string::npos) {
    return makeError("invalid archive entry name " + file.name);
  }
  if (file.content.size() >= (uint64_t{1} << 33)) return makeError("archive entry too large");
  char header[kBlock] = {};
  std::memcpy(header, file.name.data(), file.name.size());
  octal(header + 100, 8, 0600);
  octal(header + 108, 8, 0);
  octal(header + 116, 8, 0);
  octal(header + 124, 12, file.content.size());
  octal(header + 136, 12, static_cast<uint64_t>(file.modified < 0 ? 0 : file.modified));
  header[156] = '0';
  std::memcpy(header + 257, "ustar", 6);
  std::memcpy(header + 263, "00", 2);
  // The checksum is taken with its own field read as blanks.
  std::memset(header + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char byte : header) sum += byte;
  octal(header + 148, 7, sum);  // six digits, a NUL, and the blank left from above
  return std::string(header, kBlock);
}

Result<std::string> gzip(const std::string& bytes) {
  z_stream stream{};
  // 15 window bits, +16 for the gzip wrapper instead of zlib's.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return makeError("cannot start compression");
  }
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return makeError("compression failed");
  return out;
}

}  // namespace

Result<std::string> tarGz(const std::vector<ArchiveFile>& files) {
  std::string tar;
  for (const ArchiveFile& file : files) {
    tar += TRY(ustarHeader(file));
    tar += file.content;
    tar.append((kBlock - file.content.size() % kBlock) % kBlock, '\0');
  }
  tar.append(2 * kBlock, '\0');
  return gzip(tar);
}

}  // namespace lumaro
