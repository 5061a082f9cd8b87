/*
 * Adapts a BodyReader to GIO's input stream class, so that a response body can be pulled piece by
 * piece. The stream owns its reader from creation until it is closed or finalized, whichever comes
 * first; the pointer is cleared at that moment, so the later step finds nothing left to delete.
 */
#include "body_stream.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace lumaro::shell {
namespace {

struct LumaroBodyStream {
  // Must stay the first member: GObject casts between the instance and its parent by address.
  GInputStream parent;
  BodyReader* reader;
};

struct LumaroBodyStreamClass {
  GInputStreamClass parent;
};

GType lumaro_body_stream_get_type();

G_DEFINE_TYPE(LumaroBodyStream, lumaro_body_stream, G_TYPE_INPUT_STREAM)

LumaroBodyStream* asBodyStream(GInputStream* stream) {
  return G_TYPE_CHECK_INSTANCE_CAST(stream, lumaro_body_stream_get_type(), LumaroBodyStream);
}

// Runs on whichever thread GIO reads from (a worker for asynchronous reads); GIO allows one
// pending operation per stream, so the reader is never used from two threads at once.
gssize readBody(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                GError** error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  BodyReader* reader = asBodyStream(stream)->reader;
  // Without a reader the stream reports 0, which GIO takes as the end of the data.
  if (reader == nullptr) return 0;
  // The count is unsigned but the result is signed, so larger requests are cut to what the return
  // type can hold.
  int64_t capacity = static_cast<int64_t>(count > G_MAXSSIZE ? G_MAXSSIZE : count);
  int64_t got = reader->read(static_cast<char*>(buffer), capacity);
  if (got < 0) {
    // Saved at once, because the calls that build the error may change errno.
    int code = errno;
    g_set_error(error, G_IO_ERROR, g_io_error_from_errno(code), "read failed: %s",
                std::strerror(code));
    return -1;
  }
  return static_cast<gssize>(got);
}

gboolean closeBody(GInputStream* stream, GCancellable*, GError**) {
  LumaroBodyStream* self = asBodyStream(stream);
  delete self->reader;
  self->reader = nullptr;
  return TRUE;
}

void finalizeBody(GObject* object) {
  LumaroBodyStream* self = asBodyStream(G_INPUT_STREAM(object));
  delete self->reader;
  self->reader = nullptr;
  // Chaining up comes last, since the parent's finalize ends the object's life.
  G_OBJECT_CLASS(lumaro_body_stream_parent_class)->finalize(object);
}

void lumaro_body_stream_class_init(LumaroBodyStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalizeBody;
  G_INPUT_STREAM_CLASS(klass)->read_fn = readBody;
  G_INPUT_STREAM_CLASS(klass)->close_fn = closeBody;
}

void lumaro_body_stream_init(LumaroBodyStream* self) { self->reader = nullptr; }

}  // namespace

GInputStream* newBodyStream(std::vector<BodySegment> segments) {
  auto* stream =
      static_cast<LumaroBodyStream*>(g_object_new(lumaro_body_stream_get_type(), nullptr));
  stream->reader = new BodyReader(std::move(segments));
  return G_INPUT_STREAM(stream);
}

}  // namespace lumaro::shell
