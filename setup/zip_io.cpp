#include "setup/zip_io.h"

#include <algorithm>
#include <cstring>

namespace gc {
namespace {

constexpr size_t kReadAhead = 65536;

ZipStream* Self(voidpf stream) { return static_cast<ZipStream*>(stream); }

voidpf ZCALLBACK OpenStream(voidpf opaque, const void* name, int mode) {
  if (!name || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  return static_cast<ZipWindow*>(opaque)->NewStream().release();
}
uLong ZCALLBACK ReadStream(voidpf, voidpf stream, void* out, uLong size) {
  return static_cast<uLong>(Self(stream)->Read(out, size));
}
uLong ZCALLBACK WriteStream(voidpf, voidpf, const void*, uLong) { return 0; }  // read only
ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf stream) { return Self(stream)->position(); }
long ZCALLBACK SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  return Self(stream)->Seek(offset, origin) ? 0 : -1;
}
int ZCALLBACK CloseStream(voidpf, voidpf stream) {
  delete Self(stream);
  return 0;
}
int ZCALLBACK StreamError(voidpf, voidpf stream) { return Self(stream)->failed() ? -1 : 0; }

}  // namespace

ZipStream::ZipStream(ByteSource* source, uint64_t offset, uint64_t length)
    : source_(source), offset_(offset), length_(length) {}

bool ZipStream::ReadAt(uint64_t at, void* out, size_t count) {
  if (at > length_ || count > length_ - at) return false;
  return ReadBuffered(at, static_cast<char*>(out), count) == count;
}

size_t ZipStream::Read(void* out, size_t count) {
  const size_t got = ReadBuffered(position_, static_cast<char*>(out), count);
  position_ += got;
  return got;
}

bool ZipStream::Seek(uint64_t offset, int origin) {
  if (origin == ZLIB_FILEFUNC_SEEK_SET)
    position_ = offset;
  else if (origin == ZLIB_FILEFUNC_SEEK_CUR)
    position_ += offset;
  else if (origin == ZLIB_FILEFUNC_SEEK_END)
    position_ = length_ + offset;
  else
    return false;
  return true;
}

size_t ZipStream::ReadThrough(uint64_t at, char* out, size_t count) {
  if (at >= length_) return 0;
  count = static_cast<size_t>(std::min<uint64_t>(count, length_ - at));
  if (!source_->ReadAt(offset_ + at, out, count)) {
    failed_ = true;
    return 0;
  }
  return count;
}

size_t ZipStream::ReadBuffered(uint64_t at, char* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    Buffer* hit = nullptr;
    for (Buffer& b : buffers_)
      if (at >= b.start && at < b.start + b.size) hit = &b;
    if (hit) {
      const size_t from = static_cast<size_t>(at - hit->start);
      const size_t n = std::min(hit->size - from, count - done);
      std::memcpy(out + done, hit->bytes.data() + from, n);
      hit->used = ++clock_;
      at += n;
      done += n;
      continue;
    }
    if (count - done >= kReadAhead) {  // large reads gain nothing from a copy
      done += ReadThrough(at, out + done, count - done);
      break;
    }
    Buffer& b = buffers_[0].used <= buffers_[1].used ? buffers_[0] : buffers_[1];
    b.bytes.resize(kReadAhead);
    b.start = at;
    b.size = ReadThrough(at, b.bytes.data(), kReadAhead);
    b.used = ++clock_;
    if (b.size == 0) break;  // the window's end or a failed read
  }
  return done;
}

ZipWindow::ZipWindow(ByteSource* source, uint64_t offset, uint64_t length)
    : source_(source), offset_(offset), length_(length) {}

std::unique_ptr<ZipStream> ZipWindow::NewStream() const {
  return std::make_unique<ZipStream>(source_, offset_, length_);
}

unzFile ZipWindow::Open() {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenStream;
  functions.zread_file = ReadStream;
  functions.zwrite_file = WriteStream;
  functions.ztell64_file = TellStream;
  functions.zseek64_file = SeekStream;
  functions.zclose_file = CloseStream;
  functions.zerror_file = StreamError;
  functions.opaque = this;
  // Minizip passes the name only to the open function, which needs none: any non-null one.
  return unzOpen2_64(this, &functions);
}

}  // namespace gc
