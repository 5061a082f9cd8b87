#include "snapshot_filter.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lumaro {

namespace {

using nlohmann::json;

// nlohmann's messages start with "[json.exception.parse_error.101] "; the rest reads well,
// except that it quotes the bytes last read, which may be any bytes of the body (invalid
// UTF-8, control characters) and a long run of them: those are escaped and the text is cut.
std::string parseMessage(const json::exception& error) {
  constexpr size_t kMaxMessage = 200;
  std::string_view text = error.what();
  if (size_t end = text.find("] "); text.starts_with("[json.exception.") && end != text.npos)
    text.remove_prefix(end + 2);
  std::string message;
  for (char c : text) {
    if (message.size() >= kMaxMessage) {
      message += "...";
      break;
    }
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      message += c;
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      message += "\\x";
      message += kHex[byte >> 4];
      message += kHex[byte & 15];
    }
  }
  return message;
}

// What the decoding makes of a value, by where it stands in the envelope.
enum class Shape : uint8_t {
  Skip,  // not read: dropped as it is parsed
  Leaf,  // read as a scalar: kept as it is (a container, empty: only its type is read)
  Envelope,
  Data,
  Session,
  Package,
  Content,
  Document,
  Asset,      // objects read member by member
  Documents,  // arrays read element by element
  Media,
};

// Every member the snapshot decoding reads (runtime_snapshot.cpp), by the shape of the object
// it is read from.
struct MemberShape {
  Shape object;
  const char* key;
  Shape member;
};
constexpr MemberShape kMemberShapes[] = {
    {Shape::Envelope, "code", Shape::Leaf},         {Shape::Envelope, "data", Shape::Data},
    {Shape::Data, "session", Shape::Session},       {Shape::Data, "package", Shape::Package},
    {Shape::Session, "gameSessionId", Shape::Leaf}, {Shape::Package, "contentHash", Shape::Leaf},
    {Shape::Package, "content", Shape::Content},    {Shape::Content, "documents", Shape::Documents},
    {Shape::Document, "documentId", Shape::Leaf},   {Shape::Document, "media", Shape::Media},
    {Shape::Asset, "assetId", Shape::Leaf},         {Shape::Asset, "mimeType", Shape::Leaf},
    {Shape::Asset, "byteSize", Shape::Leaf},
};

Shape memberShape(Shape object, std::string_view key) {
  for (const MemberShape& entry : kMemberShapes) {
    if (entry.object == object && key == entry.key) return entry.member;
  }
  return Shape::Skip;
}

bool objectShape(Shape shape) { return shape >= Shape::Envelope && shape <= Shape::Asset; }
bool arrayShape(Shape shape) { return shape == Shape::Documents || shape == Shape::Media; }

// Builds, from the parser's events, the JSON tree of the members the decoding reads and
// nothing else: the tree the whole body would give, pruned, so that decodeRuntimeTree gives
// the same result on both. A repeated key replaces the earlier value, as in the whole tree.
class FilteringTreeBuilder {
 public:
  json& tree() { return root_; }
  const std::optional<std::string>& parseError() const { return parseError_; }

  bool null() { return scalar(nullptr); }
  bool boolean(bool value) { return scalar(value); }
  bool number_integer(json::number_integer_t value) { return scalar(value); }
  bool number_unsigned(json::number_unsigned_t value) { return scalar(value); }
  bool number_float(json::number_float_t value, const json::string_t&) { return scalar(value); }
  bool string(json::string_t& value) { return scalar(std::move(value)); }
  bool binary(json::binary_t& value) { return scalar(json::binary(std::move(value))); }

  bool start_object(size_t) { return open(json::object(), objectShape); }
  bool start_array(size_t) { return open(json::array(), arrayShape); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& key) {
    if (skipDepth_ > 0) return true;
    Frame& frame = frames_.back();
    frame.next = memberShape(frame.shape, key);
    if (frame.next != Shape::Skip) frame.key = std::move(key);
    return true;
  }

  bool parse_error(size_t, const std::string&, const json::exception& error) {
    parseError_ = parseMessage(error);
    return false;
  }

 private:
  struct Frame {
    json* node;                // an object or an array of the tree
    Shape shape;               // of the object; of the array's elements
    Shape next = Shape::Skip;  // of the member whose key came last
    std::string key;
  };

  // Where the value that starts now goes in the tree, and its shape; nullptr when dropped.
  json* slot(Shape& shape) {
    if (skipDepth_ > 0) return nullptr;
    if (frames_.empty()) {
      shape = Shape::Envelope;
      return &root_;
    }
    Frame& frame = frames_.back();
    if (frame.node->is_array()) {
      shape = frame.shape;
      frame.node->push_back(nullptr);
      return &frame.node->back();
    }
    shape = frame.next;
    return shape == Shape::Skip ? nullptr : &(*frame.node)[frame.key];
  }

  bool scalar(json value) {
    Shape shape;
    if (json* target = slot(shape)) *target = std::move(value);
    return true;
  }

  // A container starts: read into when its shape is of its kind, else kept empty (or
  // dropped) and its contents skipped.
  bool open(json empty, bool (*readInto)(Shape)) {
    Shape shape;
    json* target = slot(shape);
    if (target) *target = std::move(empty);
    if (target && readInto(shape)) {
      const Shape inside = shape == Shape::Documents ? Shape::Document
                           : shape == Shape::Media   ? Shape::Asset
                                                     : shape;
      frames_.push_back(Frame{target, inside, Shape::Skip, {}});
    } else {
      ++skipDepth_;
    }
    return true;
  }

  bool close() {
    if (skipDepth_ > 0) {
      --skipDepth_;
    } else {
      frames_.pop_back();
    }
    return true;
  }

  json root_;
  std::vector<Frame> frames_;
  size_t skipDepth_ = 0;  // containers open inside a dropped value
  std::optional<std::string> parseError_;
};

}  // namespace

Result<json> parseSnapshotTree(std::streambuf& buffer) {
  FilteringTreeBuilder builder;
  try {
    std::istream input(&buffer);
    json::sax_parse(input, &builder, json::input_format_t::json, /*strict=*/false);
  } catch (const json::exception& error) {
    return makeError("invalid runtime snapshot: " + parseMessage(error));
  }
  if (const auto& error = builder.parseError())
    return makeError("invalid runtime snapshot: " + *error);
  return std::move(builder.tree());
}

}  // namespace lumaro
