// The media cache folder: one file per asset, named by the SHA-256 of its bytes, written
// once by an atomic rename of a complete, flushed and verified temporary file.
#pragma once

#include <cstdint>
#include <string>

#include "byte_stream.h"
#include "result.h"

namespace lumaro {

// Largest asset the cache accepts (64 MiB).
inline constexpr int64_t kMaxMediaSize = 64 * 1024 * 1024;

// Creates the folder `root` and its missing parents private to the user (0700), and sets an
// existing one to 0700.
Status createCacheFolder(const std::string& root);
// createCacheFolder when the folder is missing (removed while the program runs); an existing
// one is left as it is, so that a read-only disk keeps failing where files are written.
Status restoreCacheFolder(const std::string& root);

// True when the file at `path` (symbolic links followed) is a regular file of exactly
// `size` bytes whose SHA-256 is `id`. `mimeType` is not consulted. Never fails.
bool validMediaFile(const std::string& path, const std::string& id, const std::string& mimeType,
                    int64_t size);

// Copies at most size + 1 bytes of `body` into a new ".download-*" file in `root`, flushes
// it, verifies it and renames it to root/id. The temporary file never outlives the call.
Status storeMedia(const std::string& root, ByteStream& body, const std::string& id,
                  const std::string& mimeType, int64_t size);

}  // namespace lumaro
