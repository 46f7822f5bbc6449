// The byte-level decisions of the segmented downloader: how a file is cut into
// units, which answers to a ranged request may be written, the state file.
// Portable: no <windows.h>.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/json.h"

namespace gc {

// One byte range of the file and how much of it is written.
struct UnitRange {
  int64_t begin = 0;
  int64_t end = 0;     // just after the last byte
  int64_t cursor = 0;  // bytes written, counted from begin
};

// How many units a file is cut into.
constexpr int kDownloadUnitCount = 5;
// Passes in a row that bring no new byte before a run gives up (error 4).
constexpr int kMaxIdlePasses = 5;
// Redirects the probe follows before it gives up.
constexpr int kMaxProbeRedirects = 10;

// Cuts [0, size) into `count` units that start at multiples of `granularity`; every unit
// but the last is a whole number of granularities long and the last ends at `size`.
// A file smaller than count granularities is one unit. Empty for size <= 0 or bad arguments.
std::vector<UnitRange> CutFile(int64_t size, int64_t granularity, int count);

// The single unit [0, size) that replaces `units` once the server has shown it ignores
// ranges. Its cursor keeps the bytes already written from offset 0 without a gap.
UnitRange MergeToSingleUnit(const std::vector<UnitRange>& units, int64_t size);

// A Content-Range value "bytes first-last/total" (total may be "*", read as -1).
struct ContentRange {
  int64_t first = 0;
  int64_t last = 0;
  int64_t total = -1;
};
// False for anything else (other units, missing numbers, last before first, trailing text).
bool ParseContentRange(const std::string& value, ContentRange* range);

// What to do with the answer to a unit's ranged request.
enum class RangeAnswer {
  kWrite,           // the body carries the file from the unit's next byte onwards
  kSkipThenWrite,   // a whole-file 200 body: drop `skip` bytes, then it is at the next byte
  kRefuse,          // nothing of this body may be written
  kIgnoresRanges,   // a 200 that cannot be used for this unit: refuse and run as one unit
};

struct RangeRequest {
  int64_t next = 0;       // first byte asked for (begin + cursor)
  int64_t end = 0;        // the unit's end
  int64_t file_size = 0;  // from the probe
  bool single_unit = false;
};

// The answer as the agent reports it; content_length is -1 when the header is absent.
struct RangeReply {
  int status = 0;
  std::string content_range;  // empty when absent
  int64_t content_length = -1;
  bool chunked = false;  // Transfer-Encoding other than identity
};

// Decides whether the body of `reply` may be written at the unit's next byte. A 206 must
// name exactly the requested bytes of a file of the probed size; a 200 carries the whole
// file from byte 0 and is used only when the unit starts there or the download is one
// unit (the bytes before the next byte are then dropped, never written elsewhere).
RangeAnswer JudgeRangeAnswer(const RangeRequest& request, const RangeReply& reply, int64_t* skip);

// True when a Referer header is sent: the referrer is not empty and does not contain
// the exempt domain suffix (compared without letter case).
bool SendsReferrer(const std::wstring& referrer, const std::string& exempt_suffix);

// The fields the state file records; texts are UTF-8.
struct DownloadStateFields {
  bool accept_ranges = false;
  std::map<std::string, std::string> extra_headers;
  int64_t file_size = 0;
  std::string last_modified;
  std::string real_referrer_url;
  std::string real_url;
  std::string referrer_url;
  std::vector<UnitRange> units;
  std::string url;
};

// The state file's text: compact JSON with a final line feed.
std::string BuildStateText(const DownloadStateFields& fields);

}  // namespace gc
