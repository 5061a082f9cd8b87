/*
 * Builds a JSON runtime snapshot of a chosen size by appending strings, together with the media
 * bytes that its documents list. generateSnapshot writes the session and the package content, then
 * adds messages one by one while the closing part, built beforehand, still fits. Texts, times, ids
 * and hashes all derive from indexes and the session id, so the same arguments give the same body.
 */
#include "snapshot_body.h"

#include <cstdio>

#include "sha256.h"

namespace bench {

namespace {

// 40 documents with 5 media each make the 200 assets whose bytes are kept in the snapshot.
constexpr int kDocuments = 40;
constexpr int kMediaPerDocument = 5;
constexpr int kHostLines = 300;
constexpr int kQuestions = 500;
constexpr size_t kAssetBytes = 4096;
const char* const kMimeTypes[] = {"audio/wav", "image/png", "image/jpeg", "image/webp"};
// Text of the story, cut into pieces of various lengths; one escaped line break and quotes.
const std::string kPhrases =
    "夜色笼罩着古老的庄园，管家在走廊尽头停下脚步。\\n“你们谁最后见过老爷？”"
    "侦探环顾四周，烛光在墙上投下摇晃的影子。请各位依次陈述当晚的行踪。";

// `format` must hold one conversion for a long long; a result over 63 characters would be cut.
std::string number(const char* format, long long value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Where the character (or the escaped line break) at `at` ends.
size_t unitEnd(size_t at) {
  // The backslash and the letter after it count as one unit, so a cut never leaves half an escape,
  // which would break the JSON.
  if (kPhrases[at] == '\\') return at + 2;
  // UTF-8 continuation bytes have the form 10xxxxxx, which the mask tests. A three-byte character
  // at 0 therefore ends at 3. `at` must be the start of a unit.
  size_t end = at + 1;
  while (end < kPhrases.size() && (static_cast<unsigned char>(kPhrases[end]) & 0xC0) == 0x80) ++end;
  return end;
}

// Whole characters of the phrases from a place chosen by `seed`, about `bytes` long.
std::string textOf(size_t seed, size_t bytes) {
  size_t at = 0;
  // Skips 0 to 52 units, not bytes, so the text starts on a whole character; a seed of 60 skips 7.
  for (size_t skip = seed % 53; skip > 0; --skip) at = unitEnd(at) % kPhrases.size();
  std::string text;
  // Stops at the first unit that reaches `bytes`, so the text can run slightly over: from seed 0,
  // a request for 10 bytes takes four characters of 3 bytes, 12 in all. At the end of the phrases
  // it starts again from the beginning.
  while (text.size() < bytes) {
    size_t end = unitEnd(at);
    text.append(kPhrases, at, end - at);
    at = end % kPhrases.size();
  }
  return text;
}

// A quoted JSON time counted from noon: second 3725 gives 13:02:05. Values must stay below 43200,
// or the hour would reach 24.
std::string time(long long second) {
  return number("\"2026-12-31T%02lld:", 12 + second / 3600) + number("%02lld:", second / 60 % 60) +
         number("%02lld.000Z\"", second % 60);
}

std::string assetJson(const std::string& id, const char* mime, long long size) {
  return "{\"assetId\":\"" + id + "\",\"mimeType\":\"" + mime +
         "\",\"byteSize\":" + std::to_string(size) + "}";
}

void appendDocuments(std::string& out, GeneratedSnapshot& snapshot) {
  out += "\"documents\":[";
  for (int d = 0; d < kDocuments; ++d) {
    if (d) out += ',';
    out += "{\"documentId\":\"doc-" + std::to_string(d) + "\",\"title\":\"第" +
           std::to_string(d + 1) + "幕\",\"visibility\":\"public\",\"text\":\"" + textOf(d, 1500) +
           "\",\"source\":\"script\",\"locator\":\"p" + std::to_string(d) + "\",\"media\":[";
    for (int m = 0; m < kMediaPerDocument; ++m) {
      std::string bytes(kAssetBytes, static_cast<char>('a' + m));
      // Overwrites the first 16 bytes with a number that differs for each asset, so that no two
      // share a hash: document 3, medium 2 starts with 0000000000000302.
      bytes.replace(0, 16, number("%016lld", d * 100 + m));
      const std::string id = lumaro::sha256Hex(bytes);
      if (m) out += ',';
      // Has to come before the emplace below, which moves `bytes` away.
      out += assetJson(id, kMimeTypes[(d + m) % 4], static_cast<long long>(bytes.size()));
      snapshot.media.emplace(id, std::move(bytes));
    }
    out += "]}";
  }
  out += "],";
}

void appendContent(std::string& out, GeneratedSnapshot& snapshot) {
  out += "\"content\":{\"title\":\"雾都疑案\",\"seats\":[";
  for (int s = 0; s < 8; ++s)
    out += std::string(s ? "," : "") + "{\"seatId\":\"seat-" + std::to_string(s) +
           "\",\"name\":\"" + textOf(s, 9) + "\"}";
  out += "],";
  appendDocuments(out, snapshot);
  out += "\"hostLines\":[";
  // The audio ids are hashes of a label, not of any audio. These assets are listed with a size,
  // but no bytes for them go into snapshot.media.
  for (int l = 0; l < kHostLines; ++l) {
    out += std::string(l ? "," : "") + "{\"lineId\":\"line-" + std::to_string(l) +
           "\",\"cue\":\"cue-" + std::to_string(l % 12) + "\",\"text\":\"" + textOf(l, 120) +
           "\",\"audioAsset\":" +
           assetJson(lumaro::sha256Hex("line " + std::to_string(l)), "audio/wav", 90'000 + l) + "}";
  }
  out += "],\"activities\":[{\"documentId\":\"doc-3\",\"durationMs\":600000}]}";
}

// One transcript message to the participants it names; `dense`: a line of a word or two to
// eight participants.
std::string message(size_t index, bool dense) {
  // Four messages share a second: index 7 falls in second 1.
  const long long second = static_cast<long long>(index / 4);
  // Every fifth message, starting with 0, names an audio asset, again with no bytes behind it.
  std::string audio = index % 5 ? "null"
                                : assetJson(lumaro::sha256Hex("line " + std::to_string(index)),
                                            "audio/wav", 50'000 + static_cast<long long>(index));
  std::string participants;
  // Ids run from 1 to 9 and wrap round: message 8 in the sparse shape goes to 9 and 1. Eight in a
  // row out of nine are still distinct.
  for (size_t p = 0; p < (dense ? 8 : 2); ++p)
    participants += (p ? "," : "") + std::to_string(1 + (index + p) % 9);
  // Asks for 3 to 9 bytes of text when dense and 60 to 179 otherwise. Every third message is a
  // reply.
  return "{\"messageId\":\"msg-" + std::to_string(index) + "\",\"text\":\"" +
         textOf(index, dense ? 3 + index % 7 : 60 + index % 120) +
         "\",\"audience\":{\"public\":" + (index % 7 ? "true" : "false") + ",\"participantIds\":[" +
         participants + "]},\"replyToEventId\":" +
         (index % 3 ? "null" : "\"evt-" + std::to_string(index / 3) + "\"") +
         ",\"audioAsset\":" + audio + ",\"createdAt\":" + time(second) + "}";
}

// Begins by closing the messages array and ends by closing the data object and the envelope, so it
// fits only straight after the last message.
std::string questionsAndTail() {
  std::string out = "],\"questions\":[";
  for (int q = 0; q < kQuestions; ++q)
    out += std::string(q ? "," : "") + "{\"event\":{\"eventId\":\"q-" + std::to_string(q) +
           "\",\"participantId\":" + std::to_string(1 + q % 6) + ",\"receivedAt\":" + time(q) +
           ",\"type\":\"question\",\"text\":\"" + textOf(q, 45) + "\"}}";
  out +=
      "],\"voiceInputs\":[],\"voice\":{\"captureGeneration\":3,\"participantId\":null,"
      "\"playing\":false,\"microphoneHeld\":false},\"serverTime\":\"2026-12-31T23:59:59.000Z\"}}";
  return out;
}

}  // namespace

// Depends on the session id alone, so a caller can work out the hash that the body carries without
// generating the body.
std::string snapshotContentHash(int64_t sessionId) {
  return lumaro::sha256Hex("snapshot bench package " + std::to_string(sessionId));
}

GeneratedSnapshot generateSnapshot(int64_t sessionId, size_t maxBytes, bool dense) {
  GeneratedSnapshot snapshot;
  std::string& out = snapshot.body;
  // Reserves the full limit at once, so that appending up to it does not reallocate and copy the
  // body.
  out.reserve(maxBytes);
  out += "{\"code\":\"SUCCESS\",\"msg\":\"ok\",\"data\":{\"session\":{\"gameSessionId\":" +
         std::to_string(sessionId) +
         ",\"roomId\":4,\"roomName\":\"二号房\",\"scriptId\":9,\"scriptName\":\"雾都疑案\","
         "\"status\":\"running\",\"revision\":81234,\"createdAt\":" +
         time(0) + "},\"package\":{\"packageVersionId\":12,\"scriptId\":9,\"version\":3," +
         "\"contentHash\":\"" + snapshotContentHash(sessionId) + "\",";
  appendContent(out, snapshot);
  out += "},\"participants\":[],\"activities\":[],\"messages\":[";
  // Built before the loop because its length counts towards the limit.
  const std::string tail = questionsAndTail();
  for (;;) {
    std::string next = (snapshot.messages ? "," : "") + message(snapshot.messages, dense);
    // The first message that does not fit ends the loop, leaving the body at or just under
    // maxBytes. If the fixed parts alone exceed the limit, no message is added and the body is
    // longer than maxBytes.
    if (out.size() + next.size() + tail.size() > maxBytes) break;
    out += next;
    ++snapshot.messages;
  }
  out += tail;
  return snapshot;
}

}  // namespace bench
