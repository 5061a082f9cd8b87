#include "loopback_answer_writer.h"

#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "http_response_head.h"

namespace lumaro {

namespace {

constexpr int kMaxIov = 32;

// The outcome of one write call: more to write at once, or how the flush ends.
enum class Sent { More, Blocked, Failed };

Sent writeFailure() {
  if (errno == EINTR) return Sent::More;
  return errno == EAGAIN || errno == EWOULDBLOCK ? Sent::Blocked : Sent::Failed;
}

// Moves past the current segment once all of it is written.
void finishSegment(Connection& c) {
  if (c.outPosition == c.outBody[c.outIndex].length) {
    ++c.outIndex;
    c.outPosition = 0;
  }
}

// Marks `sent` bytes of the head and the memory segments after it as written.
void advance(Connection& c, size_t sent) {
  size_t headLeft = c.outHead.size() - c.outHeadSent;
  size_t fromHead = std::min(headLeft, sent);
  c.outHeadSent += fromHead;
  sent -= fromHead;
  while (sent > 0 && c.outIndex < c.outBody.size()) {
    const BodySegment& segment = c.outBody[c.outIndex];
    auto left = static_cast<size_t>(segment.length - c.outPosition);
    size_t taken = std::min(left, sent);
    c.outPosition += static_cast<int64_t>(taken);
    sent -= taken;
    finishSegment(c);
  }
}

// Fills `iov` with the unsent head and the memory segments that follow it; returns how many
// entries, and in `next` the index of the first segment left out.
int gatherMemory(const Connection& c, iovec (&iov)[kMaxIov], size_t& next) {
  int count = 0;
  if (c.outHeadSent < c.outHead.size()) {
    iov[count++] = {const_cast<char*>(c.outHead.data()) + c.outHeadSent,
                    c.outHead.size() - c.outHeadSent};
  }
  size_t index = c.outIndex;
  int64_t position = c.outPosition;
  while (count < kMaxIov && index < c.outBody.size() && c.outBody[index].memory) {
    const BodySegment& segment = c.outBody[index];
    if (segment.length > position) {
      iov[count++] = {const_cast<char*>(segment.memory->data()) + segment.offset + position,
                      static_cast<size_t>(segment.length - position)};
    }
    ++index;
    position = 0;
  }
  next = index;
  return count;
}

Sent sendMemory(Connection& c, iovec (&iov)[kMaxIov], int count, bool more) {
  msghdr message{};
  message.msg_iov = iov;
  message.msg_iovlen = static_cast<size_t>(count);
  c.lastWrite = nowNanos();
  ssize_t sent = ::sendmsg(c.socket.get(), &message, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
  if (sent < 0) return writeFailure();
  if (sent > 0) c.writeProgress = c.lastWrite;
  advance(c, static_cast<size_t>(sent));
  return Sent::More;
}

// File regions go through sendfile, never read whole.
Sent sendFileRegion(Connection& c) {
  const BodySegment& segment = c.outBody[c.outIndex];
  if (!segment.file || !segment.file->valid()) return Sent::Failed;
  off_t offset = static_cast<off_t>(segment.offset + c.outPosition);
  auto left = static_cast<size_t>(segment.length - c.outPosition);
  c.lastWrite = nowNanos();
  ssize_t sent =
      ::sendfile(c.socket.get(), segment.file->get(), &offset, std::min<size_t>(left, 1 << 30));
  if (sent < 0) return writeFailure();
  // A file shorter than its segment cannot complete the announced length.
  if (sent == 0) return Sent::Failed;
  c.writeProgress = c.lastWrite;
  c.outPosition += sent;
  finishSegment(c);
  return Sent::More;
}

}  // namespace

void queueResponse(Connection& c, const RequestHead& head, HttpResponse response) {
  ResponseFraming framing;
  framing.keepAlive = head.keepAlive;
  framing.announceKeepAlive = head.keepAlive && head.minorVersion == 0;
  framing.contentLength = response.contentLength();
  auto formatted = formatResponseHead(response.status, response.headers, framing);
  if (!formatted) {
    response = HttpResponse::text(500, "invalid response header");
    framing.contentLength = response.contentLength();
    formatted = formatResponseHead(response.status, response.headers, framing);
  }
  c.outHead = std::move(*formatted);
  c.outHeadSent = 0;
  if (head.request.method != "HEAD" && !statusHasNoBody(response.status)) {
    c.outBody = std::move(response.body);
  }
  c.outIndex = 0;
  c.outPosition = 0;
  c.closeAfterOutput = !head.keepAlive;
  c.writeProgress = nowNanos();
}

void queueFault(Connection& c, const RequestFault& fault) {
  RequestHead head;
  head.keepAlive = false;
  queueResponse(c, head, HttpResponse::text(fault.status, fault.message));
}

// The head and memory segments go out with one sendmsg, then each file region by sendfile.
Flush flush(Connection& c) {
  while (true) {
    while (c.outIndex < c.outBody.size() && c.outBody[c.outIndex].length <= c.outPosition) {
      ++c.outIndex;
      c.outPosition = 0;
    }
    iovec iov[kMaxIov];
    size_t next = 0;
    int count = gatherMemory(c, iov, next);
    Sent sent = Sent::More;
    if (count > 0) {
      sent = sendMemory(c, iov, count, next < c.outBody.size());
    } else if (c.outIndex >= c.outBody.size()) {
      return Flush::Done;
    } else {
      sent = sendFileRegion(c);
    }
    if (sent == Sent::Blocked) return Flush::Blocked;
    if (sent == Sent::Failed) return Flush::Failed;
  }
}

}  // namespace lumaro
